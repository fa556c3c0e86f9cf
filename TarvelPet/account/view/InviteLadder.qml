pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The rewards: one card per rung of the ladder, side by side, all as tall as the tallest.
Column {
    id: ladder
    objectName: "inviteLadder"

    property InvitePageModel model
    signal said(string text)

    spacing: DS.space.md

    SectionHeader {
        width: parent.width
        title: qsTr("Rewards")
        symbol: "trophy"
    }
    Row {
        id: cards
        width: parent.width
        spacing: DS.space.md
        // The tallest card's own height, which every card takes.
        property real tallest: 0
        function measure() {
            let h = 0
            for (let i = 0; i < repeater.count; ++i) {
                const card = repeater.itemAt(i)
                if (card)
                    h = Math.max(h, card.implicitHeight)
            }
            cards.tallest = h
        }
        Repeater {
            id: repeater
            model: ladder.model ? ladder.model.rungs : []
            delegate: RungCard {
                required property var modelData
                rung: modelData
                width: (cards.width - (repeater.count - 1) * cards.spacing) / Math.max(1, repeater.count)
                height: Math.max(implicitHeight, cards.tallest)
                onImplicitHeightChanged: cards.measure()
                Component.onCompleted: cards.measure()
                onCopyRequested: code => ladder.said(ladder.model.copyGiftCode(code))
            }
        }
    }
}
