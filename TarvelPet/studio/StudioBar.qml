import QtQuick
import QtQuick.Controls
import TarvelPet

// The header row of the Studio's sub-pages: a round back button, the page's title (as the caller
// gives it) and, at the far end, the page's own controls placed as children. Padded 24 left, right
// and on top, 12 below. The bar only emits `back`; the page decides where back leads.
Item {
    id: bar
    objectName: "studioBar"

    property string title
    // The page's controls, at the right end.
    default property alias trailing: trailingSlot.data

    signal back()

    implicitHeight: DS.space.xl2 + Math.max(28, titleText.implicitHeight, trailingSlot.height) + DS.space.md
    height: implicitHeight

    AbstractButton {
        id: backButton
        objectName: "studioBack"
        x: DS.space.xl2
        y: DS.space.xl2 + (bar.height - DS.space.xl2 - DS.space.md - height) / 2
        width: 28
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Back")
        Accessible.onPressAction: bar.back()
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Back")
        onClicked: bar.back()
        background: Rectangle {
            radius: width / 2
            color: backButton.down ? DS.color.pressed : DS.color.surfaceSunken
        }
        contentItem: Image {
            source: "image://icon/chevron-left?size=13&color=" + encodeURIComponent(DS.color.text)
            sourceSize.width: 13
            sourceSize.height: 13
            fillMode: Image.Pad
        }
        DSFocusRing { cornerRadius: 14; shown: backButton.visualFocus }
    }

    Text {
        id: titleText
        textFormat: Text.PlainText
        objectName: "studioBarTitle"
        anchors.left: backButton.right
        anchors.leftMargin: DS.space.md
        anchors.right: trailingSlot.left
        anchors.rightMargin: DS.space.md
        anchors.verticalCenter: backButton.verticalCenter
        text: bar.title
        Accessible.role: Accessible.Heading
        Accessible.name: bar.title
        font.pixelSize: 22
        font.weight: Font.DemiBold
        color: DS.color.text
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: DS.space.xl2
        anchors.verticalCenter: backButton.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
