// The pair of buttons that the pages about one piece show for it: put it on the Tarvel or take it
// off again, and (never for a pet, nor for a piece another person made here) open the share sheet.
// The enclosing page sets `vertical` to stack them; otherwise they stand in a row.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Grid {
    id: root

    property alias pieceId: actions.pieceId
    property bool vertical: false
    // For a page that holds the package itself rather than an id in the catalogue.
    readonly property PieceActionsModel model: actions

    columns: root.vertical ? 1 : 2
    spacing: DS.space.sm

    PieceActionsModel { id: actions }

    DSButton {
        objectName: "placementButton"
        kind: DSButton.Secondary
        text: actions.placementLabel
        // Its second press takes the piece off the ledge again: the keys a page gives go past it.
        weighty: true
        onClicked: actions.toggle()
    }

    DSButton {
        objectName: "publishButton"
        kind: DSButton.Primary
        text: qsTr("Publish")
        visible: actions.pieceId !== "" && actions.publishable
        onClicked: actions.publish()
        contentItem: Row {
            spacing: DS.space.xs
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "image://icon/upload?size=" + DS.size.iconSM + "&color=" + encodeURIComponent(DS.color.onAccent.toString())
                sourceSize: Qt.size(DS.size.iconSM, DS.size.iconSM)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Publish")
                font: DS.font.bodyMedium
                color: DS.color.onAccent
            }
        }
    }
}
