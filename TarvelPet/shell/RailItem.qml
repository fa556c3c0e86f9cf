// One page button of the main window's rail: the page's icon in a 40 px tile (accent on a soft
// accent fill while it is the page shown, a hover fill under the pointer) and the page's title
// under it; a tooltip says the title only while the label is cut short. The Messages button carries the unread badge while `badgeCount` is above
// 0. It takes values in and emits `activated`; the window switches the page.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import TarvelPet

// A tab button for its accessible role (a page tab); the page shown is the window's, so it does
// not check itself.
T.TabButton {
    id: item

    property string page
    property string title
    property string iconName
    property bool current: false
    // Unread messages; the badge shows above 0.
    property int badgeCount: 0

    signal activated(string page)

    checkable: false
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: DS.size.rail - 2 * DS.space.xs
    implicitHeight: stack.implicitHeight
    onClicked: item.activated(item.page)

    Accessible.name: item.title
    // The badge is drawn inside the button, where a screen reader does not look: the button says it.
    Accessible.description: item.badgeCount > 0 ? qsTr("%1 new").arg(item.badgeCount) : ""
    Accessible.selectable: true
    Accessible.selected: item.current
    Accessible.onPressAction: if (item.enabled) item.clicked()
    // The label says the title; the tooltip only where the label cannot say it whole (a long
    // translation), so that it never covers the neighbour's label for nothing.
    DSToolTip {
        visible: item.hovered && titleText.truncated
        text: item.title
        delay: 600
    }

    contentItem: Column {
        id: stack
        spacing: DS.space.xs

        Rectangle {
            objectName: item.page + "Tile"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            radius: DS.radius.md
            color: item.current ? DS.color.accentSoft : item.hovered ? DS.color.hover : "transparent"

            DSFocusRing { shown: item.visualFocus }

            Image {
                objectName: item.page + "Icon"
                anchors.centerIn: parent
                width: DS.size.iconMD
                height: DS.size.iconMD
                sourceSize.width: DS.size.iconMD
                sourceSize.height: DS.size.iconMD
                source: "image://icon/" + item.iconName + "?color="
                        + encodeURIComponent((item.current ? DS.color.accent : DS.color.textSecondary).toString())
                        + "&size=" + DS.size.iconMD
            }

            // The unread badge over the tile's top-right corner: an 8 px dot with 4 px round it.
            Item {
                objectName: item.page + "Badge"
                visible: item.badgeCount > 0
                x: parent.width - width / 2 - DS.space.xs
                y: -height / 2 + DS.space.xs
                width: 8 + 2 * DS.space.xs
                height: width
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("%1 new").arg(item.badgeCount)

                Rectangle {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: DS.color.accentFill
                }
            }
        }

        Text {
            id: titleText
            textFormat: Text.PlainText
            objectName: item.page + "Title"
            width: item.width
            text: item.title
            font: DS.font.footnote
            color: item.current ? DS.color.text : DS.color.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
