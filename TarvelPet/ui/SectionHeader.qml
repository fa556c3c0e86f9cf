import QtQuick
import TarvelPet.Ui
import QtQuick.Layouts
// The line above a group of cards: icon, title, an optional count in a capsule, an optional detail
// text and, when the group has a page of its own, a "See All" button at the trailing end
// (`moreShown`; callers handle `more`).
RowLayout {
    id: header
    objectName: "sectionHeader"

    property string title
    property string symbol
    // Shown when not negative.
    property int count: -1
    property string detail
    property bool moreShown: false
    signal more()

    spacing: DS.space.sm

    Image {
        objectName: "sectionIcon"
        Layout.alignment: Qt.AlignVCenter
        source: "image://icon/" + header.symbol + "?size=" + DS.size.iconSM + "&color="
                + encodeURIComponent(DS.color.textSecondary)
        sourceSize.width: DS.size.iconSM
        sourceSize.height: DS.size.iconSM
        Accessible.ignored: true
    }
    Text {
        textFormat: Text.PlainText
        objectName: "sectionTitle"
        Layout.alignment: Qt.AlignVCenter
        Layout.minimumWidth: 0
        Layout.preferredWidth: implicitWidth
        text: header.title
        font: DS.font.headline
        color: DS.color.text
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: header.title
    }
    Rectangle {
        objectName: "sectionCount"
        visible: header.count >= 0
        Layout.alignment: Qt.AlignVCenter
        Layout.preferredWidth: countText.implicitWidth + 2 * DS.space.sm
        Layout.preferredHeight: DS.size.controlXS
        radius: height / 2
        color: DS.color.surfaceSunken
        Text {
            id: countText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: String(header.count)
            font: DS.font.captionMedium
            color: DS.color.textTertiary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "sectionDetail"
        visible: header.detail !== ""
        Layout.alignment: Qt.AlignVCenter
        text: header.detail
        font: DS.font.caption
        color: DS.color.textSecondary
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: DS.space.sm
    }
    DSButton {
        id: moreButton
        objectName: "sectionMore"
        visible: header.moreShown
        Layout.alignment: Qt.AlignVCenter
        kind: DSButton.Ghost
        ControlSize.size: ControlSize.Small
        text: qsTr("See All")
        onClicked: header.more()
        contentItem: Row {
            spacing: DS.space.xs
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: moreButton.text
                font: DS.font.bodyMedium
                color: moreButton.labelColor
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "image://icon/chevron-right?size=" + DS.size.iconXS + "&color="
                        + encodeURIComponent(moreButton.labelColor)
                sourceSize.width: DS.size.iconXS
                sourceSize.height: DS.size.iconXS
            }
        }
    }
}
