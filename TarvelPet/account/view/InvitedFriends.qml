pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The friends who joined with the account's code: each with their avatar, name, when they
// joined (or why they don't count yet), and the three steps Joined, Drew a pet, Bought a plan.
// A screen reader hears each step with whether it is done, which the step's icon shows.
Column {
    id: list
    objectName: "invitedFriends"

    // InvitePageModel.friends.
    property var friends: []

    spacing: DS.space.md

    SectionHeader {
        width: parent.width
        title: qsTr("Friends who joined")
        symbol: "users"
        count: list.friends.length
    }
    Text {
        textFormat: Text.PlainText
        objectName: "noFriends"
        visible: list.friends.length === 0
        width: parent.width
        text: qsTr("Nobody yet. The first friend who joins with your link shows up here.")
        wrapMode: Text.Wrap
        font: DS.font.body
        color: DS.color.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        visible: list.friends.length > 0
        width: parent.width
        implicitHeight: rows.implicitHeight
        radius: DS.radius.lg
        color: DS.color.surface
        border.width: DS.size.hairline
        border.color: DS.color.border
        Column {
            id: rows
            x: DS.space.lg
            width: parent.width - 2 * DS.space.lg
            Repeater {
                model: list.friends
                delegate: Column {
                    id: entry
                    required property var modelData
                    objectName: "friend_" + entry.modelData.id
                    width: rows.width
                    Rectangle {
                        visible: entry.modelData.divider
                        width: parent.width
                        height: DS.size.hairline
                        color: DS.color.separator
                    }
                    Item {
                        width: parent.width
                        implicitHeight: Math.max(32, who.implicitHeight) + 2 * DS.space.md
                        Avatar {
                            id: avatar
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.modelData.name
                            size: 32
                        }
                        Column {
                            id: who
                            anchors.left: avatar.right
                            anchors.leftMargin: DS.space.md
                            anchors.right: steps.left
                            anchors.rightMargin: DS.space.md
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: DS.space.xxs
                            Text {
                                width: parent.width
                                text: entry.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: DS.font.bodyMedium
                                color: DS.color.text
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "friendDetail"
                                width: parent.width
                                text: entry.modelData.detail
                                wrapMode: Text.Wrap
                                font: DS.font.caption
                                color: entry.modelData.warns ? DS.color.warning : DS.color.textTertiary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                        Row {
                            id: steps
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: DS.space.md
                            Repeater {
                                model: [
                                    { label: qsTr("Joined"), done: true, lit: entry.modelData.counts },
                                    { label: qsTr("Drew a pet"), done: entry.modelData.drew, lit: entry.modelData.counts && entry.modelData.drew },
                                    { label: qsTr("Bought a plan"), done: entry.modelData.paid, lit: entry.modelData.counts && entry.modelData.paid }
                                ]
                                delegate: Row {
                                    id: step
                                    required property var modelData
                                    readonly property color tint: step.modelData.lit ? DS.color.success : DS.color.textTertiary
                                    spacing: DS.space.xs
                                    objectName: "step"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: step.modelData.done ? qsTr("%1: done").arg(step.modelData.label)
                                                                         : qsTr("%1: not yet").arg(step.modelData.label)
                                    Image {
                                        anchors.verticalCenter: parent.verticalCenter
                                        sourceSize.width: 14
                                        sourceSize.height: 14
                                        source: "image://icon/" + (step.modelData.done ? "circle-check" : "circle")
                                                + "?size=14&color=" + encodeURIComponent(step.tint)
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: step.modelData.label
                                        font: DS.font.caption
                                        color: step.tint
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
