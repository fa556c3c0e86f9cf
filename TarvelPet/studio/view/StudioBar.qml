import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The header row of the Studio's sub-pages: a round back button, the page's title (as the caller
// gives it) and, at the far end, the page's own controls placed as children. Padded 24 left, right
// and on top, 12 below. A title that does not fit beside the controls keeps the row to itself (two
// lines at most) and the controls go on a line of their own below it. The bar only emits `back`;
// the page decides where back leads.
Item {
    id: bar
    objectName: "studioBar"

    property string title
    // The page's controls, at the right end.
    default property alias trailing: trailingSlot.data

    signal back()

    // The title's width on one line, at its font.
    TextMetrics {
        id: titleMetrics
        text: bar.title
        font: titleText.font
    }
    // The title and the controls do not fit on one row.
    readonly property bool stacked: trailingSlot.width > 0
        && DS.space.xl2 + 28 + DS.space.md + Math.ceil(titleMetrics.advanceWidth) + DS.space.md + trailingSlot.width
           + DS.space.xl2 > bar.width
    readonly property real rowHeight: Math.max(28, titleText.implicitHeight, bar.stacked ? 0 : trailingSlot.height)

    implicitHeight: DS.space.xl2 + bar.rowHeight + (bar.stacked ? DS.space.sm + trailingSlot.height : 0) + DS.space.md
    height: implicitHeight

    AbstractButton {
        id: backButton
        objectName: "studioBack"
        x: DS.space.xl2
        y: DS.space.xl2 + (bar.rowHeight - height) / 2
        width: 28
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Back")
        Accessible.onPressAction: bar.back()
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Back")
        onClicked: bar.back()
        // Keys that come to the page go to its first control after Back, whose Space would leave it.
        Component.onCompleted: FocusReturn.passOver(backButton)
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
        // Titles carry pet and piece names: plain text.
        textFormat: Text.PlainText
        objectName: "studioBarTitle"
        anchors.left: backButton.right
        anchors.leftMargin: DS.space.md
        anchors.right: bar.stacked ? bar.right : trailingSlot.left
        anchors.rightMargin: bar.stacked ? DS.space.xl2 : DS.space.md
        anchors.verticalCenter: backButton.verticalCenter
        text: bar.title
        Accessible.role: Accessible.Heading
        Accessible.name: bar.title
        font.pixelSize: 22
        font.weight: Font.DemiBold
        color: DS.color.text
        // A title that does not fit takes a second line rather than losing its end.
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 2
    }

    Item {
        id: trailingSlot
        objectName: "studioBarTrailing"
        x: bar.stacked ? titleText.x : bar.width - DS.space.xl2 - width
        y: bar.stacked ? DS.space.xl2 + bar.rowHeight + DS.space.sm : DS.space.xl2 + (bar.rowHeight - height) / 2
        width: childrenRect.width
        height: childrenRect.height
    }
}
