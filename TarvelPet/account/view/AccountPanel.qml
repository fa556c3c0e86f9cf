import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The card that frames the account page's panels: its children stacked 16 apart, padded 20, on
// the card surface with a 1-pixel border at radius 16, as wide as its parent, as high as its
// content. No title, no action of its own.
Rectangle {
    id: panel
    default property alias content: stack.data

    implicitHeight: stack.implicitHeight + 2 * DS.space.xl
    color: DS.color.surface
    radius: DS.radius.xl
    border.width: DS.size.hairline
    border.color: DS.color.border

    Column {
        id: stack
        x: DS.space.xl
        y: DS.space.xl
        width: panel.width - 2 * DS.space.xl
        spacing: DS.space.lg
    }
}
