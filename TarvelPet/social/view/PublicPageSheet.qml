// The sheet that gives one of the user's pets a public page: the explanation, the page link with
// "Copy" and "Open" once published here, the last problem, and the actions "Make Private" and
// "Make Public" / "Update Clip". The pet home opens it for a pet of the user's library:
//
//   PublicPageSheet { id: publicPage; packageId: pet.id }   ...   publicPage.open()
//
// Closing it does not stop an operation that runs; the state is the sheet's own (see
// PublicPageModel).
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
DSSheet {
    id: sheet
    objectName: "publicPageSheet"

    property alias packageId: store.packageId
    readonly property PublicPageModel model: store

    PublicPageModel { id: store }

    // As tall as what it holds (the sheet's implicit height).
    width: 544
    title: store.title
    panelName: "publicPageBackground"
    defaultButton: mainButton

    contentItem: Column {
        objectName: "publicPageColumn"
        clip: true

        SheetHeader {
            width: parent.width
            topRadius: sheet.innerRadius
            cancelKey: false
            title: store.title
            closeTitle: qsTr("Close")
            onCloseRequested: sheet.close()
        }

        Column {
            x: 24
            width: parent.width - 48
            topPadding: 24
            bottomPadding: 24
            spacing: 16

            Text {
                textFormat: Text.PlainText
                objectName: "publicPageExplanation"
                width: parent.width
                text: store.explanation
                wrapMode: Text.Wrap
                font: DS.font.body
                color: DS.color.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                objectName: "publicPageLinkBox"
                visible: store.link !== ""
                width: parent.width
                height: linkRow.implicitHeight + 24
                radius: 8
                color: DS.color.background
                border.width: DS.size.hairline
                border.color: DS.color.border

                Row {
                    id: linkRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    TextEdit {
                        textFormat: TextEdit.PlainText
                        objectName: "publicPageLink"
                        anchors.verticalCenter: parent.verticalCenter
                        width: linkRow.width - copyButton.width - openButton.width - 2 * linkRow.spacing
                        readOnly: true
                        selectByMouse: true
                        text: metrics.elidedText
                        font: DS.font.mono
                        color: DS.color.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: store.linkText
                        TextMetrics {
                            id: metrics
                            font: DS.font.mono
                            text: store.linkText
                            elide: Text.ElideMiddle
                            elideWidth: Math.max(0, linkRow.width - copyButton.width - openButton.width - 2 * linkRow.spacing)
                        }
                    }
                    DSButton {
                        id: copyButton
                        objectName: "publicPageCopy"
                        kind: DSButton.Secondary
                        text: qsTr("Copy")
                        onClicked: store.copyLink()
                    }
                    DSButton {
                        id: openButton
                        objectName: "publicPageOpen"
                        kind: DSButton.Secondary
                        text: qsTr("Open")
                        onClicked: store.openLink()
                    }
                }
            }

            Row {
                objectName: "publicPageProblem"
                visible: store.problem !== ""
                width: parent.width
                spacing: 8
                Image {
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.warning.toString())
                }
                Text {
                    width: parent.width - 24
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: store.problem
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DS.font.body
                    color: DS.color.text
                }
            }

            Item {
                width: parent.width
                height: actions.height
                ControlSize.size: ControlSize.Large
                Row {
                    id: actions
                    anchors.right: parent.right
                    spacing: 12
                    DSButton {
                        objectName: "publicPageMakePrivate"
                        visible: store.offersPrivate
                        kind: DSButton.Ghost
                        enabled: !store.working
                        text: qsTr("Make Private")
                        onClicked: store.setPublic(false)
                    }
                    DSButton {
                        id: mainButton
                        objectName: "publicPageMain"
                        kind: DSButton.Primary
                        enabled: !store.working
                        text: store.mainTitle
                        onClicked: store.setPublic(true)
                    }
                }
            }
        }
    }
}
