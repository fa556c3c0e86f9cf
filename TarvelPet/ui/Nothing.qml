// The empty state shown where a list has nothing in it: a 32 px icon in the tertiary colour, the
// title in the headline font, the detail in body text (centred line by line, wrapping within 360
// px and never cut), and up to two large buttons, the main one (Primary) then the second one
// (Secondary). A button is shown only when both its title and its action are given; an empty
// title counts as none. Centred in the width it is given, with 48 px of padding all round.
//
//   Nothing { symbol: "paw-print"; title: qsTr("No Pets Yet"); detail: qsTr("…")
//             action: qsTr("Add a Pet"); perform: () => store.add() }
import QtQuick
import TarvelPet.Ui
Item {
    id: empty

    property string symbol
    property string title
    property string detail
    property string action
    property var perform: null           // a function of no arguments, or null
    property string secondary
    property var performSecondary: null  // a function of no arguments, or null

    readonly property bool showsAction: action.length > 0 && typeof perform === "function"
    readonly property bool showsSecondary: secondary.length > 0 && typeof performSecondary === "function"

    // Calls one of the caller's actions.
    function run(handler) {
        handler()
    }
    // The detail's widest line.
    readonly property real detailMaximumWidth: 360

    readonly property real contentRoom: Math.max(0, width - 2 * DS.space.xl4)

    implicitWidth: 2 * DS.space.xl4 + Math.max(DS.size.iconLG, titleMetrics.advanceWidth,
                                               Math.min(detailMetrics.advanceWidth, detailMaximumWidth),
                                               buttons.implicitWidth)
    implicitHeight: 2 * DS.space.xl4 + stack.height

    TextMetrics {
        id: titleMetrics
        font: DS.font.headline
        text: empty.title
    }

    TextMetrics {
        id: detailMetrics
        font: DS.font.body
        text: empty.detail
    }

    Column {
        id: stack
        objectName: "nothingStack"
        anchors.centerIn: parent
        spacing: DS.space.md

        Image {
            objectName: "nothingIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: DS.size.iconLG
            height: DS.size.iconLG
            sourceSize.width: DS.size.iconLG
            sourceSize.height: DS.size.iconLG
            source: "image://icon/" + empty.symbol + "?color=" + encodeURIComponent(DS.color.textTertiary.toString())
                    + "&size=" + DS.size.iconLG
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: DS.space.sm

            Text {
                textFormat: Text.PlainText
                objectName: "nothingTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(Math.ceil(titleMetrics.advanceWidth), empty.contentRoom)
                text: empty.title
                font: DS.font.headline
                color: DS.color.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Text {
                textFormat: Text.PlainText
                objectName: "nothingDetail"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(Math.ceil(detailMetrics.advanceWidth), empty.detailMaximumWidth, empty.contentRoom)
                text: empty.detail
                font: DS.font.body
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Row {
            id: buttons
            objectName: "nothingButtons"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: DS.space.sm
            visible: empty.showsAction || empty.showsSecondary
            ControlSize.size: ControlSize.Large

            DSButton {
                objectName: "nothingAction"
                visible: empty.showsAction
                kind: DSButton.Primary
                text: empty.action
                onClicked: empty.run(empty.perform)
            }

            DSButton {
                objectName: "nothingSecondary"
                visible: empty.showsSecondary
                kind: DSButton.Secondary
                text: empty.secondary
                onClicked: empty.run(empty.performSecondary)
            }
        }
    }
}
