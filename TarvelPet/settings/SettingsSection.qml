// A group of settings rows: an optional header in caption text over a card (surface, hairline
// border, medium radius) holding the rows the caller gives as children, one under the other.
import QtQuick
import TarvelPet.Settings
import TarvelPet.Ui
Column {
    id: section

    property string header
    default property alias rows: rowColumn.data

    spacing: DS.space.xs

    Text {
        textFormat: Text.PlainText
        objectName: "sectionTitle"
        visible: section.header.length > 0
        x: DS.space.md
        text: section.header
        font: DS.font.captionMedium
        color: DS.color.textSecondary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        objectName: "sectionCard"
        width: section.width
        height: rowColumn.height + 2 * DS.space.md
        radius: DS.radius.md
        color: DS.color.card
        border.width: DS.size.hairline
        border.color: DS.color.cardEdge

        Column {
            id: rowColumn
            x: DS.space.lg
            y: DS.space.md
            width: parent.width - 2 * DS.space.lg
            spacing: DS.space.lg
        }
    }
}
