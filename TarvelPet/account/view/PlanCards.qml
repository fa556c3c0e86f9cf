pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
import QtQuick.Templates as T
// The plan picker of a pet: its three plans side by side as equally tall cards (name, "Recommended"
// on Standard while it is sold, the plan's description and its price, or why it is not sold) and, while the founder offer runs, one line
// about the founder's keepsake. Clicking a card makes its key `chosen`; the caller prices and buys
// the plan. Fed by PlanCardsModel over the account store; a test hands in its own model.
//
//   PlanCards { width: 560; chosen: screen.plan; onChosenChanged: screen.plan = chosen }
Column {
    id: plans
    objectName: "planCards"

    // The chosen plan's key ("lite", "standard", "max"); any other value selects no card.
    property string chosen
    property PlanCardsModel model: PlanCardsModel {}

    spacing: 12

    Row {
        id: row
        width: plans.width
        spacing: 16
        readonly property real cardWidth: (width - 2 * spacing) / 3
        readonly property real tallest: {
            let tallest = 0
            for (let i = 0; i < cards.count; ++i) {
                const card = cards.itemAt(i)
                if (card)
                    tallest = Math.max(tallest, card.contentHeight)
            }
            return tallest
        }

        Repeater {
            id: cards
            model: plans.model.cards.length
            delegate: T.AbstractButton {
                id: card
                required property int index
                readonly property var plan: plans.model.cards[card.index]
                readonly property bool selected: plans.chosen === card.plan.key
                readonly property real contentHeight: content.implicitHeight + (price.text.length > 0 ? price.height + 8 : 0) + 32
                objectName: "planCard_" + card.plan.key
                width: row.cardWidth
                height: row.tallest
                // A plan the catalog does not sell cannot be chosen; it says why instead of a price.
                enabled: card.plan.sold
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: card.plan.sold ? card.plan.name : card.plan.name + ", " + card.plan.unsold
                Accessible.selectable: true
                Accessible.selected: card.selected
                Accessible.onPressAction: card.clicked()
                onClicked: plans.chosen = card.plan.key

                background: Rectangle {
                    objectName: "planCardFill"
                    radius: 12
                    color: card.selected ? DS.color.accentSoft : DS.color.surface
                    border.width: 1
                    border.color: card.selected ? DS.color.accentBorder : DS.color.border
                    DSFocusRing { cornerRadius: parent.radius; shown: card.visualFocus }
                }
                contentItem: Item {
                    Column {
                        id: content
                        x: 16
                        y: 16
                        width: card.width - 32
                        spacing: 8

                        Row {
                            width: parent.width
                            spacing: 6
                            Text {
                                id: name
                                textFormat: Text.PlainText
                                objectName: "planName"
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.plan.name
                                font: DS.font.subheadline
                                color: DS.color.text
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, content.width - 22)
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "recommended"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: card.plan.recommended
                                text: qsTr("Recommended")
                                font: DS.font.footnote
                                color: DS.color.accent
                                elide: Text.ElideRight
                                width: Math.max(0, Math.min(implicitWidth, content.width - name.width - 28))
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "planDetail"
                            visible: card.plan.detail.length > 0
                            width: parent.width
                            text: card.plan.detail
                            font: DS.font.caption
                            color: DS.color.textSecondary
                            wrapMode: Text.Wrap
                        }
                        Item { width: 1; height: 4 }
                    }
                    Image {
                        objectName: "planMark"
                        x: card.width - 16 - width
                        y: 16 + (name.height - height) / 2
                        width: 16
                        height: 16
                        sourceSize.width: 16
                        sourceSize.height: 16
                        source: "image://icon/" + (card.selected ? "circle-check" : "circle") + "?size=16&color="
                                + encodeURIComponent(card.selected ? DS.color.accent : DS.color.textTertiary)
                    }
                    Text {
                        id: price
                        textFormat: Text.PlainText
                        objectName: card.plan.sold ? "planPrice" : "planUnsold"
                        visible: text.length > 0
                        x: 16
                        y: card.height - 16 - height
                        width: card.width - 32
                        text: card.plan.sold ? card.plan.price : card.plan.unsold
                        font: card.plan.sold ? DS.font.headline : DS.font.caption
                        color: card.plan.sold ? DS.color.text : DS.color.textSecondary
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }

    Row {
        objectName: "founderLine"
        visible: plans.model.founderLine.length > 0
        width: plans.width
        spacing: 6
        Image {
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: "image://icon/gift?size=14&color=" + encodeURIComponent(DS.color.textSecondary)
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width - 20
            text: plans.model.founderLine
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
