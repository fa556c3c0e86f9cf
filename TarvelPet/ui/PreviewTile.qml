pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Templates as T
// A clickable framed preview with its caption under it: the daylight, weather and material choices
// of the My Tarvel page. The preview (the caller's child, usually a swatch) fills a frame of
// `previewWidth` × `previewHeight` with corners of radius 16 (a child with a `cornerRadius`
// property is given it, so it clips its own painting); a hairline edges the frame and, when
// `isOn`, an accent ring 2.5 wide lies inside it. The caption is one line, 14 wider than the frame,
// semibold and in the text colour when on; a long one shrinks to 70 % before it is cut. The tile
// keeps no selection: `isOn` comes from the caller, who handles `clicked`.
//
//   PreviewTile { title: qsTr("Rain"); isOn: …; onClicked: …; WeatherSwatch { weather: "rain" } }
T.AbstractButton {
    id: tile
    objectName: "previewTile"

    property string title
    property bool isOn: false
    property real previewWidth: 72
    property real previewHeight: 48
    readonly property real cornerRadius: 16
    // The preview shown in the frame.
    default property alias preview: frame.data

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: previewWidth + 14
    implicitHeight: frame.height + DS.space.sm + caption.height
    opacity: enabled ? 1 : DS.opacity.disabled
    DSToolTip {
        text: tile.title
        visible: tile.hovered && tile.title !== ""
        delay: 700
    }
    Accessible.role: Accessible.Button
    Accessible.name: tile.title
    Accessible.selected: tile.isOn
    Accessible.selectable: true
    Accessible.onPressAction: if (tile.enabled) tile.clicked()

    Item {
        id: frame
        objectName: "previewFrame"
        x: (tile.width - width) / 2
        width: tile.previewWidth
        height: tile.previewHeight
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child === edge)
                    continue
                child.width = Qt.binding(() => frame.width)
                child.height = Qt.binding(() => frame.height)
                if ("cornerRadius" in child)
                    child.cornerRadius = tile.cornerRadius
            }
        }

        Rectangle {
            id: edge
            objectName: "previewEdge"
            z: 10
            anchors.fill: parent
            radius: tile.cornerRadius
            color: "transparent"
            border.width: tile.isOn ? 2.5 : 0.5
            border.color: tile.isOn ? DS.color.accentFill : DS.color.border
        }
        DSFocusRing {
            z: 11
            cornerRadius: tile.cornerRadius
            shown: tile.visualFocus
        }
    }

    Text {
        id: caption
        textFormat: Text.PlainText
        objectName: "previewCaption"
        anchors.top: frame.bottom
        anchors.topMargin: DS.space.sm
        x: 0
        width: tile.previewWidth + 14
        horizontalAlignment: Text.AlignHCenter
        text: tile.title
        font.family: DS.font.caption.family
        font.pixelSize: DS.font.caption.pixelSize
        font.weight: tile.isOn ? Font.DemiBold : DS.font.caption.weight
        color: tile.isOn ? DS.color.text : DS.color.textSecondary
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.floor(DS.font.caption.pixelSize * 0.7)
        elide: Text.ElideRight
    }
}
