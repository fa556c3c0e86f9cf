// The photo generation settings on the Settings page: one switch, "Use the demo pet", and under
// it what demo mode means (12 px, the muted text colour); the line changes with the switch. The
// switch writes "demoMode" at once through its model; the view keeps nothing itself.
import QtQuick
import TarvelPet.Generation.View
import TarvelPet.Settings
SettingsSwitchRow {
    id: view
    objectName: "demoModeRow"

    property PetGenerationSettingsModel model: PetGenerationSettingsModel {}

    title: qsTr("Use the demo pet")
    detail: view.model.demoMode
            ? qsTr("Demo makes the sample cat, regardless of your photos. No account is needed and nothing is charged.")
            : qsTr("Sign in to make a pet from your photos. Its look is free; choose a plan when you want to teach it movements.")
    checked: view.model.demoMode
    onToggledTo: on => view.model.demoMode = on
}
