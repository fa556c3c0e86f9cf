// The answer to a friend request, the same on the Friends page and in Messages: "Accept" beside
// a quiet "Decline". It only tells which was pressed; the page answers through its store, and the
// row goes once the reloaded requests no longer hold the request.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
Row {
    id: answers
    objectName: "requestAnswers"
    // Who asked, for screen readers ("Accept Kai").
    property string asker: ""
    signal acceptRequested()
    signal declineRequested()

    spacing: 8
    DSButton {
        objectName: "acceptRequest"
        kind: DSButton.Secondary
        text: qsTr("Accept")
        Accessible.description: answers.asker
        onClicked: answers.acceptRequested()
    }
    DSButton {
        objectName: "declineRequest"
        kind: DSButton.Ghost
        text: qsTr("Decline")
        Accessible.description: answers.asker
        onClicked: answers.declineRequested()
    }
}
