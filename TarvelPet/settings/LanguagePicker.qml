// The content of the settings page's "Language" row: "Relaunch" while the chosen language differs
// from the one the app started in, and the language button, which pops up the languages under
// itself ("System Language" first, one radio item each, the choice marked) and stores what the
// user picks.
// Fed by LanguagePickerModel; the choice applies at the next start.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Settings
import TarvelPet.Ui
Row {
    id: picker
    objectName: "languagePicker"

    property LanguagePickerModel model: LanguagePickerModel {}

    spacing: DS.space.sm

    DSButton {
        objectName: "relaunchButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: picker.model.relaunchShown
        kind: DSButton.Secondary
        text: qsTr("Relaunch")
        onClicked: picker.model.relaunch()
    }

    DSButton {
        id: languageButton
        objectName: "languageButton"
        anchors.verticalCenter: parent.verticalCenter
        kind: DSButton.Secondary
        implicitWidth: buttonLabel.implicitWidth + leftPadding + rightPadding
        Accessible.name: qsTr("Language")
        Accessible.description: picker.model.languageName
        contentItem: Item {
            implicitWidth: buttonLabel.implicitWidth
            implicitHeight: buttonLabel.implicitHeight
            Row {
                id: buttonLabel
                anchors.centerIn: parent
                spacing: DS.space.xs
                Text {
                    textFormat: Text.PlainText
                    objectName: "languageName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.model.languageName
                    font: DS.font.bodyMedium
                    color: languageButton.labelColor
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    sourceSize.width: 14
                    sourceSize.height: 14
                    source: "image://icon/chevron-down?color=" + encodeURIComponent(DS.color.textTertiary.toString()) + "&size=14"
                }
            }
        }
        // The menu runs its own event loop: opened after the click (or a screen reader's Press)
        // has returned, so that neither waits for the menu to close.
        onClicked: Qt.callLater(picker.choose)
    }

    function choose() {
        const codes = picker.model.choices
        const chosen = PopUp.choose(codes.map(code => ({ title: picker.model.nameOf(code), checked: code === picker.model.language })),
                                    { anchor: languageButton, exclusive: true })
        if (chosen !== undefined)
            picker.model.pick(codes[chosen])
    }
}
