// "Report this?": three reasons and Cancel. A reason emits `chosen` with its word; Cancel, Escape
// or a click outside emit `cancelled`.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Templates as T
DSDialog {
    id: dialog
    objectName: "reportDialog"
    signal chosen(string reason)
    signal cancelled()

    property bool answered: false
    onAboutToShow: answered = false
    onDismissed: if (!answered) cancelled()

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    title: qsTr("Report this?")
    message: qsTr("Several reports hide it until somebody has looked.")
    // The reasons answer; the dialog's own row keeps Cancel alone.
    confirmText: ""
    cancelName: "reportCancel"

    function choose(reason) {
        answered = true
        close()
        chosen(reason)
    }

    DSButton { objectName: "reportSpam"; width: parent ? parent.width : 0; kind: DSButton.Secondary; text: qsTr("It's spam or a scam"); onClicked: dialog.choose("spam") }
    DSButton { objectName: "reportOffensive"; width: parent ? parent.width : 0; kind: DSButton.Secondary; text: qsTr("It's offensive"); onClicked: dialog.choose("offensive") }
    DSButton { objectName: "reportRights"; width: parent ? parent.width : 0; kind: DSButton.Secondary; text: qsTr("It breaks someone's rights"); onClicked: dialog.choose("rights") }
}
