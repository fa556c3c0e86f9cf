import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import TarvelPet.World
// One friend's house on the street: who, whether they are home, and their ledge with the pets
// out on it. The whole house takes the click: one button named by the friend, whose description
// says the friendship level, whether they are home and what each pet out is doing.
Item {
    id: houseRow
    objectName: "houseRow"

    // A house of StreetModel.houses.
    property var house: ({})
    signal clicked()

    implicitHeight: header.height + 8 + scene.height
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: houseRow.house.name ?? ""
    Accessible.description: {
        const pets = houseRow.house.pets ?? []
        const out = pets.length === 0 ? [houseRow.house.emptyText ?? ""]
                                      : pets.map(pet => pet.name + ", " + pet.status)
        const level = (houseRow.house.level ?? 0) >= 1 ? qsTr("Friendship level %1").arg(houseRow.house.level) : ""
        return [level, houseRow.house.homeText ?? ""].concat(out).filter(part => part !== "").join(". ")
    }
    Accessible.onPressAction: houseRow.clicked()

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: houseRow.clicked()
    }

    Row {
        id: header
        width: parent.width
        height: 28
        spacing: 8
        Avatar {
            size: 28
            name: houseRow.house.name ?? ""
            url: houseRow.house.avatar ?? ""
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: houseRow.house.name ?? ""
            textFormat: Text.PlainText
            font: DS.font.bodyMedium
            color: DS.color.text
        }
        Loader {
            // The bond's hearts, once the friends' pages provide them.
            anchors.verticalCenter: parent.verticalCenter
            active: (houseRow.house.level ?? 0) >= 1
            source: active ? Qt.resolvedUrl("BondHearts.qml") : ""
            onStatusChanged: {
                if (status === Loader.Ready && item) {
                    item.level = houseRow.house.level
                    // The house's description says the level.
                    item.Accessible.ignored = true
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "houseHome"
        anchors.right: parent.right
        anchors.verticalCenter: header.verticalCenter
        text: houseRow.house.homeText ?? ""
        font: DS.font.caption
        color: houseRow.house.open ? DS.color.success : DS.color.textTertiary
    }

    Item {
        id: scene
        objectName: "houseScene"
        y: header.height + 8
        width: parent.width
        height: 144
        opacity: houseRow.house.opacity ?? 1
        readonly property color glass: DS.dark ? Qt.rgba(0, 0, 0, 0.2) : Qt.rgba(1, 1, 1, 0.2)

        Rectangle {
            id: clip
            anchors.fill: parent
            radius: 16
            clip: true
            color: "transparent"
            Wallpaper {
                anchors.fill: parent
                time: World.timeOfDay
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 20
                color: scene.glass
            }
            // The empty house's line on a dark pill of its own: white straight on the wallpaper
            // was unreadable in daylight.
            Rectangle {
                objectName: "houseEmpty"
                visible: (houseRow.house.pets ?? []).length === 0
                x: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4 + 24
                width: emptyLine.implicitWidth + 2 * DS.space.md
                height: emptyLine.implicitHeight + 2 * DS.space.xs
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.55)
                Text {
                    id: emptyLine
                    anchors.centerIn: parent
                    text: houseRow.house.emptyText ?? ""
                    textFormat: Text.PlainText
                    font: DS.font.caption
                    color: "white"
                }
            }
            Row {
                x: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                spacing: 24
                Repeater {
                    model: houseRow.house.pets ?? []
                    delegate: Column {
                        required property var modelData
                        spacing: 2
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: status.implicitWidth + 16
                            height: 20
                            radius: 10
                            color: scene.glass
                            Text {
                                id: status
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: modelData.status
                                font: DS.font.footnote
                                color: "white"
                            }
                        }
                        Item {
                            width: 80
                            height: 60
                            RemoteImage {
                                anchors.fill: parent
                                url: modelData.portrait
                                visible: phase === RemoteImage.Success
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.name
                            textFormat: Text.PlainText
                            font: DS.font.captionMedium
                            color: "white"
                        }
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: pointer.containsMouse ? DS.color.borderStrong : DS.color.separator
        }
    }
    // The rounded corners: `clip` is rectangular, so a frame in the page's colour whose inner
    // edge is the scene's rounded outline covers the square corners (any scene graph backend
    // draws it). It lies outside the scene so that a closed house's dimming leaves it opaque; a
    // dimmed frame would let the sky show through the corners.
    Rectangle {
        objectName: "houseCorners"
        x: scene.x - 8
        y: scene.y - 8
        width: scene.width + 16
        height: scene.height + 16
        radius: 16 + 8
        color: "transparent"
        border.width: 8
        border.color: DS.color.background
    }
}
