// The first view of a sheet: the title in the headline font and, at the right end, a quiet close
// button, on the surface colour with 24 of padding all round; below it a full-width hairline
// rule. The close button and the cancel key (Escape) both emit `closeRequested`, so every sheet
// that starts with this header closes on Escape; the sheet's owner does the closing. Inside a
// DSSheet, which answers Escape for all its content, the header leaves the key to it (`cancelKey`
// false): two answers to one key would cancel each other out. A sheet whose
// footer already has its own Cancel or Done leaves `closeTitle` empty: no close button then,
// Escape still closes:
//
//   SheetHeader { title: qsTr("Edit Pet"); closeTitle: qsTr("Done"); onCloseRequested: sheet.close() }
//
// A sheet whose frame has rounded corners gives the header the same `topRadius`, so that the
// header's fill follows the frame's top corners instead of squaring them.
import QtQuick
import TarvelPet.Ui
Column {
    id: header

    property string title
    property string closeTitle
    // The radius of the sheet frame's top corners, which the fill keeps inside; 0 for square ones.
    property real topRadius: 0
    // Whether the header answers Escape itself; false inside a sheet that answers it.
    property bool cancelKey: true

    // The sheet should close: the close button was pressed or the cancel key typed.
    signal closeRequested()

    Rectangle {
        objectName: "sheetTitleRow"
        width: header.width
        implicitWidth: 2 * DS.space.xl2 + titleText.implicitWidth + DS.space.lg + DS.space.md + DS.space.lg
                       + closeButton.implicitWidth
        height: 2 * DS.space.xl2 + Math.max(titleText.implicitHeight, closeButton.height)
        color: header.topRadius > 0 ? "transparent" : DS.color.surface

        // Rounded at the top only: a rounded fill taller than the row by its radius, its lower
        // corners cut off by the row's edge.
        Item {
            visible: header.topRadius > 0
            anchors.fill: parent
            clip: true
            Rectangle {
                objectName: "sheetTitleFill"
                width: parent.width
                height: parent.height + header.topRadius
                radius: header.topRadius
                color: DS.color.surface
            }
        }

        Text {
            id: titleText
            textFormat: Text.PlainText
            objectName: "sheetTitle"
            x: DS.space.xl2
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, parent.width - 2 * DS.space.xl2 - (closeButton.visible
                                        ? 2 * DS.space.lg + DS.space.md + closeButton.width : 0)))
            text: header.title
            font: DS.font.headline
            color: DS.color.text
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        DSButton {
            id: closeButton
            objectName: "sheetClose"
            x: parent.width - DS.space.xl2 - width
            anchors.verticalCenter: parent.verticalCenter
            visible: header.closeTitle !== ""
            kind: DSButton.Ghost
            text: header.closeTitle
            onClicked: header.closeRequested()
        }

        Shortcut {
            sequence: "Escape" // the Cancel key on Linux desktops
            context: Qt.WindowShortcut
            enabled: header.cancelKey && header.visible && header.enabled
            onActivated: header.closeRequested()
        }
    }

    Rectangle {
        objectName: "sheetRule"
        width: header.width
        height: DS.size.hairline
        color: DS.color.separator
    }
}
