// The answer to "Check for Updates…": a small window that says the check is running, then that a
// newer version is out (with a button to its download page), that this copy is up to date, or
// why the check failed. Fed by the Updater; it only asks the updater to open the page.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import TarvelPet

Window {
    id: dialog
    objectName: "updateDialog"

    property Updater updater: Updater   // a test hands in its own

    readonly property int state: updater.state
    readonly property bool available: state === Updater.UpdateAvailable

    // Esc closes the dialog; Return and Enter press its default button (Download… when there is
    // an update, else OK or Cancel), whichever button has the focus.
    Shortcut {
        sequence: "Escape"
        onActivated: dialog.close()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            const focused = dialog.activeFocusItem
            const button = focused && typeof focused.clicked === "function" && focused.visible && focused.enabled
                ? focused : dialog.available ? downloadButton : okButton
            button.clicked()
        }
    }

    title: qsTr("Software Update")
    flags: Qt.Dialog
    color: DS.color.background
    width: DS.size.dialogWidth
    height: content.height + 2 * DS.space.xl2
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Row {
        id: content
        x: DS.space.xl2
        y: DS.space.xl2
        width: dialog.width - 2 * DS.space.xl2
        spacing: DS.space.lg
        height: Math.max(symbol.height, texts.implicitHeight)

        Image {
            id: symbol
            objectName: "updateSymbol"
            readonly property string name: dialog.available ? "circle-arrow-down"
                : dialog.state === Updater.UpToDate ? "circle-check"
                : dialog.state === Updater.Failed ? "triangle-alert" : "refresh-cw"
            readonly property color tint: dialog.state === Updater.Failed ? DS.color.warning
                : dialog.state === Updater.UpToDate ? DS.color.success : DS.color.accent
            width: DS.size.iconLG
            height: DS.size.iconLG
            sourceSize.width: DS.size.iconLG
            sourceSize.height: DS.size.iconLG
            source: "image://icon/" + name + "?size=" + DS.size.iconLG + "&color=" + encodeURIComponent(tint.toString())
            Accessible.ignored: true
        }

        Column {
            id: texts
            width: content.width - symbol.width - content.spacing
            spacing: DS.space.sm

            Text {
                textFormat: Text.PlainText
                objectName: "updateTitle"
                width: parent.width
                wrapMode: Text.Wrap
                font: DS.font.headline
                color: DS.color.text
                text: dialog.available ? qsTr("A new version of TarvelPet is available")
                    : dialog.state === Updater.UpToDate ? qsTr("You're up to date")
                    : dialog.state === Updater.Failed ? qsTr("Checking for updates failed")
                    : qsTr("Checking for Updates…")
                Accessible.role: Accessible.Heading
            }
            Text {
                textFormat: Text.PlainText
                objectName: "updateDetail"
                width: parent.width
                wrapMode: Text.Wrap
                font: DS.font.body
                color: DS.color.textSecondary
                visible: text.length > 0
                text: dialog.available
                    ? qsTr("TarvelPet %1 is out; you have %2. Get it from its download page.")
                        .arg(dialog.updater.latestVersion).arg(dialog.updater.currentVersion)
                    : dialog.state === Updater.UpToDate
                    ? qsTr("TarvelPet %1 is the newest version.").arg(dialog.updater.currentVersion)
                    : dialog.state === Updater.Failed ? dialog.updater.problem : ""
            }
            Item {
                width: parent.width
                height: DS.space.xs
            }
            Row {
                anchors.right: parent.right
                spacing: DS.space.sm
                DSButton {
                    objectName: "updateLater"
                    kind: DSButton.Secondary
                    visible: dialog.available
                    text: qsTr("Later")
                    onClicked: dialog.close()
                }
                DSButton {
                    id: downloadButton
                    Accessible.defaultButton: true
                    objectName: "updateDownload"
                    visible: dialog.available
                    text: qsTr("Download…")
                    onClicked: {
                        dialog.updater.openPage()
                        dialog.close()
                    }
                }
                DSButton {
                    id: okButton
                    Accessible.defaultButton: true
                    objectName: "updateOK"
                    visible: !dialog.available
                    kind: dialog.state === Updater.Checking ? DSButton.Secondary : DSButton.Primary
                    text: dialog.state === Updater.Checking ? qsTr("Cancel") : qsTr("OK")
                    onClicked: dialog.close()
                }
            }
        }
    }
}
