// One labelled settings row: the label at the left edge, the content (the caller's control, given
// as children) at the right edge, both vertically centred, with a gap of at least three small
// spaces between them. The label is `label` in body text, or the caller's own items in
// `labelItems`. A long label wraps rather than pushing the content out.
//
//   RowLabeledContentStyle { width: parent.width; label: qsTr("Start at login"); DSSwitch { … } }
import QtQuick
import TarvelPet.Ui
Item {
    id: row

    property string label
    // Items that replace the text label.
    property alias labelItems: labelSlot.data
    default property alias content: contentSlot.data

    // The narrowest gap between label and content: spacing, a spacer of its own minimum, spacing.
    readonly property real gap: 3 * DS.space.md
    readonly property real labelRoom: Math.max(0, width - gap - contentSlot.width)

    implicitWidth: labelSlot.width + gap + contentSlot.width
    implicitHeight: Math.max(labelSlot.height, contentSlot.height)

    Row {
        id: labelSlot
        objectName: "rowLabel"
        anchors.verticalCenter: parent.verticalCenter

        Text {
            textFormat: Text.PlainText
            objectName: "rowLabelText"
            visible: row.label.length > 0
            width: Math.min(implicitWidth, row.labelRoom)
            text: row.label
            font: DS.font.body
            color: DS.color.text
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Row {
        id: contentSlot
        objectName: "rowContent"
        x: row.width - width
        anchors.verticalCenter: parent.verticalCenter
    }
}
