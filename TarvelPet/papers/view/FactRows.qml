// A two-column list of a pet's or a paper's facts: each label at the leading edge in the
// secondary colour, its value at the trailing edge in medium weight, 8 between rows, at least 12
// between label and value. A value stays on one line, cut with an ellipsis when too long, and can
// be selected and copied; assistive technology reads it whole. Nothing at all for no facts.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Column {
    id: rows
    objectName: "factRows"

    // The facts in order: petFact values (label, value) or objects with those two fields.
    property var facts: []
    property bool compact: false

    spacing: DS.space.sm

    Repeater {
        model: rows.facts

        Item {
            id: row
            objectName: "factRow"
            required property var modelData
            required property int index

            width: rows.width
            height: Math.max(label.implicitHeight, value.implicitHeight)

            Text {
                id: label
                textFormat: Text.PlainText
                objectName: "factLabel" + row.index
                text: row.modelData.label
                // Read with its value, below.
                Accessible.ignored: true
                font: rows.compact ? DS.font.caption : DS.font.body
                color: DS.color.textSecondary
            }

            TextMetrics {
                id: metrics
                font: value.font
                text: row.modelData.value
                elide: Text.ElideRight
                elideWidth: Math.max(0, row.width - label.implicitWidth - 12)
            }

            TextEdit {
                id: value
                textFormat: TextEdit.PlainText
                objectName: "factValue" + row.index
                // The value's right edge on the row's; the label's baseline.
                anchors.right: parent.right
                anchors.baseline: label.baseline
                width: Math.min(implicitWidth, Math.max(0, row.width - label.implicitWidth - 12))
                text: metrics.elidedText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                horizontalAlignment: TextEdit.AlignRight
                font: rows.compact ? DS.font.captionMedium : DS.font.bodyMedium
                color: DS.color.text
                selectionColor: DS.color.accentFill
                selectedTextColor: DS.color.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: row.modelData.label + ": " + row.modelData.value
            }
        }
    }
}
