pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The top card of the Invite page: the gift, the headline towards the next reward, and, when the
// account has a code, the link (without "https://", elided in the middle) with Copy Invitation and
// Share…, then the bare code; without a link (no web address to make one with) the code alone with
// Copy Code. Copy and share report through the page model; `said` carries the
// confirmation for the page's note bar.
Rectangle {
    id: hero
    objectName: "inviteHero"

    property InvitePageModel model
    signal said(string text)

    implicitHeight: stack.implicitHeight + 2 * DS.space.xl
    radius: DS.radius.xl
    color: DS.color.accentSoft
    border.width: DS.size.hairline
    border.color: DS.color.accentBorder

    Column {
        id: stack
        x: DS.space.xl
        y: DS.space.xl
        width: hero.width - 2 * DS.space.xl
        spacing: DS.space.lg

        Row {
            width: parent.width
            spacing: DS.space.lg
            Image {
                width: 32
                height: 32
                sourceSize.width: 32
                sourceSize.height: 32
                source: "image://icon/gift?size=32&color=" + encodeURIComponent(DS.color.accent)
            }
            Column {
                width: parent.width - 32 - parent.spacing
                spacing: DS.space.xs
                Text {
                    textFormat: Text.PlainText
                    objectName: "inviteHeadline"
                    width: parent.width
                    text: hero.model ? hero.model.headline : ""
                    wrapMode: Text.Wrap
                    font: DS.font.title
                    color: DS.color.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("Send your link. A friend counts once they draw their own pet on their own computer.")
                    wrapMode: Text.Wrap
                    font: DS.font.body
                    color: DS.color.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Row {
            objectName: "inviteLinkRow"
            visible: hero.model !== null && hero.model.linkText.length > 0
            width: parent.width
            spacing: DS.space.sm
            Rectangle {
                width: parent.width - copyButton.width - shareButton.width - 2 * parent.spacing
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                radius: DS.radius.md
                color: DS.color.surface
                border.width: DS.size.hairline
                border.color: DS.color.border
                Image {
                    id: linkIcon
                    x: DS.space.md
                    anchors.verticalCenter: parent.verticalCenter
                    sourceSize.width: 14
                    sourceSize.height: 14
                    source: "image://icon/link?size=14&color=" + encodeURIComponent(DS.color.textTertiary)
                }
                TextInput {
                    objectName: "inviteLink"
                    anchors.left: linkIcon.right
                    anchors.leftMargin: DS.space.sm
                    anchors.right: parent.right
                    anchors.rightMargin: DS.space.md
                    anchors.verticalCenter: parent.verticalCenter
                    readOnly: true
                    selectByMouse: true
                    clip: true
                    // Elided in the middle while it does not have the focus.
                    text: activeFocus ? hero.model.linkText : elider.elidedText
                    font: DS.font.mono
                    color: DS.color.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: hero.model ? hero.model.linkText : ""
                    TextMetrics {
                        id: elider
                        font: DS.font.mono
                        text: hero.model ? hero.model.linkText : ""
                        elide: Text.ElideMiddle
                        elideWidth: Math.max(0, parent.width)
                    }
                }
            }
            DSButton {
                id: copyButton
                objectName: "copyInvite"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Primary
                text: hero.model && hero.model.copied ? qsTr("Copied") : qsTr("Copy Invitation")
                onClicked: hero.said(hero.model.copyInvite())
                contentItem: Row {
                    spacing: DS.space.xs
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize.width: 16
                        sourceSize.height: 16
                        source: "image://icon/" + (hero.model && hero.model.copied ? "check" : "copy")
                                + "?size=16&color=" + encodeURIComponent(copyButton.labelColor)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: copyButton.text
                        font: DS.font.bodyMedium
                        color: copyButton.labelColor
                    }
                }
            }
            DSButton {
                id: shareButton
                objectName: "shareInvite"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Secondary
                text: qsTr("Share…")
                onClicked: {
                    const at = shareButton.mapToGlobal(0, shareButton.height)
                    hero.model.shareInvite(Qt.point(Math.round(at.x), Math.round(at.y)))
                }
                contentItem: Row {
                    spacing: DS.space.xs
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize.width: 16
                        sourceSize.height: 16
                        source: "image://icon/share?size=16&color=" + encodeURIComponent(shareButton.labelColor)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: shareButton.text
                        font: DS.font.bodyMedium
                        color: shareButton.labelColor
                    }
                }
            }
        }
        // Without a link (no web address to make one with) the code is offered alone.
        Row {
            objectName: "inviteCodeRow"
            visible: hero.model !== null && hero.model.linkText.length === 0 && hero.model.code.length > 0
            width: parent.width
            spacing: DS.space.sm
            TextEdit {
                objectName: "inviteCodeAlone"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - copyCodeButton.width - parent.spacing
                text: qsTr("Friends type your code when they sign in: %1").arg(hero.model ? hero.model.code : "")
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: DS.font.body
                color: DS.color.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            DSButton {
                id: copyCodeButton
                objectName: "copyInviteCode"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Primary
                text: qsTr("Copy Code")
                onClicked: hero.said(hero.model.copyInvite())
            }
        }
        TextEdit {
            objectName: "inviteCodeLine"
            visible: hero.model !== null && hero.model.linkText.length > 0
            width: parent.width
            text: qsTr("Or they type your code when they sign in: %1").arg(hero.model ? hero.model.code : "")
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: DS.font.caption
            color: DS.color.textSecondary
            // A read-only text edit is no element of its own for screen readers.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
