// One paper in the desk's queue: the pet's look on a round well, the kind, the pet and its
// person ("You" for the user's own), when it was handed in, and the status mark (a warning with
// a tooltip for a waiting paper whose number another animal has). Selected and hover fills.
import QtQuick
import TarvelPet.Papers
import TarvelPet.Papers.View
import TarvelPet.Ui
import QtQuick.Controls
AbstractButton {
    id: row

    property var paper
    property bool clashes: false
    property bool selected: false
    // The paper kind's title, from the desk.
    property string kindTitle

    readonly property string mark: !row.paper ? ""
        : row.paper.status.isVerified ? "circle-check"
        : row.paper.status.isReturned ? "undo-2"
        : row.clashes ? "triangle-alert" : ""

    objectName: row.paper ? "queueRow_" + row.paper.id : "queueRow"
    implicitHeight: content.implicitHeight + 2 * DS.space.sm
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: row.paper ? row.kindTitle + ", " + row.paper.pet.name : ""
    Accessible.selected: row.selected
    Accessible.onPressAction: row.clicked()

    background: Rectangle {
        radius: DS.radius.md
        color: row.selected ? DS.color.selection : row.hovered ? DS.color.hover : "transparent"
    }

    contentItem: Item {
        Row {
            id: content
            x: DS.space.sm
            y: DS.space.sm
            width: row.width - 2 * DS.space.sm
            spacing: DS.space.md

            Rectangle {
                width: 40
                height: 40
                radius: 20
                color: DS.color.surfaceSunken
                anchors.verticalCenter: parent.verticalCenter
                StandIn {
                    anchors.fill: parent
                    anchors.margins: 4
                    look: row.paper ? row.paper.pet.look : ""
                    coat: row.paper ? row.paper.pet.coat : 0
                }
            }

            Column {
                width: content.width - 40 - 16 - 2 * content.spacing
                spacing: DS.space.xxs
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.paper ? row.kindTitle : ""
                    font: DS.font.bodyMedium
                    color: DS.color.text
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.paper ? row.paper.pet.name + " · " + (row.paper.hasOwner ? row.paper.owner : qsTr("You")) : ""
                    font: DS.font.caption
                    color: DS.color.textSecondary
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.paper ? Formats.relativeDateText(row.paper.handedIn) : ""
                    font: DS.font.footnote
                    color: DS.color.textTertiary
                    elide: Text.ElideRight
                }
            }

            Image {
                objectName: "queueMark"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                visible: row.mark !== ""
                readonly property color ink: row.mark === "circle-check" ? DS.color.accent : DS.color.warning
                sourceSize.width: 16
                sourceSize.height: 16
                source: visible ? "image://icon/" + row.mark + "?color=" + encodeURIComponent(ink.toString()) + "&size=16" : ""
                ToolTip.visible: markHover.hovered && row.mark === "triangle-alert"
                ToolTip.text: qsTr("Its number is already on another animal.")
                HoverHandler { id: markHover }
            }
        }
    }
}
