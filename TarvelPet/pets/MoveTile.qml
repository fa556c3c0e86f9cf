pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Pets
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Templates as T
// One tile of the move grid (MoveGrid.qml): a plain button on a rounded surface with the pack's
// preview (its looping clip, else its icon), the state badge over the preview's top-trailing
// corner and the pack's title. While the pack is learning the preview dims, the badge is a ring
// filled to the progress (5 % at least) and a click does nothing; the "More" menu sits outside the
// button, so it works then too. Hover changes the border, the learned and available badges and
// the menu icon. A badge in two colours is a disc of the first colour under the line icon drawn in
// the second (the icons have one layer).
Item {
    id: tile
    objectName: "moveTile_" + tile.pack.packId

    // The MoveGridTile shown.
    property var pack
    property bool remakeEnabled: false
    // A click spends (it starts a stopped training again): the app never puts the keys on it.
    property bool weighty: false

    signal clicked()
    signal remakeRequested()

    readonly property int tileState: tile.pack ? tile.pack.state : MoveGridLayout.Available
    readonly property bool learning: tile.tileState === MoveGridLayout.Learning
    readonly property bool selected: tile.tileState === MoveGridLayout.Selected
    readonly property bool hovering: hover.hovered
    // What the badge shows (read by tests): an icon name, or "ring" while learning.
    readonly property string badgeIcon: {
        switch (tile.tileState) {
        case MoveGridLayout.Learning: return "ring"
        case MoveGridLayout.Learned: return tile.hovering ? "circle-play" : "circle-check"
        case MoveGridLayout.Failed: return "circle-alert"
        case MoveGridLayout.Selected: return "circle-check"
        default: return "circle"
        }
    }
    readonly property real ringFraction: Math.max(tile.pack ? tile.pack.progress : 0, 0.05)

    implicitHeight: button.implicitHeight
    height: implicitHeight

    HoverHandler {
        id: hover
    }

    T.AbstractButton {
        id: button
        objectName: "tileButton"
        readonly property bool weighty: tile.weighty
        width: tile.width
        enabled: !tile.learning
        padding: DS.space.sm
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: tile.pack ? tile.pack.title : ""
        Accessible.selectable: true
        Accessible.selected: tile.selected
        Accessible.onPressAction: button.clicked()
        // Under the tile rather than above it, where it would cover the heading of the first row.
        DSToolTip {
            objectName: "tileToolTip"
            y: button.height + DS.space.xs
            text: tile.pack ? tile.pack.tooltip : ""
            visible: tile.hovering && text.length > 0
            delay: 700
        }
        onClicked: tile.clicked()

        background: Rectangle {
            objectName: "tileBackground"
            radius: 16
            color: DS.color.surface
            border.width: tile.selected ? 2 : 1
            border.color: tile.selected ? DS.color.accentFill
                          : Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b,
                                    tile.hovering && !tile.learning ? 0.18 : 0.08)
            DSFocusRing { cornerRadius: parent.radius; shown: button.visualFocus }
        }

        contentItem: Column {
            spacing: 0

            DSSpriteTile {
                id: well
                objectName: "tileWell"
                width: parent.width
                height: 88
                radius: 12
                opacity: tile.learning ? 0.55 : 1

                ClipLoopItem {
                    objectName: "tileLoop"
                    visible: tile.pack && tile.pack.sampleRoot.length > 0
                    anchors.fill: parent
                    anchors.topMargin: 22
                    anchors.leftMargin: 10
                    anchors.bottomMargin: 6
                    anchors.rightMargin: 10
                    packageRoot: tile.pack ? tile.pack.sampleRoot : ""
                    clipName: tile.pack ? tile.pack.sampleClip : ""
                }
                Image {
                    objectName: "tileSymbol"
                    visible: !tile.pack || tile.pack.sampleRoot.length === 0
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    sourceSize.width: 26
                    sourceSize.height: 26
                    source: tile.pack ? "image://icon/" + tile.pack.symbol + "?size=26&color="
                                        + encodeURIComponent(DS.color.onImage) : ""
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "tileTitle"
                width: parent.width
                topPadding: DS.space.sm
                bottomPadding: DS.space.xs
                text: tile.pack ? tile.pack.title : ""
                font: DS.font.bodyMedium
                color: tile.learning ? DS.color.textSecondary : DS.color.text
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // The state badge, over the well's top-trailing corner; not dimmed with the preview.
    Item {
        id: badge
        objectName: "tileBadge"
        x: button.leftPadding + well.width - 8 - width
        y: button.topPadding + 8
        width: 17
        height: 17

        Canvas {
            id: ring
            objectName: "tileRing"
            visible: tile.learning
            anchors.fill: parent
            property real fraction: tile.ringFraction
            property color track: Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b, 0.15)
            property color fill: DS.color.accentFill
            onFractionChanged: requestPaint()
            onTrackChanged: requestPaint()
            onFillChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const r = width / 2 - 2
                ctx.lineWidth = 3
                ctx.strokeStyle = ring.track
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
                ctx.stroke()
                ctx.strokeStyle = ring.fill
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * ring.fraction)
                ctx.stroke()
            }
        }

        MoveTileBadge {
            anchors.fill: parent
            visible: !tile.learning
            icon: tile.badgeIcon
            fill: {
                switch (tile.tileState) {
                case MoveGridLayout.Learned: return tile.hovering ? DS.color.onAccent : DS.color.chrome
                case MoveGridLayout.Failed: return DS.color.chrome
                case MoveGridLayout.Selected: return DS.color.onAccent
                default: return "transparent"
                }
            }
            stroke: {
                switch (tile.tileState) {
                case MoveGridLayout.Learned: return tile.hovering ? DS.color.accentFill : DS.color.success
                case MoveGridLayout.Failed: return DS.color.warning
                case MoveGridLayout.Selected: return DS.color.accentFill
                default: return Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b, tile.hovering ? 0.45 : 0.22)
                }
            }
        }
    }

    // The "More" menu over the top-leading corner, outside the button.
    T.AbstractButton {
        id: more
        objectName: "moreButton"
        visible: tile.remakeEnabled
        padding: 12
        implicitWidth: 17 + leftPadding + rightPadding
        implicitHeight: 17 + topPadding + bottomPadding
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: qsTr("More")
        Accessible.onPressAction: more.clicked()
        // The dots in the label colour over a faint disc: a grey disc under faint dots would hide
        // what the button is.
        contentItem: MoveTileBadge {
            icon: "circle-ellipsis"
            fill: DS.color.pressed
            stroke: Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b, tile.hovering ? 0.7 : 0.45)
        }
        onClicked: menu.openUnder(more)

        DSMenu {
            id: menu
            objectName: "moreMenu"
            DSMenuItem {
                objectName: "remakeItem"
                text: qsTr("Make This Move Again…")
                onTriggered: tile.remakeRequested()
            }
        }
    }
}
