// One friend in the Friends page's list: avatar, name ("Somebody" without one), the number of
// shared pets and, from level 1, the friendship hearts. The whole row is one button named by the
// friend, the pets and the level its description; the selected fill wins over the hover fill. Tab
// reaches it and draws the focus ring round it.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Templates as T
T.AbstractButton {
    id: row
    objectName: "friendRow"
    property var friend: null
    property bool selected: false
    readonly property string displayName: row.friend && row.friend.name !== "" ? row.friend.name : qsTr("Somebody")
    readonly property int petCount: row.friend && row.friend.pets ? row.friend.pets.length : 0
    readonly property int bondLevel: row.friend && row.friend.bond ? row.friend.bond.level : 0

    hoverEnabled: true
    // Tab reaches it; a click selects without drawing the focus ring.
    focusPolicy: Qt.TabFocus
    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 16
    Accessible.role: Accessible.Button
    Accessible.name: row.displayName
    Accessible.description: row.bondLevel >= 1
                            ? qsTr("%n pets", "", row.petCount) + ", " + qsTr("Friendship level %1").arg(row.bondLevel)
                            : qsTr("%n pets", "", row.petCount)
    Accessible.selected: row.selected
    Accessible.onPressAction: row.clicked()

    background: Rectangle {
        objectName: "friendRowFill"
        radius: 8
        color: row.selected ? DS.color.selection : row.hovered ? DS.color.hover : "transparent"
        DSFocusRing {
            cornerRadius: 8
            shown: row.visualFocus
        }
    }
    contentItem: Row {
        id: content
        x: 8
        y: 8
        spacing: 12
        Avatar {
            name: row.displayName
            url: row.friend && row.friend.avatar ? row.friend.avatar : ""
            size: 40
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "friendName"
                width: Math.max(0, row.width - 16 - 52)
                text: row.displayName
                textFormat: Text.PlainText
                font: DS.font.bodyMedium
                color: DS.color.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    objectName: "friendPets"
                    text: qsTr("%n pets", "", row.petCount)
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    visible: row.bondLevel >= 1
                    text: "·"
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
                BondHearts {
                    visible: row.bondLevel >= 1
                    level: row.bondLevel
                    anchors.verticalCenter: parent.verticalCenter
                    // The row's description says the level.
                    Accessible.ignored: true
                }
            }
        }
    }
}
