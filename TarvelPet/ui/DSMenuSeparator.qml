import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
// A rule between groups of a DSMenu.
T.MenuSeparator {
    padding: DS.space.xs
    implicitWidth: 180
    implicitHeight: DS.size.hairline + topPadding + bottomPadding
    contentItem: Rectangle {
        implicitHeight: DS.size.hairline
        color: DS.color.separator
    }
}
