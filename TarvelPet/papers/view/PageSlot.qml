// One side of the paper on the hand-in flow's Picture step: a well that takes a dropped picture
// file (the first file of a drop, when it is a picture) or one chosen with "Choose…", once the
// flow has checked it. Empty, it
// shows a prompt inside a dashed border; with a picture, the picture with a Remove button and the
// slot's title. The border turns to the drop colour while a drag hovers over it. The picture's
// path lives with the caller: `path` is set here and read there.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Shapes
Item {
    id: slot

    // The flow, for reading picture files.
    required property PaperFlowModel flow
    property string title
    property string detail
    property bool optional: false
    // The local path of the chosen picture; empty for none.
    property string path

    // True while a drag hovers over the slot.
    readonly property bool dropping: drop.containsDrag
    // A picture file whose header reads; it loads off the main thread and small, and a picture
    // that then fails to decode shows the prompt again.
    readonly property bool showsPicture: shown.source.toString() !== "" && shown.status !== Image.Error
    readonly property color borderColor: slot.dropping ? DS.color.accent : DS.color.borderStrong
    // The latest check this slot asked for; an earlier one's answer is ignored.
    property int ticket: 0

    // Sets the picture from dropped or chosen URLs once the flow has checked the first (off the
    // main thread); the slot keeps what it had when it is no picture.
    function takeDrop(urls) {
        slot.ticket = slot.flow.takePicture(urls)
    }
    function choosePicture() { dialog.open() }

    Connections {
        target: slot.flow
        function onPictureTaken(ticket, path) {
            if (ticket === slot.ticket)
                slot.path = path
        }
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: slot.title

    Rectangle {
        id: well
        anchors.fill: parent
        radius: DS.radius.xl2
        color: DS.color.surfaceSunken
        clip: true
        border.width: slot.path === "" ? 0 : DS.size.hairline
        border.color: slot.borderColor

        Image {
            id: shown
            objectName: "slotPicture"
            anchors.fill: parent
            anchors.margins: DS.space.md
            visible: slot.showsPicture
            source: slot.path !== "" && slot.flow.decodes(slot.path) ? "image://picture/" + encodeURIComponent(slot.path) : ""
            sourceSize: Qt.size(1024, 1024) // decoded at most this large, whatever the file holds
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            Accessible.ignored: true
        }
    }

    // The dashed border of an empty slot: 1 px inside the rounded edge, dashes of 8, gaps of 4.
    Shape {
        id: dash
        objectName: "slotDashes"
        anchors.fill: parent
        visible: slot.path === ""
        readonly property real e: DS.radius.xl2
        readonly property real r: DS.radius.xl2 - 0.5
        ShapePath {
            strokeColor: slot.borderColor
            strokeWidth: 1
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [8, 4]
            startX: dash.e
            startY: 0.5
            PathLine { x: slot.width - dash.e; y: 0.5 }
            PathArc { x: slot.width - 0.5; y: dash.e; radiusX: dash.r; radiusY: dash.r }
            PathLine { x: slot.width - 0.5; y: slot.height - dash.e }
            PathArc { x: slot.width - dash.e; y: slot.height - 0.5; radiusX: dash.r; radiusY: dash.r }
            PathLine { x: dash.e; y: slot.height - 0.5 }
            PathArc { x: 0.5; y: slot.height - dash.e; radiusX: dash.r; radiusY: dash.r }
            PathLine { x: 0.5; y: dash.e }
            PathArc { x: dash.e; y: 0.5; radiusX: dash.r; radiusY: dash.r }
        }
    }

    Column {
        objectName: "slotPrompt"
        anchors.centerIn: parent
        width: Math.max(0, slot.width - 2 * DS.space.lg)
        visible: !slot.showsPicture
        spacing: DS.space.sm

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: DS.size.iconLG
            height: DS.size.iconLG
            sourceSize.width: DS.size.iconLG
            sourceSize.height: DS.size.iconLG
            source: "image://icon/file-text?color=" + encodeURIComponent(DS.color.textTertiary.toString()) + "&size=" + DS.size.iconLG
            Accessible.ignored: true
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: DS.space.sm
            Text {
                textFormat: Text.PlainText
                objectName: "slotTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: slot.title
                font: DS.font.subheadline
                color: DS.color.text
            }
            StatusTag {
                objectName: "slotOptional"
                anchors.verticalCenter: parent.verticalCenter
                visible: slot.optional
                text: qsTr("Optional")
                tone: StatusTag.Quiet
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: slot.detail
            font: DS.font.caption
            color: DS.color.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: DS.space.xxs }
        DSButton {
            objectName: "slotChoose"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: DSButton.Secondary
            text: qsTr("Choose…")
            Accessible.name: qsTr("Choose…") + " " + slot.title
            onClicked: slot.choosePicture()
        }
    }

    Item {
        objectName: "slotRemove"
        visible: slot.showsPicture
        anchors.top: parent.top
        anchors.right: parent.right
        width: remove.implicitWidth + 2 * DS.space.sm
        height: remove.implicitHeight + 2 * DS.space.sm
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Remove %1").arg(Formats.isolated(slot.title))
        Accessible.onPressAction: slot.path = ""
        RoundIcon {
            id: remove
            anchors.centerIn: parent
            icon: "x"
        }
        MouseArea {
            id: removeArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: slot.path = ""
        }
        ToolTip.visible: removeArea.containsMouse
        ToolTip.text: qsTr("Remove")
    }

    Rectangle {
        objectName: "slotCaption"
        visible: slot.showsPicture
        x: DS.space.sm
        y: slot.height - height - DS.space.sm
        width: caption.implicitWidth + 2 * DS.space.sm
        height: caption.implicitHeight + 2 * DS.space.xs
        radius: height / 2
        color: Qt.alpha(DS.color.surfaceRaised, 0.8)
        Text {
            id: caption
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: slot.title
            font: DS.font.captionMedium
            color: DS.color.text
        }
    }

    DropArea {
        id: drop
        objectName: "slotDrop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: event => {
            if (event.urls.length === 0)
                return
            // The first item only; a file that is no picture leaves the slot as it was.
            event.accept(Qt.CopyAction)
            const urls = event.urls
            Qt.callLater(() => slot.takeDrop(urls))
        }
    }

    FileDialog {
        id: dialog
        title: qsTr("Choose a picture of the paper.")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.tif *.tiff)")]
        onAccepted: slot.takeDrop([dialog.selectedFile])
    }
}
