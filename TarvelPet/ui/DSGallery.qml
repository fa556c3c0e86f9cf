// Every shared control of the design system on one page, in each kind and the states that can be
// shown at rest: a developer's view and what the gallery test captures in light and dark.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet

Rectangle {
    id: gallery
    objectName: "gallery"
    color: DS.color.background
    implicitWidth: DS.size.contentWidth
    implicitHeight: content.implicitHeight + 2 * DS.space.xl
    width: implicitWidth
    height: implicitHeight

    component Caption: Text {
        font: DS.font.captionMedium
        color: DS.color.textTertiary
    }

    Column {
        id: content
        x: DS.space.xl
        y: DS.space.xl
        width: gallery.width - 2 * DS.space.xl
        spacing: DS.space.lg

        Caption { text: "Buttons: at rest, disabled, pill" }
        Repeater {
            model: [
                { kind: DSButton.Primary, name: "primary", title: "Save" },
                { kind: DSButton.Secondary, name: "secondary", title: "Cancel" },
                { kind: DSButton.Ghost, name: "ghost", title: "Close" },
                { kind: DSButton.Destructive, name: "destructive", title: "Delete…" }
            ]
            delegate: Row {
                id: kindRow
                required property var modelData
                spacing: DS.space.md
                DSButton { objectName: kindRow.modelData.name; kind: kindRow.modelData.kind; text: kindRow.modelData.title }
                DSButton { objectName: kindRow.modelData.name + "Disabled"; kind: kindRow.modelData.kind; text: kindRow.modelData.title; enabled: false }
                DSButton { objectName: kindRow.modelData.name + "Pill"; kind: kindRow.modelData.kind; text: kindRow.modelData.title; pill: true }
            }
        }

        Caption { text: "Control sizes: mini, small, regular, large, extra large" }
        Row {
            spacing: DS.space.md
            Repeater {
                model: [ControlSize.Mini, ControlSize.Small, ControlSize.Regular, ControlSize.Large, ControlSize.ExtraLarge]
                delegate: Item {
                    id: sized
                    required property int modelData
                    required property int index
                    ControlSize.size: modelData
                    width: sizedButton.width
                    height: DS.size.controlXL
                    DSButton {
                        id: sizedButton
                        objectName: "sized" + sized.index
                        anchors.verticalCenter: parent.verticalCenter
                        pill: true
                        text: "Start"
                    }
                }
            }
        }

        Caption { text: "Form fields: empty, filled, disabled, extra large" }
        Row {
            spacing: DS.space.md
            DSFormField { objectName: "fieldEmpty"; placeholderText: "Name" }
            DSFormField { objectName: "fieldFilled"; text: "Whiskers" }
        }
        Row {
            spacing: DS.space.md
            DSFormField { objectName: "fieldDisabled"; text: "Read only"; enabled: false }
            Item {
                ControlSize.size: ControlSize.ExtraLarge
                width: bigField.width
                height: bigField.height
                DSFormField { id: bigField; objectName: "fieldLarge"; placeholderText: "Email address" }
            }
        }

        Caption { text: "Segmented: a selection, and a selection among none of the tabs" }
        Segmented {
            objectName: "segmented"
            tabs: ["pets", "things", "scenes"]
            selection: "things"
            title: tab => tab.charAt(0).toUpperCase() + tab.slice(1)
        }
        Segmented {
            objectName: "segmentedUnknown"
            tabs: ["pets", "things", "scenes"]
            selection: "weather"
            title: tab => tab.charAt(0).toUpperCase() + tab.slice(1)
        }

        Caption { text: "Notes: a confirmation, a problem, a long sentence" }
        NoteBar { objectName: "noteDone"; maximumWidth: content.width; note: Notes.make("The piece is on the Tarvel.", false) }
        NoteBar { objectName: "noteProblem"; maximumWidth: content.width; note: Notes.make("That picture could not be read.", true) }
        NoteBar {
            objectName: "noteLong"
            maximumWidth: content.width / 2
            note: Notes.make("The backup could not be written because the folder is read-only; free some space or choose another folder and try again.", true)
        }
    }
}
