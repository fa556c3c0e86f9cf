import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
// One row of a DSMenu: its text in the body font, a check mark when checked, an arrow when it
// opens a submenu, an optional icon; the hover fill under the pointer and on the keyboard's
// current row. `destructive` colours the text as a deleting action; `trailingText`, when set,
// follows the text in the secondary colour (a state of what the row opens) and is read out with
// it. A disabled row is dimmed and cannot be chosen.
T.MenuItem {
    id: item

    // Deletes or gives something up: the text in the danger colour.
    property bool destructive: false
    // A short state after the text ("Listed for 700 paw coins"), read out with it; "" shows
    // nothing. (Not named "detail": in a delegate it would hide an outer id of that name.)
    property string trailingText: ""
    Accessible.name: item.trailingText !== "" ? item.text + ", " + item.trailingText : item.text

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    hoverEnabled: true
    padding: DS.space.xs
    leftPadding: DS.space.sm + (item.checkable ? DS.size.iconSM + DS.space.xs : 0)
    rightPadding: DS.space.sm + (item.subMenu ? DS.size.iconSM : 0)
    spacing: DS.space.sm
    icon.width: DS.size.iconSM
    icon.height: DS.size.iconSM
    opacity: item.enabled ? 1 : DS.opacity.disabled

    contentItem: Row {
        spacing: item.spacing
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: String(item.icon.source) !== ""
            source: item.icon.source
            width: item.icon.width
            height: item.icon.height
            sourceSize.width: item.icon.width
            sourceSize.height: item.icon.height
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font: DS.font.body
            color: item.destructive ? DS.color.danger : DS.color.text
        }
        Text {
            objectName: "menuItemDetail"
            // Read out with the row's name.
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            visible: item.trailingText !== ""
            text: item.trailingText
            textFormat: Text.PlainText
            font: DS.font.body
            color: DS.color.textSecondary
        }
    }

    indicator: MenuIcon {
        x: DS.space.sm
        y: (item.height - height) / 2
        name: "check"
        tint: DS.color.text
        visible: item.checked
    }

    arrow: MenuIcon {
        x: item.width - width - DS.space.xs
        y: (item.height - height) / 2
        name: "chevron-right"
        tint: DS.color.textSecondary
        visible: item.subMenu !== null
    }

    component MenuIcon: Image {
        property string name
        property color tint
        width: DS.size.iconSM
        height: DS.size.iconSM
        sourceSize.width: DS.size.iconSM
        sourceSize.height: DS.size.iconSM
        source: "image://icon/" + name + "?size=" + DS.size.iconSM + "&color=" + encodeURIComponent(tint.toString())
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: DS.size.controlMD
        radius: DS.radius.sm
        color: item.down ? DS.color.pressed
             : item.highlighted || item.hovered ? DS.color.hover : "transparent"
    }
}
