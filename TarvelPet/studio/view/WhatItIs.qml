pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// What the app recognised in the photos, to correct before the look is drawn: a warning when no
// animal was seen, the species (or "Recognising…", or the chooser), the breed and the look words
// as removable chips with a field to add more. Every edit goes to the Studio through the model.
// The keys move on inside it as a keyboard user chooses (`takeKeys`): to a species chip while the
// chooser shows, else to Breed; with neither, `keysDone` hands them to the screen.
Rectangle {
    id: panel
    objectName: "whatItIs"

    property WhatItIsModel store: WhatItIsModel {}

    // The panel holds the keys until it shows its next choice (recognition may still run).
    property bool keysWaiting: false
    // Nothing left to choose in the panel: the screen takes the keys on.
    signal keysDone()

    // Whether the keyboard focus of the window is on `item` or inside it.
    function holdsKeys(item) {
        for (let focused = Window.activeFocusItem; focused; focused = focused.parent)
            if (focused === item)
                return true
        return false
    }
    // The keys come to the panel (a photo or a species chosen with the keys, or the screen's next
    // step turned off under them): held here, never left on nothing, then moved to the next choice.
    function takeKeys() {
        panel.keysWaiting = true
        panel.forceActiveFocus(Qt.TabFocusReason)
        panel.placeKeys()
        // The rows may follow the model later in this turn.
        if (panel.keysWaiting)
            Qt.callLater(panel.placeKeys)
    }
    function placeKeys() {
        if (!panel.keysWaiting)
            return
        if (!panel.activeFocus) {
            panel.keysWaiting = false // the person moved them meanwhile
            return
        }
        // What the model asks for next, once its row shows.
        const row = panel.store.showsChooser ? chooser : panel.store.showsDetails ? breedField : null
        if (row) {
            const next = row === chooser ? FocusReturn.firstControl(chooser) : breedField
            if (!row.visible || !next)
                return
            panel.keysWaiting = false
            next.forceActiveFocus(Qt.TabFocusReason)
        } else if (panel.store.speciesState !== "recognizing") {
            panel.keysWaiting = false
            panel.keysDone()
        }
    }
    Connections {
        target: panel.store
        // The rows follow the model in the same turn; the keys move once they show.
        function onChanged() { if (panel.keysWaiting) Qt.callLater(panel.placeKeys) }
    }

    implicitHeight: items.implicitHeight + 32
    radius: 18
    color: DS.color.card
    border.width: 1
    border.color: DS.color.separator

    Column {
        id: items
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        Row {
            objectName: "whatItIsWarning"
            visible: panel.store.showsWarning
            width: parent.width
            spacing: 8
            Image { source: "image://icon/circle-help?size=16&color=" + encodeURIComponent(DS.color.warning); sourceSize.width: 16; sourceSize.height: 16 }
            Text {
                textFormat: Text.PlainText
                width: parent.width - 24
                text: qsTr("I couldn't spot an animal in this photo. Choose another, or pick its species below.")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 13
                color: DS.color.warning
                wrapMode: Text.Wrap
            }
        }

        Row {
            objectName: "whatItIsSpecies"
            spacing: 12
            Text { textFormat: Text.PlainText; width: 64; text: qsTr("Species"); Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 13; color: DS.color.textSecondary }
            Row {
                visible: panel.store.speciesState === "recognizing"
                spacing: 8
                BusyIndicator { width: 16; height: 16; running: parent.visible }
                Text { textFormat: Text.PlainText; objectName: "whatItIsRecognising"; text: qsTr("Recognising…"); Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 13; color: DS.color.textSecondary }
            }
            Row {
                visible: panel.store.speciesState === "species"
                spacing: 8
                Text { textFormat: Text.PlainText; objectName: "whatItIsSpeciesName"; text: panel.store.speciesText; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 13; font.weight: Font.Medium; color: DS.color.text }
                Image { source: "image://icon/circle-check?size=16&color=" + encodeURIComponent(DS.color.success); sourceSize.width: 16; sourceSize.height: 16 }
                AbstractButton {
                    objectName: "whatItIsChange"
                    implicitWidth: changeText.implicitWidth
                    implicitHeight: changeText.implicitHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: changeText.text
                    Accessible.onPressAction: panel.store.change()
                    onClicked: panel.store.change()
                    contentItem: Text { textFormat: Text.PlainText; id: changeText; text: qsTr("Change"); font.pixelSize: 13; color: DS.color.accent }
                }
            }
        }

        AnimalSpeciesGrid {
            id: chooser
            objectName: "whatItIsChooser"
            visible: panel.store.showsChooser
            width: parent.width
            selected: panel.store.selectedSpecies
            onPicked: species => {
                // The chip goes with the chooser: a keyboard user goes on to the next choice.
                const withKeys = panel.holdsKeys(chooser)
                panel.store.pick(species)
                if (withKeys)
                    panel.takeKeys()
            }
        }

        Row {
            visible: panel.store.showsDetails
            spacing: 12
            // The field beside it is named so.
            Text { textFormat: Text.PlainText; width: 64; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Breed"); font.pixelSize: 13; color: DS.color.textSecondary; Accessible.ignored: true }
            DSFormField {
                id: breedField
                objectName: "whatItIsBreed"
                width: Math.min(280, items.width - 76)
                placeholderText: qsTr("Mixed or not sure")
                Accessible.name: qsTr("Breed")
                text: panel.store.breed
                onTextEdited: panel.store.setBreed(text)
            }
        }

        Row {
            visible: panel.store.showsDetails
            spacing: 12
            Text { textFormat: Text.PlainText; width: 64; text: qsTr("Looks"); Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 13; color: DS.color.textSecondary }
            FlowLayout {
                objectName: "whatItIsLooks"
                width: items.width - 76
                height: implicitHeight
                spacing: 8
                Repeater {
                    model: panel.store.looks
                    delegate: AbstractButton {
                        id: look
                        required property string modelData
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 4
                        bottomPadding: 4
                        implicitWidth: lookRow.implicitWidth + 16
                        implicitHeight: lookRow.implicitHeight + 8
                        Accessible.role: Accessible.Button
                        Accessible.name: panel.store.removeLookLabel(look.modelData)
                        Accessible.onPressAction: panel.store.removeLook(look.modelData)
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Remove")
                        onClicked: panel.store.removeLook(look.modelData)
                        background: Rectangle { radius: height / 2; color: DS.color.accentSoft }
                        contentItem: Row {
                            id: lookRow
                            spacing: 4
                            Text { textFormat: Text.PlainText; text: look.modelData; font.pixelSize: 13; color: DS.color.text }
                            Image { anchors.verticalCenter: parent.verticalCenter; source: "image://icon/x?size=8&color=" + encodeURIComponent(DS.color.textSecondary); sourceSize.width: 8; sourceSize.height: 8 }
                        }
                    }
                }
                DSFormField {
                    id: addField
                    objectName: "whatItIsAddLook"
                    // A pill as high as the looks beside it.
                    implicitWidth: 110
                    implicitHeight: contentHeight + topPadding + bottomPadding
                    topPadding: 4
                    bottomPadding: 4
                    placeholderText: qsTr("Add…")
                    Accessible.name: qsTr("Add…")
                    font.pixelSize: 13
                    // The outline turns to the focus colour, and thicker, while the field has the
                    // keys; the focus ring of every text field stands around it then.
                    background: Rectangle {
                        objectName: "whatItIsAddLookOutline"
                        radius: height / 2
                        color: "transparent"
                        border.width: addField.activeFocus ? 2 : 1
                        border.color: addField.outlineColor
                        DSFocusRing {
                            objectName: "whatItIsAddLookRing"
                            cornerRadius: parent.radius
                            shown: addField.activeFocus
                        }
                    }
                    onAccepted: text = panel.store.addLook(text)
                }
            }
        }
    }
}
