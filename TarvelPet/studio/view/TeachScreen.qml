import QtQuick
import TarvelPet.Account.View
import TarvelPet.Pets
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The last make-a-pet screen ("Training") for the route's pet: the plan page (plan cards, the
// moves the plan teaches, a voucher and a gift code, Buy), the training page (the plan box with
// its upgrade, the moves to tick, the count and estimate, Start Training or the gate's button) or,
// for a species that cannot learn moves yet, the moves-coming-soon page. Every decision is the
// TeachModel's; without the pet or its profile only the bar, its back and the reason stay.
Item {
    id: screen
    objectName: "teachScreen"

    // Handed in by the Studio page: the route's pet.
    property string pieceId
    property TeachModel store: TeachModel { pieceId: screen.pieceId }

    Loader {
        anchors.fill: parent
        sourceComponent: screen.store.page === "comingSoon" ? comingSoon : teach
    }

    Component {
        id: comingSoon
        MovesComingSoon { store: screen.store }
    }

    Component {
        id: teach
        FlowPage {
            id: flow
            readonly property bool planPage: screen.store.page === "plan"
            readonly property bool trainingPage: screen.store.page === "training"

            step: 3
            title: screen.store.title
            lead: screen.store.lead
            onBack: screen.store.later()

            content: [
                Column {
                    objectName: "teachPlanContent"
                    visible: flow.planPage
                    width: flow.columnWidth
                    spacing: 16
                    PlanCards {
                        width: parent.width
                        chosen: screen.store.plan
                        onChosenChanged: screen.store.plan = chosen
                    }
                    MoveGrid {
                        objectName: "teachPlanGrid"
                        width: parent.width
                        tiered: true
                        enabled: false
                        tiles: screen.store.planTiles
                    }
                    TeachVoucherRow { store: screen.store; width: parent.width }
                    TeachGiftCode { store: screen.store; width: parent.width }
                },
                Column {
                    objectName: "teachTrainingContent"
                    visible: flow.trainingPage
                    width: flow.columnWidth
                    spacing: 16
                    Rectangle {
                        objectName: "teachPlanBox"
                        visible: screen.store.hasPlan
                        width: parent.width
                        height: box.implicitHeight + 24
                        radius: 12
                        color: DS.color.card
                        border.width: 1
                        border.color: DS.color.separator
                        Column {
                            id: box
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Item {
                                width: parent.width
                                height: Math.max(planName.implicitHeight, upgradeButton.visible ? upgradeButton.implicitHeight : 0)
                                Text {
                                    id: planName
                                    textFormat: Text.PlainText
                                    objectName: "teachPlanName"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - (upgradeButton.visible ? upgradeButton.width + 20 : 0)
                                    text: screen.store.planBoxTitle
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: DS.color.text
                                    elide: Text.ElideRight
                                }
                                DSButton {
                                    id: upgradeButton
                                    objectName: "teachUpgrade"
                                    weighty: true // its press spends
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: screen.store.upgradeTitle !== ""
                                    kind: DSButton.Secondary
                                    text: screen.store.upgradeTitle
                                    enabled: screen.store.upgradeEnabled
                                    onClicked: screen.store.upgrade()
                                }
                            }
                            TeachVoucherRow { store: screen.store; width: parent.width }
                            StartNowConsent {
                                objectName: "teachBoxConsent"
                                visible: screen.store.askConsent
                                width: parent.width
                                agreed: screen.store.consent
                                onAgreedChanged: screen.store.consent = agreed
                            }
                        }
                    }
                    MoveGrid {
                        objectName: "teachTrainingGrid"
                        width: parent.width
                        tiered: true
                        tiles: screen.store.trainingTiles
                        onTapped: packId => screen.store.toggle(packId)
                    }
                }
            ]

            footnote: Column {
                width: parent ? parent.width : 0
                spacing: flow.trainingPage ? 2 : 8
                StartNowConsent {
                    objectName: "teachConsent"
                    visible: flow.planPage && screen.store.askConsent
                    width: parent.width
                    agreed: screen.store.consent
                    onAgreedChanged: screen.store.consent = agreed
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "teachCount"
                    visible: flow.trainingPage
                    text: screen.store.countText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: DS.color.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "teachNote"
                    visible: (flow.trainingPage && text !== "") || flow.planPage
                    width: parent.width
                    text: flow.planPage ? screen.store.priceNote : screen.store.note
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: 12
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                }
                PurchaseStatus {
                    objectName: "teachStatus"
                    origin: screen.store.checkoutOrigin
                    ownReopen: true
                    width: parent.width
                }
            }

            actions: [
                DSButton {
                    objectName: "teachLater"
                    visible: flow.planPage || flow.trainingPage
                    kind: DSButton.Secondary
                    text: qsTr("Later")
                    onClicked: screen.store.later()
                },
                DSButton {
                    objectName: "teachOpenAccount"
                    visible: flow.planPage && screen.store.blocker !== ""
                    text: qsTr("Open Account")
                    onClicked: screen.store.openAccount()
                },
                DSButton {
                    id: buy
                    objectName: "teachBuy"
                    weighty: true // its press spends
                    visible: flow.planPage && screen.store.buyTitle !== ""
                    text: screen.store.buyTitle
                    enabled: screen.store.buyEnabled
                    onClicked: screen.store.buy()
                },
                DSButton {
                    objectName: "teachGate"
                    visible: flow.trainingPage && screen.store.gateTitle !== ""
                    text: screen.store.gateTitle
                    onClicked: screen.store.pressGate()
                },
                DSButton {
                    id: start
                    objectName: "teachStart"
                    weighty: true // its press spends
                    visible: flow.trainingPage && screen.store.gateTitle === ""
                    text: qsTr("Start Training")
                    enabled: screen.store.startEnabled
                    onClicked: screen.store.startTraining()
                }
            ]

            DSReturnKey {
                objectName: "teachReturn"
                enabled: (buy.visible && buy.enabled) || (start.visible && start.enabled)
                onActivated: buy.visible ? screen.store.buy() : screen.store.startTraining()
            }
        }
    }
}
