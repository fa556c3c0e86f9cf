pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// How the invite programme works, in five lines.
Column {
    id: rules
    objectName: "inviteRules"

    // The five sentences (InvitePageModel.ruleLines).
    property var lines: []
    readonly property var symbols: ["user-plus", "paw-print", "laptop", "gift", "calendar"]

    spacing: DS.space.md

    SectionHeader {
        width: parent.width
        title: qsTr("How it works")
        symbol: "info"
    }
    Rectangle {
        width: parent.width
        implicitHeight: stack.implicitHeight + 2 * DS.space.lg
        radius: DS.radius.lg
        color: DS.color.surface
        border.width: DS.size.hairline
        border.color: DS.color.border
        Column {
            id: stack
            x: DS.space.lg
            y: DS.space.lg
            width: parent.width - 2 * DS.space.lg
            spacing: DS.space.sm
            Repeater {
                model: rules.lines
                delegate: RuleLine {
                    required property var modelData
                    required property int index
                    width: stack.width
                    symbol: rules.symbols[index]
                    text: modelData
                }
            }
        }
    }
}
