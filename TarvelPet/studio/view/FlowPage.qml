import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The frame of every make-a-pet screen: the Studio bar with back, the title and the flow's steps;
// a scrolling middle holding the lead and the screen's content in a centred column at most 720
// wide (the content reads `columnWidth`), vertically centred while it is shorter than the middle;
// a hairline and an action bar with the footnote on the left and the actions on the right (the
// footnote above them when the width leaves it too little room), at least 64 high and as high as
// what it holds, at most 720 wide plus 24 on each side. The frame only lays out; `back` is the screen's to handle.
// When the screen comes up, its first field takes the keyboard focus (`firstField`, else the first
// control of its content, else of its actions), unless a sheet or question over it holds the keys
// or the screen put it on a field of its content already.
Item {
    id: frame
    objectName: "flowPage"

    property int step: 0
    property string title
    property string lead
    // The screen's content, footnote and actions.
    property alias content: column.data
    property alias footnote: footSlot.data
    property alias actions: actionSlot.data
    // The control that takes the keyboard focus when the screen comes up; none: the first one.
    property Item firstField: null
    // The field that took the focus as the screen came up (read by tests).
    property Item focusedFirst: null
    // The width handed to the content.
    readonly property real columnWidth: FlowMetrics.columnWidth(scroller.width)

    signal back()

    // The first field takes the keys once the screen shows (a screen made behind another page
    // waits until it is shown).
    property bool firstFocusDue: true
    function focusFirst() {
        if (!frame.firstFocusDue || !frame.PageLife.showing)
            return
        frame.firstFocusDue = false
        // The screen gave the focus to a field of its own already (a name being typed goes on):
        // it stays there. The bar's back is no such choice: the window puts the focus there when
        // the control that had it went with the screen before.
        for (let at = frame.Window.activeFocusItem; at; at = at.parent) {
            if (at === column || at === actionSlot)
                return
            if (at === frame)
                break
        }
        const field = frame.firstField !== null && frame.firstField.visible ? frame.firstField
            : FocusReturn.firstControl(column) ?? FocusReturn.firstControl(actionSlot)
        frame.focusedFirst = field
        FocusReturn.giveBack(field, frame)
    }
    Component.onCompleted: Qt.callLater(frame.focusFirst)
    PageLife.onAppeared: Qt.callLater(frame.focusFirst)

    StudioBar {
        id: bar
        width: parent.width
        title: frame.title
        onBack: frame.back()
        FlowSteps { current: frame.step }
    }

    Flickable {
        id: scroller
        objectName: "flowScroller"
        anchors.top: bar.bottom
        anchors.bottom: hairline.top
        width: parent.width
        contentWidth: width
        contentHeight: Math.max(height, stack.height + 40)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; Accessible.name: qsTr("Scroll the page") }

        Column {
            id: stack
            objectName: "flowColumn"
            width: frame.columnWidth
            x: (scroller.width - width) / 2
            y: Math.max(20, (scroller.contentHeight - height) / 2)
            spacing: 20

            Text {
                textFormat: Text.PlainText
                objectName: "flowLead"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: frame.lead
                font.pixelSize: 13
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
            }
            Column {
                id: column
                width: parent.width
                spacing: 20
            }
        }
    }

    Rectangle {
        id: hairline
        objectName: "flowHairline"
        anchors.bottom: actionBar.top
        width: parent.width
        height: 1
        color: DS.color.separator
    }

    Item {
        id: actionBar
        objectName: "flowActions"
        // The footnote beside the actions while it has room for a readable line, else on a row
        // of its own above them; the bar grows with what it holds (64 at the least), so a long
        // footnote never runs over the content.
        readonly property real inner: width - 48
        readonly property bool stacked: footSlot.children.length > 0 && inner - actionSlot.width - 12 < 280
        readonly property real footHeight: footSlot.childrenRect.height
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(frame.width, 720 + 48)
        height: stacked ? 12 + actionBar.footHeight + (actionBar.footHeight > 0 ? 12 : 0) + actionSlot.height + 12
                        : Math.max(64, actionBar.footHeight + 24, actionSlot.height + 24)

        Item {
            id: footSlot
            objectName: "flowFootnote"
            x: 24
            y: actionBar.stacked ? 12 : (actionBar.height - height) / 2
            width: actionBar.stacked ? actionBar.inner : Math.max(0, actionBar.inner - actionSlot.width - 12)
            height: childrenRect.height
        }
        Row {
            id: actionSlot
            x: actionBar.width - 24 - width
            y: actionBar.stacked ? actionBar.height - 12 - height : (actionBar.height - height) / 2
            spacing: 16
        }
    }
}
