// The overlay over the whole main window while files are dragged over it: a scrim and, in the
// middle, a card inviting the user to let go, framed by a dashed accent border. The window shows it
// while its drop area holds an acceptable drag (file: URLs) and fades it in and out; it takes no
// input and keeps no state.
import QtQuick
import QtQuick.Shapes
import TarvelPet

Item {
    id: target
    objectName: "dropTarget"

    Rectangle {
        objectName: "dropScrim"
        anchors.fill: parent
        color: DS.color.scrim
    }

    Rectangle {
        id: card
        objectName: "dropCard"
        anchors.centerIn: parent
        width: stack.implicitWidth + 2 * DS.space.xl3
        height: stack.implicitHeight + 2 * DS.space.xl3
        radius: DS.radius.xl
        color: DS.color.surfaceRaised

        Column {
            id: stack
            anchors.centerIn: parent
            spacing: DS.space.md

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: DS.size.iconLG
                height: DS.size.iconLG
                sourceSize.width: DS.size.iconLG
                sourceSize.height: DS.size.iconLG
                source: "image://icon/circle-arrow-down?color=" + encodeURIComponent(DS.color.accent.toString())
                        + "&size=" + DS.size.iconLG
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dropTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Drop it on the Tarvel")
                font: DS.font.headline
                color: DS.color.text
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("An image, a .tarvel package, or a package folder")
                font: DS.font.body
                color: DS.color.textSecondary
            }
        }

        // The dashed border, 2 px wide inside the card's rounded edge: dashes of 8, gaps of 4.
        Shape {
            id: dash
            anchors.fill: parent
            // The stroke's centre line runs 1 px inside the edge, on a radius 1 px smaller.
            readonly property real r: DS.radius.xl - 1
            readonly property real e: DS.radius.xl
            ShapePath {
                strokeColor: DS.color.accent
                strokeWidth: 2
                fillColor: "transparent"
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 2] // in stroke widths
                startX: dash.e
                startY: 1
                PathLine { x: card.width - dash.e; y: 1 }
                PathArc { x: card.width - 1; y: dash.e; radiusX: dash.r; radiusY: dash.r }
                PathLine { x: card.width - 1; y: card.height - dash.e }
                PathArc { x: card.width - dash.e; y: card.height - 1; radiusX: dash.r; radiusY: dash.r }
                PathLine { x: dash.e; y: card.height - 1 }
                PathArc { x: 1; y: card.height - dash.e; radiusX: dash.r; radiusY: dash.r }
                PathLine { x: 1; y: dash.e }
                PathArc { x: dash.e; y: 1; radiusX: dash.r; radiusY: dash.r }
            }
        }
    }
}
