// A segmented control for switching between a few views. `tabs` are the segments in display order
// (strings, numbers, or objects with an `id`); a tab's identity is the value itself or its `id`.
// `title(tab)` gives a segment's label. `selection` is the caller's: a click on a segment only
// asks for it through `activated(tab)`, and the caller sets what it keeps (so a `selection` bound
// to the caller's state stays bound). One indicator slides behind the selected segment over
// DS.motion.quick (at once under Reduce Motion). A selection that is not among the tabs shows no
// indicator and no segment in the primary text colour. From the keyboard, Tab reaches a segment
// and the Left and Right arrows ask for its neighbour (`activated`) and take the focus there; they
// stop at the ends.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
Item {
    id: control

    property var tabs: []
    property var selection
    property var title: tab => String(tab)
    // The segments share the control's whole width equally (a switch across a form) instead of
    // each hugging its label.
    property bool fills: false
    // The position of the selection among the tabs, -1 when it is none of them.
    readonly property int selectedIndex: {
        const key = control.identity(control.selection)
        for (let i = 0; i < control.tabs.length; ++i)
            if (control.identity(control.tabs[i]) === key)
                return i
        return -1
    }

    // A segment was clicked: the caller sets `selection` to `tab` if it takes it.
    signal activated(var tab)

    // The caller's title for a tab.
    function titleOf(tab) {
        const title = control.title
        return title(tab)
    }

    // The arrow keys on the segment at `index`: its neighbour `step` away is asked for and focused.
    function stepFrom(index: int, step: int) {
        const to = index + step
        if (to < 0 || to >= repeater.count)
            return
        control.activated(control.tabs[to])
        repeater.itemAt(to).forceActiveFocus(Qt.TabFocusReason)
    }

    function identity(tab) {
        return tab !== null && typeof tab === "object" && tab.id !== undefined ? tab.id : tab
    }

    implicitWidth: row.implicitWidth + 2 * DS.space.xxs
    implicitHeight: row.implicitHeight + 2 * DS.space.xxs

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: DS.radius.md
        color: DS.color.surfaceSunken
    }

    DSShadow {
        anchors.fill: indicator
        anchors.margins: -extent
        cornerRadius: indicator.radius
        layers: DS.shadow.sm
        visible: indicator.visible
    }

    Rectangle {
        id: indicator
        objectName: "indicator"
        readonly property Item target: control.selectedIndex >= 0 && control.selectedIndex < repeater.count
            ? repeater.itemAt(control.selectedIndex) : null
        visible: target !== null
        x: row.x + (target ? target.x : 0)
        y: row.y
        width: target ? target.width : 0
        height: row.height
        radius: DS.radius.sm
        color: DS.color.lit
        border.width: DS.size.hairline
        border.color: DS.color.litEdge
        Behavior on x {
            enabled: indicator.visible
            NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
        }
        Behavior on width {
            enabled: indicator.visible
            NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
        }
    }

    // The outline over the track.
    Rectangle {
        anchors.fill: parent
        radius: DS.radius.md
        color: "transparent"
        border.width: DS.size.hairline
        border.color: DS.color.border
    }

    Row {
        id: row
        x: DS.space.xxs
        y: DS.space.xxs
        spacing: DS.space.xxs
        Repeater {
            id: repeater
            model: control.tabs
            // A tab button for its accessible role (a page tab); the selection is the caller's, so it
            // does not check itself.
            delegate: T.TabButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: index === control.selectedIndex
                objectName: "segment" + index
                implicitHeight: DS.size.controlSM
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                width: control.fills && repeater.count > 0
                       ? Math.max(implicitWidth, (control.width - 2 * DS.space.xxs - (repeater.count - 1) * row.spacing)
                                                 / repeater.count)
                       : implicitWidth
                leftPadding: DS.space.md
                rightPadding: DS.space.md
                checkable: false
                focusPolicy: Qt.TabFocus
                Accessible.name: control.titleOf(segment.modelData)
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.onPressAction: if (segment.enabled) segment.clicked()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: control.titleOf(segment.modelData)
                    font: DS.font.captionMedium
                    color: segment.selected ? DS.color.text : DS.color.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {
                    DSFocusRing {
                        cornerRadius: DS.radius.sm
                        shown: segment.visualFocus
                    }
                }
                onClicked: control.activated(segment.modelData)
                Keys.onLeftPressed: control.stepFrom(segment.index, -1)
                Keys.onRightPressed: control.stepFrom(segment.index, 1)
            }
        }
    }
}
