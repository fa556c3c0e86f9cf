import QtQuick
import QtQuick.Templates as T
import TarvelPet.Ui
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
