// The Settings page: one scrolling form of the app's own settings. Whether the Tarvel is shown
// (with a hint and the help while the dock cannot be read); General: appearance, language, how
// the Tarvel sits among windows and on the dock, starting in the tray, usage statistics and
// "Check Now" (off, with its reason, in a copy its package manager updates); Photo generation:
// the generation settings (when the generation engine registered them) and the removal of demo
// pets; About; and last the maker's other apps.
// Fed by SettingsPageModel (settings, reactions, demo pets) and the Updater; the page keeps
// nothing of its own but the open confirmation.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Services
import TarvelPet.Settings
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Templates as T
Item {
    id: page
    objectName: "settingsPage"

    property SettingsPageModel model: SettingsPageModel {}
    property Updater updater: Updater
    // The main window's note banner (unused: the page reports nothing itself).
    property var say

    // Access to the dock may have been given or taken while another page showed.
    PageLife.onAppeared: page.model.refreshTrust()

    // Tab and a screen reader's focus scroll the row they reach into view.
    DSFocusScroller { flickable: flick }

    Flickable {
        id: flick
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Column {
            id: content
            width: flick.width

            PageHeader {
                width: parent.width
                title: qsTr("Settings")
            }

            Column {
                id: form
                objectName: "settingsForm"
                // The page grid: the column starts under the page title, at the page margin.
                x: DS.space.xl2
                width: Math.min(DS.size.contentWidth, content.width - 2 * DS.space.xl2)
                spacing: DS.space.xl
                bottomPadding: DS.space.xl2

                SettingsSection {
                    width: form.width
                    SettingsSwitchRow {
                        objectName: "enabledRow"
                        width: parent.width
                        title: page.model.enabled ? qsTr("TarvelPet is on") : qsTr("TarvelPet is off")
                        detail: page.model.enabled ? qsTr("The Tarvel sits on top of your dock.")
                                                   : qsTr("Your dock is back to normal.")
                        checked: page.model.enabled
                        onToggledTo: on => page.model.enabled = on
                    }
                    RowLabeledContentStyle {
                        id: accessRow
                        objectName: "accessRow"
                        width: parent.width
                        visible: page.model.accessRowShown
                        labelItems: Column {
                            width: accessRow.labelRoom
                            spacing: DS.space.xxs
                            Row {
                                spacing: DS.space.xs
                                Image {
                                    anchors.verticalCenter: parent.verticalCenter
                                    sourceSize.width: DS.size.iconSM
                                    sourceSize.height: DS.size.iconSM
                                    source: "image://icon/hand?color=" + encodeURIComponent(DS.color.warning.toString())
                                            + "&size=" + DS.size.iconSM
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "accessTitle"
                                    text: qsTr("Let TarvelPet see your dock")
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    font: DS.font.body
                                    color: DS.color.warning
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: qsTr("TarvelPet reads only where your dock or panel is and how big it is, so the Tarvel fits it exactly. Nothing leaves your computer.")
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font: DS.font.caption
                                color: DS.color.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        DSButton {
                            objectName: "openHelpButton"
                            kind: DSButton.Secondary
                            text: qsTr("Open Help")
                            onClicked: page.model.openHelp()
                        }
                    }
                }

                SettingsSection {
                    width: form.width
                    header: qsTr("General")
                    RowLabeledContentStyle {
                        objectName: "appearanceRow"
                        width: parent.width
                        label: qsTr("Appearance")
                        Segmented {
                            objectName: "appearancePicker"
                            tabs: ["system", "light", "dark"]
                            selection: page.model.appearance
                            title: tab => tab === "light" ? qsTr("Light") : tab === "dark" ? qsTr("Dark") : qsTr("Auto")
                            onActivated: tab => page.model.appearance = tab
                        }
                    }
                    RowLabeledContentStyle {
                        objectName: "languageRow"
                        width: parent.width
                        label: qsTr("Language")
                        LanguagePicker {}
                    }
                    SettingsSwitchRow {
                        objectName: "behindWindowsRow"
                        width: parent.width
                        title: qsTr("Let windows cover the Tarvel")
                        detail: qsTr("Turn this on if the Tarvel is in the way of your work: a window pulled down over your dock then hides it. Off, the Tarvel stays in front of every window.")
                        checked: page.model.behindWindows
                        onToggledTo: on => page.model.behindWindows = on
                    }
                    SettingsSwitchRow {
                        objectName: "standsOnDockRow"
                        width: parent.width
                        title: qsTr("Stand right on the dock")
                        detail: qsTr("Hides the Tarvel: pets and objects stand straight on top of your dock, with nothing and no depth under them.")
                        checked: page.model.standsOnDock
                        onToggledTo: on => page.model.standsOnDock = on
                    }
                    SettingsSwitchRow {
                        objectName: "menuBarOnlyRow"
                        width: parent.width
                        enabled: page.model.trayAvailable
                        title: qsTr("Start in the system tray")
                        detail: page.model.trayAvailable
                            ? qsTr("TarvelPet then starts without this window and lives in the system tray: click the paw there to open this window again. The Tarvel and your pets stay where they are.")
                            : qsTr("Your desktop shows no system tray, so TarvelPet always opens this window when it starts.")
                        checked: page.model.menuBarOnly
                        onToggledTo: on => page.model.menuBarOnly = on
                    }
                    SettingsSwitchRow {
                        objectName: "usageRow"
                        width: parent.width
                        title: qsTr("Share usage statistics")
                        detail: qsTr("Sends which steps you take in TarvelPet, such as making a look or opening a page, linked to your account once you sign in. Never your photos, your pets' names or anything on your screen.")
                        checked: page.model.sharesUsageStatistics
                        onToggledTo: on => page.model.sharesUsageStatistics = on
                    }
                    // Updates: checked against the release feed; a copy without one is kept up
                    // to date by its package manager, and the row says so, its button off.
                    RowLabeledContentStyle {
                        id: updateRow
                        objectName: "updateRow"
                        width: parent.width
                        labelItems: Column {
                            width: updateRow.labelRoom
                            spacing: DS.space.xxs
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: qsTr("Software update")
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font: DS.font.body
                                color: DS.color.text
                                wrapMode: Text.Wrap
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "updateOffReason"
                                width: parent.width
                                visible: !page.updater.canCheck
                                text: page.updater.offReason
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font: DS.font.caption
                                color: DS.color.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        DSButton {
                            objectName: "checkNowButton"
                            kind: DSButton.Secondary
                            enabled: page.updater.canCheck
                            text: qsTr("Check Now")
                            Accessible.description: page.updater.offReason
                            onClicked: page.model.checkNow()
                        }
                    }
                }

                SettingsSection {
                    objectName: "generationSection"
                    width: form.width
                    header: qsTr("Photo generation")
                    visible: generationLoader.active || page.model.demoCount > 0
                    Loader {
                        id: generationLoader
                        width: parent.width
                        active: page.model.generationSettings.toString().length > 0
                        source: page.model.generationSettings
                    }
                    RowLabeledContentStyle {
                        objectName: "demoRow"
                        width: parent.width
                        visible: page.model.demoCount > 0
                        label: qsTr("Demo pets")
                        DSButton {
                            objectName: "removeDemoButton"
                            kind: DSButton.Secondary
                            text: qsTr("Remove Demo Pets…")
                            onClicked: confirmation.open()
                        }
                    }
                }

                SettingsSection {
                    width: form.width
                    header: qsTr("About")
                    RowLabeledContentStyle {
                        width: parent.width
                        label: qsTr("About TarvelPet")
                        DSButton {
                            objectName: "openAboutButton"
                            kind: DSButton.Secondary
                            text: qsTr("Open")
                            onClicked: page.model.openAbout()
                        }
                    }
                }

                MoreAppsSection {
                    width: form.width
                }
            }
        }
    }

    // "Remove N demo pets?": Cancel, or Remove (destructive).
    DSDialog {
        id: confirmation
        objectName: "demoConfirmation"
        titleName: "demoConfirmationTitle"
        confirmName: "demoRemove"
        cancelName: "demoCancel"
        title: qsTr("Remove %n demo pets?", "", page.model.demoCount)
        message: qsTr("Everything made in demo mode is deleted.")
        confirmText: qsTr("Remove")
        confirmKind: DSButton.Destructive
        onConfirmed: page.model.removeDemoPets()
    }
}
