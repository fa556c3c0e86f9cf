// A pet's life as a timeline, the latest moment first, with a switch between "Compact" and
// "Detailed" (one setting for every pet's story, kept as "storyDetailed"). The detailed mode adds
// the pictures: the photos the pet was made from, the look kept with an event, the clip of a
// learned pack when it comes from the pet's own package. The pet's home page places it:
//
//   PetStory { petId: pet.id; width: parent.width; onPerform: packId => home.play(packId) }
import QtQuick
import TarvelPet.Pets
import TarvelPet.Pets.View
import TarvelPet.Platform
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Layouts
Column {
    id: story
    objectName: "petStory"

    property alias petId: storyData.petId
    readonly property PetStoryModel storyModel: storyData
    // The settings file keeps the value as text once read back.
    readonly property bool detailed: setting.value === true || setting.value === "true"

    // The Play button of a learned moment: the page performs the pack.
    signal perform(string packId)

    spacing: 12

    PetStoryModel {
        id: storyData
        onPerformRequested: packId => story.perform(packId)
    }
    // A new card, a new look or a new move written while the page was away shows when it is back.
    PageLife.onAppeared: storyData.refresh()
    StoredSetting {
        id: setting
        key: "storyDetailed"
    }

    component Icon: Image {
        property string symbol
        property color ink: DS.color.textSecondary
        property int size: 11
        width: size
        height: size
        sourceSize.width: size
        sourceSize.height: size
        source: symbol === "" ? "" : "image://icon/" + symbol + "?color=" + encodeURIComponent(ink.toString()) + "&size=" + size
        Accessible.ignored: true
    }

    RowLayout {
        width: story.width
        Text {
            textFormat: Text.PlainText
            objectName: "storyHeading"
            text: qsTr("Its Story")
            font: DS.font.headline
            color: DS.color.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Segmented {
            objectName: "storyMode"
            tabs: [false, true]
            title: tab => tab ? qsTr("Detailed") : qsTr("Compact")
            selection: story.detailed
            onActivated: tab => setting.value = tab
            Accessible.name: qsTr("Its Story")
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "storyEmpty"
        visible: storyData.moments.length === 0
        text: qsTr("Nothing recorded yet.")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: DS.font.body
        color: DS.color.textSecondary
    }

    Rectangle {
        objectName: "storyTimeline"
        visible: storyData.moments.length > 0
        width: story.width
        height: rows.implicitHeight + 24
        radius: 16
        color: DS.color.surface
        border.width: 1
        border.color: DS.color.border

        Column {
            id: rows
            x: 16
            y: 12
            width: parent.width - 32

            Repeater {
                model: storyData.moments
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool last: index === storyData.moments.length - 1
                    objectName: "storyRow"
                    width: rows.width
                    implicitHeight: content.implicitHeight + (last ? 0 : 16)
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.longDate + ", " + modelData.title

                    Text {
                        textFormat: Text.PlainText
                        objectName: "storyDay"
                        y: 4
                        width: 52
                        horizontalAlignment: Text.AlignRight
                        text: row.modelData.day
                        font: DS.font.captionMedium
                        color: DS.color.textSecondary
                        HoverHandler { id: dayHover }
                        DSToolTip {
                            text: row.modelData.longDate
                            visible: dayHover.hovered
                            delay: 700
                        }
                    }

                    Item {
                        objectName: "storyMarker"
                        x: 52 + 12
                        width: 26
                        height: row.height
                        Rectangle {
                            width: 26
                            height: 26
                            radius: 13
                            color: DS.color.surfaceSunken
                            Icon { anchors.centerIn: parent; symbol: row.modelData.icon }
                        }
                        Rectangle {
                            objectName: "storyLine"
                            visible: !row.last
                            x: 13 - 0.75
                            y: 26
                            width: 1.5
                            height: parent.height - 26
                            // The track's colour: black at 18/255 light, white at 23/255 dark.
                            color: DS.color.pressed
                        }
                    }

                    Column {
                        id: content
                        x: 52 + 12 + 26 + 12
                        width: row.width - x
                        spacing: 8

                        Row {
                            spacing: 8
                            topPadding: 4
                            Text {
                                textFormat: Text.PlainText
                                objectName: "storyTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.title
                                font: row.modelData.strong ? DS.font.bodyMedium : DS.font.body
                                color: DS.color.text
                            }
                            Item {
                                objectName: "storyPlay"
                                visible: row.modelData.canPlay
                                width: 16
                                height: 16
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.role: Accessible.Button
                                Accessible.name: qsTr("Play")
                                Accessible.onPressAction: storyData.play(row.modelData.packId)
                                Icon { symbol: "circle-play"; size: 16; ink: DS.color.accent }
                                HoverHandler { id: playHover }
                                TapHandler { onTapped: storyData.play(row.modelData.packId) }
                                ToolTip.text: qsTr("Play")
                                ToolTip.visible: playHover.hovered
                                ToolTip.delay: 700
                            }
                        }

                        // The photos the pet was made from (the person's own pet only).
                        Row {
                            objectName: "storyPhotos"
                            visible: story.detailed && row.modelData.kind === "photos" && storyData.photos.length > 0
                            spacing: 8
                            Repeater {
                                model: parent.visible ? storyData.photos : []
                                delegate: StoryPicture {
                                    required property string modelData
                                    path: modelData
                                    radius: 12
                                    width: ready ? 84 : 0
                                    height: 84
                                    visible: ready
                                }
                            }
                        }

                        // The look kept with the event.
                        Rectangle {
                            objectName: "storyLook"
                            visible: story.detailed && row.modelData.picture !== "" && look.ready
                            width: look.implicitWidth + 16
                            height: 84 + 16
                            radius: 12
                            color: DS.color.surfaceSunken
                            StoryPicture {
                                id: look
                                x: 8
                                y: 8
                                height: 84
                                width: implicitWidth
                                thumbnail: true
                                path: story.detailed ? row.modelData.picture : ""
                            }
                        }

                        // The learned pack's clip, from the pet's own package only.
                        Rectangle {
                            objectName: "storyClip"
                            visible: story.detailed && row.modelData.clipName !== ""
                            width: 120 + 16
                            height: 84 + 16
                            radius: 12
                            color: DS.color.surfaceSunken
                            ClipLoopItem {
                                x: 8
                                y: 8
                                width: 120
                                height: 84
                                packageRoot: parent.visible ? row.modelData.clipRoot : ""
                                clipName: parent.visible ? row.modelData.clipName : ""
                            }
                        }
                    }
                }
            }
        }
    }
}
