// A shared work's public link on one line, with "Copy Link" (which reads "Link copied" once the
// sheet copied a link) and, where offered, "Unpublish". Without a link (a build with no web address
// for shared works) neither the link nor "Copy Link" is shown, and the row is only as tall as
// what it still shows.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Item {
    id: row

    property string link
    property bool copied: false
    property bool offersUnpublish: false
    property bool busy: false
    signal copyRequested()
    signal unpublishRequested()

    implicitHeight: row.link !== "" ? Math.max(copyButton.implicitHeight, linkText.implicitHeight) : buttons.implicitHeight

    TextEdit {
        id: linkText
        textFormat: TextEdit.PlainText
        objectName: "shareLink"
        visible: row.link !== ""
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.rightMargin: DS.space.sm
        anchors.verticalCenter: parent.verticalCenter
        readOnly: true
        selectByMouse: true
        text: row.link
        font: DS.font.caption
        color: DS.color.textSecondary
        selectionColor: DS.color.accent
        clip: true
        Accessible.role: Accessible.StaticText
        Accessible.name: row.link
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: DS.space.sm
        DSButton {
            id: copyButton
            objectName: "copyLinkButton"
            visible: row.link !== ""
            kind: DSButton.Secondary
            text: row.copied ? qsTr("Link copied") : qsTr("Copy Link")
            onClicked: row.copyRequested()
        }
        DSButton {
            objectName: "unpublishButton"
            visible: row.offersUnpublish
            enabled: !row.busy
            kind: DSButton.Secondary
            text: qsTr("Unpublish")
            onClicked: row.unpublishRequested()
        }
    }
}
