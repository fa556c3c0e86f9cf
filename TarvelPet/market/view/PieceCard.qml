// A card of a series pack's piece: a market work's art, name, downloads and "View", or a starter's
// live thumbnail, name, "Official" and whether it stands on the ledge.
import QtQuick
import TarvelPet.Life
import TarvelPet.Market.View
import TarvelPet.Ui
Rectangle {
    id: card
    property var piece
    signal clicked()

    height: cardColumn.implicitHeight + 16
    radius: 12
    color: DS.color.card
    Accessible.role: Accessible.Button
    Accessible.name: card.piece.name
    Accessible.onPressAction: card.clicked()

    Column {
        id: cardColumn
        x: 8
        y: 8
        width: card.width - 16
        spacing: DS.space.sm
        Rectangle {
            width: parent.width
            height: 120
            radius: 8
            color: DS.color.surfaceSunken
            clip: true
            WorkArt {
                anchors.fill: parent
                visible: card.piece.kind === "cloud"
                work: card.piece.kind === "cloud" ? card.piece.work : undefined
                folder: card.piece.kind === "cloud" ? (card.piece.folder ?? "") : ""
            }
            LiveThumb {
                anchors.fill: parent
                visible: card.piece.kind === "starter"
                folder: card.piece.kind === "starter" ? card.piece.folder : ""
                grounded: false
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            objectName: "pieceName"
            text: card.piece.name
            font: DS.font.captionMedium
            color: DS.color.text
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Item {
            width: parent.width
            height: leading.implicitHeight
            Row {
                id: leading
                spacing: 4
                MarketIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.piece.kind === "cloud" ? "arrow-down" : "badge-check"
                    size: 14
                    color: DS.color.textTertiary
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.piece.kind === "cloud" ? String(card.piece.installs) : qsTr("Official")
                    font: DS.font.footnote
                    color: DS.color.textTertiary
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.right: parent.right
                text: card.piece.kind === "cloud" ? qsTr("View") : (card.piece.placed ? qsTr("Placed") : qsTr("Place"))
                font: DS.font.footnote
                color: card.piece.kind === "cloud" || card.piece.placed ? DS.color.accent : DS.color.textSecondary
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
