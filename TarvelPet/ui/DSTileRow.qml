pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Controls
// A choice of equal tiles (daylight and weather swatches), flush right. When every tile fits they
// stand in one line; when not, the row shows as many as fit with the selected one among them and a
// "More" tile in the last place, which unfolds the row into a wrapped block of every tile with a
// "Show Fewer" link under it. TileRowFolding decides what shows; the caller's `tile` component
// draws each tile (it gets the item as `modelData`) and handles its own selection: this row never
// changes the selection.
Item {
    id: row
    objectName: "tileRow"

    // All choices, in display order.
    property var items: []
    // The index of the current choice in `items`, kept visible while folded; -1 for none.
    property int selectedIndex: -1
    // The size of one tile (the My Tarvel page's swatches by default).
    property real tileWidth: 72
    property real tileHeight: 48
    // Gap between neighbouring tiles, folded or wrapped.
    property real spacing: DS.space.md
    // Draws one tile; required property var modelData.
    property Component tile
    readonly property alias expanded: folding.expanded

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight
    Behavior on implicitHeight {
        NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
    }

    TileRowFolding {
        id: folding
        count: row.items.length
        selectedIndex: row.selectedIndex
        tileWidth: row.tileWidth
        spacing: row.spacing
        available: row.width
    }

    Column {
        id: stack
        width: row.width
        spacing: DS.space.sm

        WrapLayout {
            objectName: "tileRowWrapped"
            visible: folding.wrapped
            width: parent.width
            spacing: row.spacing
            lineSpacing: DS.space.md
            leading: false
            Repeater {
                model: folding.wrapped ? row.items : []
                delegate: row.tile
            }
        }

        Row {
            objectName: "tileRowFolded"
            visible: !folding.wrapped
            anchors.right: parent.right
            spacing: row.spacing
            Repeater {
                model: folding.wrapped ? [] : Array.from(folding.shownIndices, index => row.items[index])
                delegate: row.tile
            }
            Column {
                id: moreButton
                objectName: "tileRowMore"
                spacing: DS.space.sm
                // Reached by Tab after the tiles; Return, Enter or Space unfold the row, as a click does.
                activeFocusOnTab: true
                Keys.onReturnPressed: folding.expanded = true
                Keys.onEnterPressed: folding.expanded = true
                Keys.onSpacePressed: folding.expanded = true
                Accessible.focusable: true
                Accessible.onPressAction: folding.expanded = true
                ToolTip.text: qsTr("Show all")
                ToolTip.visible: moreHover.hovered
                ToolTip.delay: 600
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("More")
                Accessible.description: qsTr("Show all")

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: row.tileWidth
                    height: row.tileHeight
                    radius: DS.radius.md
                    color: DS.color.surfaceSunken
                    border.color: DS.color.separator
                    border.width: DS.size.hairline
                    DSFocusRing { shown: moreButton.activeFocus }
                    Column {
                        anchors.centerIn: parent
                        spacing: DS.space.xxs
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: "image://icon/ellipsis?size=" + DS.size.iconSM + "&color=" + encodeURIComponent(DS.color.textSecondary)
                            sourceSize.width: DS.size.iconSM
                            sourceSize.height: DS.size.iconSM
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "tileRowMoreCount"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "+" + folding.hiddenCount
                            font: DS.font.footnote
                            color: DS.color.textSecondary
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: row.tileWidth + 14 // the caption is wider than the tile by what a slot adds
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("More")
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
                HoverHandler { id: moreHover }
                TapHandler { onTapped: folding.expanded = true }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "tileRowShowFewer"
            visible: folding.showsFewer
            anchors.right: parent.right
            text: qsTr("Show Fewer")
            font: DS.font.caption
            color: fewerArea.pressed ? DS.color.accentFillPressed : DS.color.accent
            activeFocusOnTab: true
            Keys.onReturnPressed: folding.expanded = false
            Keys.onEnterPressed: folding.expanded = false
            Keys.onSpacePressed: folding.expanded = false
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.focusable: true
            Accessible.onPressAction: folding.expanded = false
            DSFocusRing {
                cornerRadius: DS.radius.sm
                shown: parent.activeFocus
            }
            MouseArea {
                id: fewerArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: folding.expanded = false
            }
        }
    }
}
