// One switch row of the settings page: the title in body text and, when given, a detail under it
// in caption text and the secondary colour, wrapped to its full height; the switch at the right
// edge. The row only shows `checked`; a user's flip emits `toggledTo` and the page stores it.
import QtQuick
import TarvelPet.Settings
import TarvelPet.Ui
RowLabeledContentStyle {
    id: row

    property string title
    property string detail
    property bool checked
    signal toggledTo(bool on)

    labelItems: Column {
        width: row.labelRoom
        spacing: DS.space.xxs
        Text {
            textFormat: Text.PlainText
            objectName: "switchTitle"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: row.title
            font: DS.font.body
            color: DS.color.text
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "switchDetail"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            visible: row.detail.length > 0
            text: row.detail
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }

    DSSwitch {
        objectName: row.objectName + "Switch"
        checked: row.checked
        Accessible.name: row.title
        onToggled: row.toggledTo(checked)
    }
}
