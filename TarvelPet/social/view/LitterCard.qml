// One litter: the parents' portraits overlapping, their names, the status line, the answer
// buttons of a request, the kittens of a born litter in four columns, and the sentence of a
// failed "Say Yes". A request waiting for the user's answer has the accent fill.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Layouts
Rectangle {
    id: card
    objectName: "litterCard"
    property var litter: null
    property alias model: cardModel
    // The litters store; the app's shared one when left null (tests hand in theirs).
    property var litters: null
    readonly property bool requested: card.litter !== null && card.litter.status === "requested"
    readonly property bool askedByMe: card.litter !== null && card.litter.askedByMe

    implicitWidth: 480
    implicitHeight: stack.implicitHeight + 32
    radius: 12
    color: card.litter !== null && LitterFigures.awaitsAnswer(card.litter) ? DS.color.accentSoft : DS.color.surface
    border.width: 1
    border.color: DS.color.border

    LitterCardModel {
        id: cardModel
        litters: card.litters
        litter: card.litter
    }

    Column {
        id: stack
        x: 16; y: 16
        width: card.width - 32
        spacing: 12

        Row {
            width: parent.width
            spacing: 12
            Row {
                id: parents
                spacing: -12
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: card.litter ? card.litter.parents : []
                    delegate: DSSpriteTile {
                        required property var modelData
                        width: 40; height: 40
                        radius: 20
                        border.width: 2
                        border.color: DS.color.surface
                        clip: true
                        PetPortrait {
                            anchors.fill: parent
                            card: parent.modelData
                            placeholderColor: DS.color.onImage
                        }
                    }
                }
            }
            Column {
                spacing: 2
                width: parent.width - parents.width - buttons.width - 24 - 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "litterTitle"
                    width: parent.width
                    text: card.litter ? LitterFigures.title(card.litter) : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: DS.font.bodyMedium
                    color: DS.color.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "litterStatus"
                    width: parent.width
                    text: card.litter ? LitterFigures.statusLine(card.litter) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DS.font.caption
                    color: DS.color.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Row {
                id: buttons
                spacing: 8
                visible: card.requested
                width: visible ? implicitWidth : 0
                anchors.verticalCenter: parent.verticalCenter
                DSButton {
                    objectName: "takeBack"
                    visible: card.askedByMe
                    text: qsTr("Take Back")
                    kind: DSButton.Ghost
                    onClicked: cardModel.decline()
                }
                DSButton {
                    objectName: "notNow"
                    visible: !card.askedByMe
                    text: qsTr("Not Now")
                    kind: DSButton.Ghost
                    onClicked: cardModel.decline()
                }
                DSButton {
                    objectName: "sayYes"
                    visible: !card.askedByMe
                    text: cardModel.working ? qsTr("Being Born…") : qsTr("Say Yes")
                    kind: DSButton.Primary
                    enabled: !cardModel.working
                    onClicked: cardModel.sayYes()
                }
            }
        }

        GridLayout {
            objectName: "kittenGrid"
            visible: card.litter !== null && card.litter.status === "born"
            width: parent.width
            columns: 4
            columnSpacing: 12
            rowSpacing: 16
            // Tiles are kept by kitten, so a refreshed litter keeps a name being typed.
            Repeater {
                model: KeyedRowsModel { values: card.litter && card.litter.status === "born" ? card.litter.kittens : [] }
                delegate: Item {
                    id: kept
                    required property var model
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.minimumWidth: 10
                    Layout.alignment: Qt.AlignTop
                    implicitHeight: tile.implicitHeight
                    KittenTile {
                        id: tile
                        width: kept.width
                        kitten: kept.model.value
                        litter: card.litter
                        litters: card.litters
                    }
                }
            }
            // Keeps four columns with fewer kittens.
            Repeater {
                model: card.litter && card.litter.status === "born" ? Math.max(0, 4 - card.litter.kittens.length) : 0
                delegate: Item { Layout.fillWidth: true; Layout.preferredWidth: 10; Layout.minimumWidth: 10 }
            }
        }

        Row {
            objectName: "litterProblem"
            visible: cardModel.problem !== ""
            spacing: 4
            width: parent.width
            Image {
                width: 16; height: 16
                sourceSize: Qt.size(16, 16)
                source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.danger.toString())
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width - 20
                text: cardModel.problem
                wrapMode: Text.Wrap
                font: DS.font.caption
                color: DS.color.danger
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
