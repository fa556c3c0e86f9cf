import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// One photo place of the start screen ("face" or "side"): empty, it shows the example picture,
// what photo it wants and "Choose…"; filled, the photo on the card with its caption and a remove
// button. Files dropped on it go to the Studio (only the first of several). The card paints the
// border: dashed while empty, solid once filled, a 2-point accent line while a file is over it.
// A photo that fills the place while the keys are on its Choose… (after the photo dialog) says so
// (`chosenWithKeys`): the screen moves the keys on, never to the remove button, whose press would
// take away the photo just chosen.
Item {
    id: place

    property alias slot: store.slot
    property PhotoSlotModel store: PhotoSlotModel { id: store }
    readonly property bool dropping: drop.containsDrag
    readonly property bool filled: card.hasPhoto
    // The "Choose…" of the empty place.
    readonly property Item chooseButton: choose

    // The place filled while its Choose… had the keyboard focus.
    signal chosenWithKeys()

    // Whether the keys were on Choose… when it last showed: a hidden control may lose its focus
    // before the place hears that it filled.
    property bool keysOnChoose: false
    onFilledChanged: {
        if (place.filled && place.keysOnChoose) {
            place.keysOnChoose = false
            place.chosenWithKeys()
        }
    }

    objectName: "photoSlot-" + store.slot
    Accessible.role: Accessible.Grouping
    Accessible.name: store.title

    PhotoCardItem {
        id: card
        objectName: "photoSlotCard"
        anchors.fill: parent
        radius: 24
        source: store.photo
        fill: DS.color.surfaceSunken
        dashed: !card.hasPhoto
        borderWidth: place.dropping ? 2 : 1.5
        borderColor: place.dropping ? DS.color.accent
                                   : Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b, card.hasPhoto ? 0.06 : 0.14)
    }

    Column {
        objectName: "photoSlotEmpty"
        visible: !place.filled
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8

        Item {
            objectName: "photoSlotExample"
            visible: example.status === Image.Ready
            anchors.horizontalCenter: parent.horizontalCenter
            width: 128
            height: visible ? 96 : 0
            opacity: 0.9
            Rectangle {
                id: exampleClip
                anchors.fill: parent
                radius: 12
                clip: true
                color: "transparent"
                Image {
                    id: example
                    anchors.fill: parent
                    source: store.example
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: false
                    Accessible.ignored: true
                }
            }
            Rectangle {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 4
                width: tag.implicitWidth + 16
                height: tag.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.45)
                // Part of the example picture, which a screen reader skips.
                Text { textFormat: Text.PlainText; id: tag; anchors.centerIn: parent; text: qsTr("Example"); font.pixelSize: 11; color: "white"; Accessible.ignored: true }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: store.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: DS.color.text
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: store.hint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 12
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
        DSButton {
            id: choose
            objectName: "photoSlotChoose-" + store.slot
            onActiveFocusChanged: if (activeFocus || place.visible && !place.filled) place.keysOnChoose = activeFocus
            anchors.horizontalCenter: parent.horizontalCenter
            kind: DSButton.Secondary
            text: qsTr("Choose…")
            onClicked: store.choose()
        }
    }

    AbstractButton {
        id: remove
        objectName: "photoSlotRemove-" + store.slot
        visible: place.filled
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        width: 20
        height: 20
        Accessible.role: Accessible.Button
        Accessible.name: store.removeLabel
        Accessible.onPressAction: store.remove()
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Remove")
        onClicked: store.remove()
        contentItem: Item {
            Rectangle { anchors.fill: parent; radius: width / 2; color: Qt.rgba(0, 0, 0, 0.45) }
            DSFocusRing {
                objectName: "photoSlotRemoveRing"
                cornerRadius: width / 2
                shown: remove.visualFocus
            }
            Image {
                anchors.centerIn: parent
                source: "image://icon/x?size=12&color=white"
                sourceSize.width: 12
                sourceSize.height: 12
            }
        }
    }

    Rectangle {
        objectName: "photoSlotCaption"
        visible: place.filled
        x: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: caption.implicitWidth + 16
        height: caption.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(DS.color.surface.r, DS.color.surface.g, DS.color.surface.b, 0.7)
        Text { textFormat: Text.PlainText; id: caption; anchors.centerIn: parent; text: store.title; Accessible.role: Accessible.StaticText; Accessible.name: text; font.pixelSize: 12; font.weight: Font.Medium; color: DS.color.text }
    }

    DropArea {
        id: drop
        objectName: "photoSlotDrop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drag => {
            if (store.acceptDrop(drag.urls))
                drag.accept(Qt.CopyAction)
        }
    }
}
