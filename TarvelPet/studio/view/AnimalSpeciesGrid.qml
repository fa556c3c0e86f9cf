pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The species chooser: every species of the catalog, under its group's heading (groups in their
// fixed order, empty ones left out), as chips that wrap from line to line. A chip hands its
// species to `picked`; the chip of `selected` is highlighted and announced as selected.
Column {
    id: grid
    objectName: "speciesGrid"

    property alias selected: store.selected
    signal picked(string species)

    spacing: 12

    SpeciesGridModel { id: store }

    Repeater {
        model: store.groups
        delegate: Column {
            id: group
            required property var modelData
            width: grid.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: group.modelData.title
                font.pixelSize: 12
                font.weight: Font.Medium
                color: DS.color.textSecondary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            FlowLayout {
                width: parent.width
                height: implicitHeight
                spacing: 8
                Repeater {
                    model: group.modelData.chips
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        objectName: "speciesChip-" + chip.modelData.id
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 4
                        bottomPadding: 4
                        implicitWidth: label.implicitWidth + 16
                        implicitHeight: label.implicitHeight + 8
                        Accessible.role: Accessible.Button
                        Accessible.name: chip.modelData.label
                        Accessible.selected: chip.modelData.selected
                        Accessible.onPressAction: grid.picked(chip.modelData.id)
                        onClicked: grid.picked(chip.modelData.id)
                        background: Rectangle {
                            radius: height / 2
                            color: chip.modelData.selected ? DS.color.accentSoft : DS.color.surfaceSunken
                            border.width: chip.modelData.selected ? 1 : 0
                            border.color: DS.color.accent
                            DSFocusRing {
                                cornerRadius: parent.radius
                                shown: chip.visualFocus
                            }
                        }
                        contentItem: Text {
                            id: label
                            textFormat: Text.PlainText
                            text: chip.modelData.label
                            font.pixelSize: 13
                            color: DS.color.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
    }
}
