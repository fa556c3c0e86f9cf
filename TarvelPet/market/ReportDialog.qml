// "Report this?": three reasons and Cancel. A reason emits `chosen` with its word; Cancel, Escape
// or a click outside emit `cancelled`.
import QtQuick
import QtQuick.Templates as T
import TarvelPet

T.Popup {
    id: dialog
    objectName: "reportDialog"
    signal chosen(string reason)
    signal cancelled()

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 360
    modal: true
    focus: true
    padding: DS.space.xl2
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    property bool answered: false
    onAboutToShow: answered = false
    onClosed: if (!answered) cancelled()
    PopupName { popup: dialog; name: reportQuestion.text }

    T.Overlay.modal: Rectangle { color: DS.color.scrim }
    background: Rectangle {
        radius: DS.radius.xl
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
    }

    function choose(reason) {
        answered = true
        close()
        chosen(reason)
    }

    contentItem: Column {
        spacing: DS.space.md
        Text {
            id: reportQuestion
            textFormat: Text.PlainText
            width: dialog.availableWidth
            text: qsTr("Report this?")
            font: DS.font.headline
            color: DS.color.text
        }
        Text {
            textFormat: Text.PlainText
            width: dialog.availableWidth
            text: qsTr("Several reports hide it until somebody has looked.")
            font: DS.font.body
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
        DSButton { objectName: "reportSpam"; width: dialog.availableWidth; kind: DSButton.Secondary; text: qsTr("It's spam or a scam"); onClicked: dialog.choose("spam") }
        DSButton { objectName: "reportOffensive"; width: dialog.availableWidth; kind: DSButton.Secondary; text: qsTr("It's offensive"); onClicked: dialog.choose("offensive") }
        DSButton { objectName: "reportRights"; width: dialog.availableWidth; kind: DSButton.Secondary; text: qsTr("It breaks someone's rights"); onClicked: dialog.choose("rights") }
        DSButton { objectName: "reportCancel"; width: dialog.availableWidth; kind: DSButton.Ghost; text: qsTr("Cancel"); onClicked: dialog.close() }
    }
}
