import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The pet door's picture: a snapshot of a cat, tilted like a photo on a table, an arrow, and the
// cat it becomes (the demo cat standing on the sprite surface; without one, that place stays
// empty). Decoration only.
Item {
    id: example

    Accessible.ignored: true

    Row {
        anchors.fill: parent

        // The photo on its white border, tilted back a little and lifted off the page.
        Item {
            id: photoCard
            objectName: "examplePhoto"
            width: 0.36 * example.width + 8
            height: Math.min(0.43 * example.width, 88) + 8
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -3
            rotation: -7
            antialiasing: true

            DSShadow {
                anchors.fill: parent
                anchors.margins: -extent
                cornerRadius: 12
                layers: StudioArt.blackShadow(0.14, 5, 4)
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: DS.color.background
                antialiasing: true
            }
            StudioPicture {
                anchors.fill: parent
                anchors.margins: 4
                fill: true
                radius: 9
                image: StudioArt.petPhoto
            }
        }

        Item {
            width: 0.18 * example.width
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -10
            SketchArrow {
                objectName: "exampleArrow"
                anchors.fill: parent
            }
        }

        // The cat on the sprite surface, so that a black coat shows on a dark card and a white
        // one on a light card.
        Item {
            width: Math.max(0, example.width - photoCard.width - 0.18 * example.width)
            height: example.height
            DSSpriteTile {
                objectName: "exampleCatTile"
                visible: StudioArt.hasSampleCat
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                radius: DS.radius.lg
                StudioPicture {
                    objectName: "exampleCat"
                    visible: StudioArt.hasSampleCat
                    anchors.fill: parent
                    anchors.margins: DS.space.sm
                    image: StudioArt.sampleCat
                    shadowOpacity: 0.12
                    shadowRadius: 3
                    shadowY: 3
                }
            }
        }
    }
}
