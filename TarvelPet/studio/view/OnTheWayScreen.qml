pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The second make-a-pet screen ("Registering"), while the look is drawn: the first photo with a
// light band passing down it, the phases done and the one under way, and beside them the card form
// to fill in while waiting. A problem replaces the phases with what went wrong and three ways on:
// continue the same generation, change the photos, or start a new one after a confirmation. The
// band runs only while working without a problem, with Reduce Motion off and the screen shown.
FlowPage {
    id: screen
    objectName: "onTheWayScreen"

    property OnTheWayModel store: OnTheWayModel {}
    readonly property real side: FlowMetrics.sideWidth(screen.columnWidth)
    readonly property bool sweeping: store.photo.toString() !== "" && !store.failed && !DS.motion.reduced && screen.visible

    step: 1
    title: store.title
    lead: qsTr("It is being registered. Fill in its details while you wait.")
    onBack: store.back()
    // The keys go to the name as the screen comes up: a name typed at once lands there (its
    // spaces too), never on the bar's back.
    firstField: form.store.showsName ? form.nameField : null

    content: [
        Row {
            objectName: "onTheWayColumns"
            width: screen.columnWidth
            spacing: 16

            Column {
                width: screen.side
                spacing: 20

                PhotoCardItem {
                    id: card
                    objectName: "onTheWayPhoto"
                    width: screen.side
                    height: screen.side
                    radius: 24
                    source: screen.store.photo
                    fill: DS.color.surfaceSunken
                    borderColor: DS.color.separator
                    sweepPhase: -1
                    Accessible.ignored: true
                }

                Column {
                    objectName: "onTheWayPhases"
                    visible: !screen.store.failed
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: screen.store.phases
                        delegate: Row {
                            id: phase
                            required property var modelData
                            spacing: 12
                            Accessible.role: Accessible.StaticText
                            Accessible.name: phase.modelData.title
                            Accessible.description: phase.modelData.done ? qsTr("Completed") : qsTr("In progress")
                            Item {
                                width: 20
                                height: 20
                                Image {
                                    visible: phase.modelData.done
                                    anchors.centerIn: parent
                                    source: "image://icon/circle-check?size=16&color=" + encodeURIComponent(DS.color.accent)
                                    sourceSize.width: 16
                                    sourceSize.height: 16
                                }
                                BusyIndicator {
                                    visible: !phase.modelData.done
                                    running: visible && !DS.motion.reduced
                                    anchors.fill: parent
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: phase.modelData.title
                                font.pixelSize: 13
                                font.weight: phase.modelData.done ? Font.Normal : Font.Medium
                                color: DS.color.text
                            }
                        }
                    }
                }

                Column {
                    objectName: "onTheWayFailure"
                    visible: screen.store.failed
                    width: parent.width
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        width: parent.width
                        text: qsTr("The registration didn't go through this time")
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: DS.color.text
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "onTheWayProblem"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        text: screen.store.problem
                        font.pixelSize: 13
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        DSButton { objectName: "onTheWayContinue"; kind: DSButton.Primary; text: qsTr("Continue generation"); onClicked: screen.store.continueGeneration() }
                        DSButton { objectName: "onTheWayChangePhotos"; kind: DSButton.Secondary; text: qsTr("Change Photos"); onClicked: screen.store.changePhotos() }
                        DSButton { objectName: "onTheWayRestart"; kind: DSButton.Ghost; text: qsTr("Start new generation"); onClicked: screen.store.askRestart() }
                    }
                    DSButton {
                        objectName: "onTheWayDashboard"
                        visible: screen.store.showsDashboard
                        kind: DSButton.Ghost
                        text: qsTr("Open fal dashboard")
                        onClicked: screen.store.openDashboard()
                    }
                }
            }

            Column {
                width: screen.columnWidth - screen.side - 16
                spacing: 8
                Text { textFormat: Text.PlainText; text: qsTr("Its details"); font.pixelSize: 17; font.weight: Font.DemiBold; color: DS.color.text; Accessible.role: Accessible.Heading; Accessible.name: text }
                CardForm { id: form; width: parent.width }
            }
        }
    ]

    footnote: Text {
        textFormat: Text.PlainText
        objectName: "onTheWayFootnote"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: !screen.store.failed
        text: qsTr("It moves on by itself when it is done.")
        font.pixelSize: 12
        color: DS.color.textSecondary
    }

    // The band follows the display's frames, reading only the clock.
    FrameAnimation {
        objectName: "onTheWaySweep"
        running: screen.sweeping
        onTriggered: card.sweepPhase = card.phaseAt(Date.now() / 1000)
        onRunningChanged: if (!running) card.sweepPhase = -1
    }

    DSDialog {
        objectName: "onTheWayRestartDialog"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        shown: screen.store.restarting
        title: qsTr("Start a new generation?")
        message: qsTr("This submits a new request and may incur another generation charge. Check the fal dashboard if the previous submission was not confirmed.")
        confirmText: qsTr("Start new generation")
        onConfirmed: screen.store.confirmRestart()
        onDismissed: screen.store.cancelRestart()
    }
}
