pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// One reward of the ladder: the plan it gives, how many friends it needs, the progress bar, and
// either the reward's gift code to copy or where the rung stands ("Used", "2 of 3"). The plan is
// the card's heading; the copy button names what it does and says the code as its description.
Rectangle {
    id: card
    objectName: "rungCard_" + card.rung.need

    // A map of InvitePageModel.rungs.
    property var rung: ({})
    signal copyRequested(string code)

    implicitHeight: stack.implicitHeight + 2 * DS.space.lg
    radius: DS.radius.lg
    color: card.rung.reached ? Qt.rgba(DS.color.success.r, DS.color.success.g, DS.color.success.b, 0.14) : DS.color.surface
    border.width: DS.size.hairline
    border.color: DS.color.border

    Column {
        id: stack
        x: DS.space.lg
        y: DS.space.lg
        width: card.width - 2 * DS.space.lg
        spacing: DS.space.md

        Item {
            width: parent.width
            implicitHeight: title.implicitHeight
            Text {
                id: title
                textFormat: Text.PlainText
                width: parent.width - 24
                text: card.rung.title
                elide: Text.ElideRight
                font: DS.font.headline
                color: DS.color.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Image {
                visible: card.rung.reached === true
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                sourceSize.width: 16
                sourceSize.height: 16
                source: "image://icon/circle-check?size=16&color=" + encodeURIComponent(DS.color.success)
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.rung.target
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RungProgressBar {
            objectName: "rungProgress"
            width: parent.width
            height: 6
            need: card.rung.need
            have: card.rung.have
            fillColor: Qt.rgba(90 / 255, 102 / 255, 207 / 255, 1)
            trackColor: DS.color.surfaceSunken
            Accessible.role: Accessible.ProgressBar
            Accessible.name: card.rung.progressName
        }
        DSButton {
            id: giftButton
            objectName: "copyRewardCode"
            visible: card.rung.giftCode.length > 0
            kind: DSButton.Secondary
            text: card.rung.giftCode
            Accessible.name: qsTr("Copy the gift code")
            Accessible.description: card.rung.giftCode
            onClicked: card.copyRequested(card.rung.giftCode)
            contentItem: Row {
                spacing: DS.space.xs
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    sourceSize.width: 14
                    sourceSize.height: 14
                    source: "image://icon/copy?size=14&color=" + encodeURIComponent(giftButton.labelColor)
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: giftButton.text
                    font: DS.font.mono
                    color: giftButton.labelColor
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "rungStatus"
            visible: card.rung.giftCode.length === 0
            text: card.rung.status
            font: DS.font.captionMedium
            color: card.rung.reached ? DS.color.success : DS.color.textTertiary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            // Where it says what the progress bar says, the bar alone speaks.
            Accessible.ignored: text === card.rung.progressName
        }
    }
}
