// The answer to "Check for Updates…", in the app's one dialog over the main window: that the check
// is running (with Cancel), then that a newer version is out (Later, or Download… which opens its
// download page), that this copy is up to date, or why the check failed (OK). Shown while the
// Updater is presenting; every way of closing it ends that. Fed by the Updater; it only asks the
// updater to open the page. Keys as in every dialog: Escape closes, Return presses the focused
// button, else Download… or OK.
import QtQuick
import TarvelPet

DSDialog {
    id: dialog
    objectName: "updateDialog"

    property Updater updater: Updater   // a test hands in its own

    readonly property int state: dialog.updater.state
    readonly property bool available: dialog.state === Updater.UpdateAvailable
    readonly property bool checking: dialog.state !== Updater.UpdateAvailable && dialog.state !== Updater.UpToDate
                                     && dialog.state !== Updater.Failed

    shown: dialog.updater.presenting
    onDismissed: dialog.updater.presenting = false

    titleName: "updateTitle"
    title: dialog.available ? qsTr("A new version of TarvelPet is available")
        : dialog.state === Updater.UpToDate ? qsTr("You're up to date")
        : dialog.state === Updater.Failed ? qsTr("Checking for updates failed")
        : qsTr("Checking for Updates…")
    message: dialog.available
        ? qsTr("TarvelPet %1 is out; you have %2. Get it from its download page.")
            .arg(dialog.updater.latestVersion).arg(dialog.updater.currentVersion)
        : dialog.state === Updater.UpToDate
        ? qsTr("TarvelPet %1 is the newest version.").arg(dialog.updater.currentVersion)
        : dialog.state === Updater.Failed ? dialog.updater.problem : ""

    // Later and Download… for an update; one OK (Cancel while checking) otherwise.
    alert: !dialog.available
    cancelName: "updateLater"
    cancelText: qsTr("Later")
    confirmName: "updateAction"
    confirmText: dialog.available ? qsTr("Download…") : dialog.checking ? qsTr("Cancel") : qsTr("OK")
    confirmKind: dialog.checking ? DSButton.Secondary : DSButton.Primary
    onConfirmed: if (dialog.available) dialog.updater.openPage()
}
