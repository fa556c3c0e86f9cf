// One choice of paper kind on the hand-in flow's first step: the kind's icon on a round badge, its
// title, what it shows and where it comes from, and a check circle. Selected, the tile takes the
// accent wash with an accent border; hovered, a stronger border. A click runs `activated`.
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
import QtQuick.Templates as T
T.AbstractButton {
    id: tile

    // The flow, for the kind's texts.
    required property PaperFlowModel flow
    // A PaperKind value.
    property int kind
    property bool selected: false

    // What the tile draws (read by tests).
    readonly property color borderColor: tile.selected ? DS.color.accentBorder
        : tile.hovered ? DS.color.borderStrong : DS.color.border

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: DS.space.lg
    checkable: false
    checked: tile.selected
    Accessible.role: Accessible.RadioButton
    Accessible.name: tile.flow.titleOf(tile.kind)
    Accessible.description: tile.flow.blurbOf(tile.kind)
    Accessible.checkable: true
    Accessible.checked: tile.selected
    Accessible.onPressAction: tile.clicked()

    component Icon: Image {
        property string symbol
        property color ink
        property int size: DS.size.iconSM
        width: size
        height: size
        sourceSize.width: size
        sourceSize.height: size
        source: "image://icon/" + symbol + "?color=" + encodeURIComponent(ink.toString()) + "&size=" + size
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: DS.radius.xl
        color: tile.selected ? DS.color.accentSoft : DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: tile.borderColor
        DSFocusRing { cornerRadius: DS.radius.xl; shown: tile.visualFocus }
    }

    contentItem: Item {
        Row {
            width: parent.width
            spacing: DS.space.md

            Rectangle {
                objectName: "kindBadge"
                width: 40
                height: 40
                radius: 20
                color: tile.selected ? DS.color.surfaceRaised : DS.color.accentSoft
                Icon {
                    anchors.centerIn: parent
                    symbol: tile.flow.iconOf(tile.kind)
                    ink: DS.color.accent
                    size: DS.size.iconMD
                }
            }
            Column {
                width: parent.width - 40 - DS.size.iconSM - 2 * DS.space.md
                spacing: DS.space.xxs
                Text {
                    textFormat: Text.PlainText
                    objectName: "kindTitle"
                    width: parent.width
                    text: tile.flow.titleOf(tile.kind)
                    font: DS.font.bodyMedium
                    color: DS.color.text
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.flow.blurbOf(tile.kind)
                    font: DS.font.caption
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.flow.sourceOf(tile.kind)
                    font: DS.font.caption
                    color: DS.color.textTertiary
                    wrapMode: Text.Wrap
                }
            }
            Icon {
                objectName: "kindCheck"
                symbol: tile.selected ? "circle-check" : "circle"
                ink: tile.selected ? DS.color.accent : DS.color.textTertiary
            }
        }
    }
}
