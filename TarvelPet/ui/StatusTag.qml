// A small capsule label: an optional 14 px icon and a text (shown as given, the caller
// translates it) in the tone's colour on the tone's wash, 20 high, 8 in on each side. It keeps
// its own size: a narrow container neither stretches nor cuts it. Papers' statuses, a pet's
// verified mark and states on other pages wear it.
import QtQuick
import TarvelPet.Ui
Rectangle {
    id: tag
    objectName: "statusTag"

    enum Tone { Quiet, Good, Warn }

    property string text
    // An icon name; empty: the text alone.
    property string symbol
    property int tone: StatusTag.Quiet

    // The colour of the text and the icon.
    readonly property color ink: tag.tone === StatusTag.Good ? DS.color.accent
        : tag.tone === StatusTag.Warn ? DS.color.warning : DS.color.textSecondary

    implicitWidth: content.implicitWidth + 2 * DS.space.sm
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: tag.tone === StatusTag.Good ? DS.color.accentSoft
        : tag.tone === StatusTag.Warn ? DS.color.warningSoft : DS.color.surfaceSunken
    Accessible.role: Accessible.StaticText
    Accessible.name: tag.text

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4

        Image {
            objectName: "statusTagIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: tag.symbol !== ""
            width: DS.size.iconXS
            height: DS.size.iconXS
            sourceSize.width: DS.size.iconXS
            sourceSize.height: DS.size.iconXS
            source: visible ? "image://icon/" + tag.symbol + "?color=" + encodeURIComponent(tag.ink.toString())
                              + "&size=" + DS.size.iconXS : ""
            Accessible.ignored: true
        }

        Text {
            textFormat: Text.PlainText
            objectName: "statusTagText"
            anchors.verticalCenter: parent.verticalCenter
            text: tag.text
            font: DS.font.captionMedium
            color: tag.ink
            Accessible.ignored: true
        }
    }
}
