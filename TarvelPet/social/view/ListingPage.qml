// A listed pet's page inside the Adoption Hall: the way back, the pet's picture beside its facts
// and the one action that fits, and what adopting means. `back` closes it.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
Column {
    id: page
    objectName: "listingPage"
    property ListingPageModel model: ListingPageModel {}
    signal back()

    readonly property int side: HallFigures.squareSide(page.width)
    spacing: 20

    Connections {
        target: page.model
        function onBack() { page.back() }
    }

    DSButton {
        objectName: "listingBack"
        kind: DSButton.Ghost
        text: qsTr("Adoption Hall")
        onClicked: page.back()
    }

    Row {
        width: page.width
        spacing: 16
        DSSpriteTile {
            objectName: "listingSquare"
            width: page.side
            height: page.side
            radius: 24
            border.width: 1
            border.color: DS.color.separator
            ListingPortrait {
                anchors.fill: parent
                anchors.margins: 24
                listing: page.model.listing
            }
        }
        Rectangle {
            objectName: "listingFacts"
            width: page.width - page.side - 16
            height: Math.max(page.side, facts.implicitHeight + 40)
            radius: 24
            color: DS.color.surface
            border.width: 1
            border.color: DS.color.border

            Column {
                id: facts
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Column {
                    spacing: 2
                    Row {
                        spacing: 8
                        Text {
                            objectName: "listingTitle"
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            text: page.model.listing.pet.name
                            textFormat: Text.PlainText
                            font: DS.font.title
                            color: DS.color.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            visible: page.model.listing.pet.isKitten
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Kitten")
                            font: DS.font.footnote
                            color: DS.color.accent
                        }
                    }
                    Text {
                        objectName: "listingCode"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: page.model.listing.pet.code
                        textFormat: Text.PlainText
                        font.family: DS.font.mono.family
                        font.pixelSize: DS.font.caption.pixelSize
                        color: DS.color.textTertiary
                    }
                }
                Rectangle { width: facts.width; height: 1; color: DS.color.separator }

                Repeater {
                    model: [
                        { label: qsTr("Kind"), value: page.model.kindText, shown: true },
                        { label: qsTr("Sex"), value: page.model.sexText, shown: page.model.sexText !== "" },
                        { label: qsTr("Moves"), value: page.model.movesText, shown: true },
                        { label: qsTr("Listed by"), value: page.model.listedBy, shown: true }
                    ]
                    delegate: Item {
                        id: fact
                        required property var modelData
                        objectName: "fact_" + fact.modelData.label
                        visible: fact.modelData.shown
                        // Read as one: "Sex: Female".
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("%1: %2").arg(fact.modelData.label).arg(fact.modelData.value)
                        width: facts.width
                        height: visible ? Math.max(label.implicitHeight, value.implicitHeight) : 0
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            text: fact.modelData.label
                            font: DS.font.body
                            color: DS.color.textSecondary
                        }
                        // The value's width on one line, measured apart: a wrapping text's own
                        // implicit width follows the width it is given.
                        TextMetrics {
                            id: natural
                            font: value.font
                            text: value.text
                        }
                        Text {
                            id: value
                            objectName: "factValue"
                            anchors.right: parent.right
                            width: Math.max(0, Math.min(Math.ceil(natural.advanceWidth), facts.width - label.implicitWidth - 12))
                            horizontalAlignment: Text.AlignRight
                            wrapMode: Text.Wrap
                            text: fact.modelData.value
                            textFormat: Text.PlainText
                            font: DS.font.bodyMedium
                            color: DS.color.text
                        }
                    }
                }

                Text {
                    objectName: "listingNote"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: text !== ""
                    width: facts.width
                    wrapMode: Text.Wrap
                    text: page.model.noteText
                    textFormat: Text.PlainText
                    font.family: DS.font.body.family
                    font.pixelSize: DS.font.body.pixelSize
                    font.italic: true
                    color: DS.color.textSecondary
                }

                HallProblem {
                    objectName: "listingProblem"
                    width: facts.width
                    text: page.model.problem
                }

                Row {
                    spacing: 12
                    ControlSize.size: ControlSize.Large
                    PawAmount {
                        anchors.verticalCenter: parent.verticalCenter
                        amount: page.model.listing.priceCoins
                        font: DS.font.headline
                        coin: 20
                    }
                    HallProblem {
                        objectName: "listingOnYourTarvel"
                        visible: page.model.action === "adopted"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 180
                        symbol: "circle-check"
                        tint: DS.color.success
                        text: qsTr("On your Tarvel")
                    }
                    HallProblem {
                        objectName: "listingGone"
                        visible: page.model.action === "gone"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, facts.width - 140)
                        symbol: "info"
                        tint: DS.color.textSecondary
                        text: qsTr("This pet is no longer in the Adoption Hall.")
                    }
                    DSButton {
                        objectName: "listingTakeDown"
                        visible: page.model.action === "takeDown"
                        kind: DSButton.Secondary
                        weighty: true
                        text: qsTr("Take It Down")
                        onClicked: page.model.takeDown()
                    }
                    DSButton {
                        objectName: "listingAdopt"
                        visible: page.model.action === "adopt"
                        kind: DSButton.Primary
                        weighty: true
                        enabled: !page.model.working
                        text: page.model.working ? qsTr("Bringing It Home…") : qsTr("Adopt")
                        onClicked: page.model.askToAdopt()
                    }
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "listingShortfall"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: text !== ""
                    width: facts.width
                    wrapMode: Text.Wrap
                    text: page.model.shortfallLine
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
            }
        }
    }

    HallProblem {
        objectName: "listingOwnership"
        width: page.width
        symbol: "sparkles"
        tint: DS.color.textSecondary
        text: qsTr("Adopted, it is yours alone: it leaves its old Tarvel, with its card, its story and the moves it knows.")
    }

    DSDialog {
        id: confirm
        objectName: "listingConfirm"
        confirmName: "listingConfirmAdopt"
        cancelName: "listingConfirmCancel"
        shown: page.model.confirming
        title: page.model.dialogTitle
        message: page.model.dialogMessage
        confirmText: qsTr("Adopt")
        onConfirmed: page.model.adopt()
        onDismissed: page.model.confirming = false
    }
}
