// The official pets of the Adoption Hall, free once each: one row per pet, a tile with the demo
// cat walking in a loop (or the paw print) beside a card with its name, code, story, what it
// arrives with, how many adopted it, and its price with "Adopt" (or "Adopted" once it is the
// user's).
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Pets
import TarvelPet.Social.View
import TarvelPet.Ui
Column {
    id: section
    objectName: "officialAdoptions"
    property AdoptionHallModel model
    readonly property int side: HallFigures.squareSide(section.width)
    // Every official row plays the same demo pet; empty: the paw print instead.
    readonly property string demoPet: section.model ? section.model.demoPetFolder : ""
    spacing: 16

    Repeater {
        model: section.model ? section.model.officials : []
        delegate: Row {
            id: row
            required property var modelData
            objectName: "official_" + row.modelData.id
            spacing: 16
            DSSpriteTile {
                objectName: "officialTile"
                width: section.side
                height: section.side
                radius: 24
                border.width: 1
                border.color: DS.color.separator
                ClipLoopItem {
                    objectName: "officialDemoPet"
                    visible: section.demoPet !== ""
                    anchors.fill: parent
                    anchors.margins: 24
                    packageRoot: section.demoPet
                    clipName: section.demoPet !== "" ? "walk" : ""
                }
                Image {
                    objectName: "officialPawPrint"
                    visible: section.demoPet === ""
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    sourceSize: Qt.size(20, 20)
                    source: "image://icon/paw-print?size=20&color=" + encodeURIComponent(DS.color.onImage.toString())
                }
            }
            Rectangle {
                width: section.width - section.side - 16
                height: Math.max(section.side, body.implicitHeight + 40)
                radius: 24
                color: DS.color.surface
                border.width: 1
                border.color: DS.color.border
                Column {
                    id: body
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12
                    Column {
                        spacing: 2
                        Row {
                            spacing: 8
                            Text {
                                text: row.modelData.name
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                                textFormat: Text.PlainText
                                font: DS.font.title
                                color: DS.color.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Official")
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font: DS.font.footnote
                                color: DS.color.accent
                            }
                        }
                        Text {
                            text: row.modelData.code
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            textFormat: Text.PlainText
                            font.family: DS.font.mono.family
                            font.pixelSize: DS.font.caption.pixelSize
                            color: DS.color.textTertiary
                        }
                    }
                    Text {
                        visible: text !== ""
                        width: body.width
                        wrapMode: Text.Wrap
                        text: row.modelData.story
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        font: DS.font.body
                        color: DS.color.textSecondary
                    }
                    Rectangle { width: body.width; height: 1; color: DS.color.separator }
                    Text {
                        width: body.width
                        wrapMode: Text.Wrap
                        text: row.modelData.explainer
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        font: DS.font.caption
                        color: DS.color.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: row.modelData.adoptersLine
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.caption
                        color: DS.color.textTertiary
                    }
                    Text {
                        objectName: "officialAdoptNote"
                        visible: row.modelData.adoptNote !== ""
                        width: body.width
                        wrapMode: Text.Wrap
                        text: row.modelData.adoptNote
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        font: DS.font.caption
                        color: DS.color.textSecondary
                    }
                    HallProblem {
                        objectName: "officialProblem"
                        width: body.width
                        text: section.model.officialProblem
                    }
                    Item {
                        width: body.width
                        height: Math.max(price.implicitHeight, adopt.implicitHeight)
                        ControlSize.size: ControlSize.Large
                        Text {
                            id: price
                            textFormat: Text.PlainText
                            objectName: "officialPrice"
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.priceText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font: DS.font.headline
                            color: DS.color.text
                        }
                        DSButton {
                            id: adopt
                            objectName: "officialAdopt"
                            visible: !row.modelData.adopted
                            anchors.right: parent.right
                            kind: DSButton.Primary
                            // One press adopts, with no question.
                            weighty: true
                            enabled: row.modelData.buttonEnabled
                            text: row.modelData.buttonTitle
                            onClicked: section.model.adoptOfficial(row.modelData.id)
                        }
                        HallProblem {
                            objectName: "officialAdopted"
                            visible: row.modelData.adopted
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 100
                            symbol: "circle-check"
                            tint: DS.color.success
                            text: qsTr("Adopted")
                        }
                    }
                }
            }
        }
    }
}
