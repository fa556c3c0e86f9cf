import QtQuick
import TarvelPet.Account.View
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The first make-a-pet screen ("Photos"): two photo slots, the problem with a photo, the hint for
// the missing photo, what was recognised (once a photo is chosen), the demo note or the account's
// making note, and "Join TarvelPet" (which reads "Recognising…" while it waits for recognition).
// PetStartModel decides and calls the Studio.
FlowPage {
    id: screen
    objectName: "petStartScreen"

    property PetStartModel store: PetStartModel {}

    step: 0
    title: qsTr("Add a Pet")
    lead: qsTr("Two photos of it: its face, and its whole body from the side.")
    onBack: store.back()

    // A photo came in through its Choose… while that had the keys: they go on to the other
    // photo's Choose… while it is empty, else to "Join TarvelPet", else to what the page asks for
    // next (the species chooser when nothing was recognised) once it shows. Never to Back, whose
    // next Space would leave the page.
    function keysAfterPhoto(other) {
        if (!other.filled)
            other.chooseButton.forceActiveFocus(Qt.TabFocusReason)
        else if (go.enabled)
            go.forceActiveFocus(Qt.TabFocusReason)
        else
            screen.keysToPanel()
    }
    function keysToPanel() {
        if (panel.item)
            panel.item.takeKeys()
        else if (go.enabled)
            go.forceActiveFocus(Qt.TabFocusReason)
    }
    // "Join TarvelPet" had the keys when it was turned off (recognition ended without a species):
    // they go to the chooser that asks for it.
    property bool keysOnGo: false

    content: [
        Row {
            id: photos
            objectName: "petStartPhotos"
            width: screen.columnWidth
            height: FlowMetrics.sideWidth(screen.columnWidth)
            spacing: 16
            PhotoSlot {
                id: face
                slot: "face"
                width: (photos.width - 16) / 2
                height: photos.height
                onChosenWithKeys: screen.keysAfterPhoto(side)
            }
            PhotoSlot {
                id: side
                slot: "side"
                width: (photos.width - 16) / 2
                height: photos.height
                onChosenWithKeys: screen.keysAfterPhoto(face)
            }
        },
        Row {
            objectName: "petStartProblem"
            visible: screen.store.photoProblem !== ""
            width: screen.columnWidth
            spacing: 6
            Image { source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.danger); sourceSize.width: 16; sourceSize.height: 16 }
            Text { textFormat: Text.PlainText; width: parent.width - 22; text: screen.store.photoProblem; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 13; color: DS.color.danger; wrapMode: Text.Wrap }
        },
        Row {
            objectName: "petStartHint"
            visible: screen.store.hint !== ""
            width: screen.columnWidth
            spacing: 6
            Image { source: "image://icon/sparkles?size=16&color=" + encodeURIComponent(DS.color.textSecondary); sourceSize.width: 16; sourceSize.height: 16 }
            Text { textFormat: Text.PlainText; width: parent.width - 22; text: screen.store.hint; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 13; color: DS.color.textSecondary; wrapMode: Text.Wrap }
        },
        Loader {
            id: panel
            objectName: "petStartPanel"
            // Made afresh each time a first photo is chosen: the chooser closed, the field empty.
            active: screen.store.showsPanel
            visible: active
            width: screen.columnWidth
            sourceComponent: WhatItIs {
                width: screen.columnWidth
                onKeysDone: if (go.enabled) go.forceActiveFocus(Qt.TabFocusReason)
            }
        },
        Text {
            textFormat: Text.PlainText
            objectName: "petStartDemoNote"
            visible: screen.store.demo
            width: screen.columnWidth
            text: qsTr("Demo pet: this makes the sample cat, and nothing is charged. Turn it off in Settings to draw your own.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 12
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        },
        Loader {
            objectName: "petStartMakingNote"
            active: !screen.store.demo
            visible: active
            width: screen.columnWidth
            sourceComponent: MakingNote { width: screen.columnWidth }
        }
    ]

    footnote: Row {
        spacing: 6
        Image { anchors.verticalCenter: parent.verticalCenter; source: "image://icon/shield-check?size=14&color=" + encodeURIComponent(DS.color.textSecondary); sourceSize.width: 14; sourceSize.height: 14 }
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: qsTr("The photos are only used to recognise it and draw it."); Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 12; color: DS.color.textSecondary; elide: Text.ElideRight }
    }

    actions: [
        DSButtonNote {
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            button: go
        },
        DSButton {
            id: go
            objectName: "petStartGo"
            kind: DSButton.Primary
            text: screen.store.buttonTitle
            enabled: screen.store.buttonEnabled
            missing: screen.store.showsPanel ? "" : qsTr("Add a photo first.")
            onClicked: screen.store.start()
            // Turned off, it loses the keys first (its `enabled` already reads false then).
            onActiveFocusChanged: if (activeFocus || enabled) screen.keysOnGo = activeFocus
            onEnabledChanged: if (!enabled && screen.keysOnGo) {
                screen.keysOnGo = false
                screen.keysToPanel()
            }
        }
    ]

    DSReturnKey {
        objectName: "petStartReturn"
        enabled: go.enabled
        onActivated: screen.store.start()
    }
}
