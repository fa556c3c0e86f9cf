import QtQuick
import TarvelPet.Account.View
import TarvelPet.Base
import TarvelPet.Ui
// What drawing a new pet's look costs the account now, for the first make-a-pet screen (outside
// demo mode): a title, a detail, and while the account cannot make pets yet a button that asks
// for a sign-in or opens the account page. Fed by MakingNoteModel over the account store.
Row {
    id: note
    objectName: "makingNote"

    property MakingNoteModel model: MakingNoteModel {}

    spacing: 16

    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: note.width - (button.visible ? button.width + note.spacing : 0)
        spacing: 2
        Text {
            textFormat: Text.PlainText
            objectName: "makingTitle"
            width: parent.width
            text: note.model.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font: DS.font.bodyMedium
            color: DS.color.text
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "makingDetail"
            width: parent.width
            text: note.model.detail
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }
    DSButton {
        id: button
        objectName: "makingButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: note.model.buttonTitle.length > 0
        kind: DSButton.Secondary
        text: note.model.buttonTitle
        onClicked: note.model.press()
    }
}
