// One kitten of a born litter: its picture (or that it is being drawn, or that drawing failed,
// with "Draw Again" for the user's own), whose it is, and either its name and sex or, for the
// user's drawn kittens not home yet, a name field with "Bring Home" ("Coming…" while on its way).
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
Column {
    id: tile
    objectName: "kittenTile"
    property var kitten: null
    property var litter: null
    property alias model: tileModel
    property var litters: null
    readonly property string pictureState: tile.kitten ? LitterFigures.kittenPicture(tile.kitten) : "drawing"
    readonly property bool mine: tile.kitten ? tile.kitten.mine : false

    spacing: 8

    KittenTileModel {
        id: tileModel
        litters: tile.litters
        kitten: tile.kitten
        litter: tile.litter
    }

    DSSpriteTile {
        objectName: "kittenSquare"
        width: tile.width
        height: tile.width
        border.width: 1
        border.color: tile.mine ? DS.color.accentBorder : DS.color.separator

        RemoteImage {
            id: picture
            objectName: "kittenPicture"
            anchors.fill: parent
            anchors.margins: 8
            visible: tile.pictureState === "picture" && phase === RemoteImage.Success
            url: tile.pictureState === "picture" ? tile.kitten.url : ""
        }
        BusyIndicator {
            objectName: "kittenLoading"
            anchors.centerIn: parent
            width: 24; height: 24
            visible: tile.pictureState === "picture" && !picture.visible
            running: visible
            Accessible.name: qsTr("Loading the picture")
        }
        Column {
            objectName: "kittenFailed"
            anchors.centerIn: parent
            spacing: 8
            visible: tile.pictureState === "failed"
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 16; height: 16
                sourceSize: Qt.size(16, 16)
                source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.onImage.toString())
            }
            DSButton {
                objectName: "drawAgain"
                visible: tile.mine
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Draw Again")
                kind: DSButton.Secondary
                onClicked: tileModel.redraw()
            }
        }
        Column {
            objectName: "kittenDrawing"
            anchors.centerIn: parent
            spacing: 8
            visible: tile.pictureState === "drawing"
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24; height: 24
                running: parent.visible
                // The sentence below says it.
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Being drawn…")
                font: DS.font.footnote
                color: DS.color.onImage
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Rectangle {
            objectName: "ownerBadge"
            x: 8; y: 8
            height: 20
            width: Math.min(owner.implicitWidth + 16, parent.width - 16)
            radius: 10
            color: tile.mine ? DS.color.accentSoft : DS.color.surface
            Text {
                id: owner
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 16)
                text: tile.mine ? qsTr("Yours") : (tile.kitten ? tile.kitten.owner : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: DS.font.footnote
                color: tile.mine ? DS.color.accent : DS.color.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Naming and bringing home.
    Column {
        visible: tile.kitten !== null && LitterFigures.canBringHome(tile.kitten)
        width: tile.width
        spacing: 6
        DSFormField {
            id: nameField
            objectName: "kittenName"
            width: parent.width
            placeholderText: tile.kitten ? tile.kitten.displayName : ""
            font: DS.font.bodyMedium
            Accessible.name: qsTr("Name")
        }
        DSButton {
            objectName: "bringHome"
            text: tileModel.arriving ? qsTr("Coming…") : qsTr("Bring Home")
            kind: DSButton.Primary
            enabled: !tileModel.arriving
            onClicked: tileModel.bringHome(nameField.text)
        }
    }
    Column {
        visible: tile.kitten !== null && !LitterFigures.canBringHome(tile.kitten)
        width: tile.width
        spacing: 2
        Text {
            objectName: "kittenDisplayName"
            width: parent.width
            text: tile.kitten ? tile.kitten.displayName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DS.font.bodyMedium
            color: DS.color.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            objectName: "kittenSex"
            text: tile.kitten ? LitterFigures.kittenSex(tile.kitten) : ""
            font: DS.font.caption
            color: DS.color.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Row {
        objectName: "onYourTarvel"
        visible: tile.mine && tile.kitten.home
        spacing: 4
        Image {
            width: 16; height: 16
            sourceSize: Qt.size(16, 16)
            source: "image://icon/circle-check?size=16&color=" + encodeURIComponent(DS.color.success.toString())
        }
        Text {
            textFormat: Text.PlainText
            text: qsTr("On your Tarvel")
            font: DS.font.caption
            color: DS.color.success
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "kittenProblem"
        visible: tileModel.problem !== ""
        width: tile.width
        text: tileModel.problem
        wrapMode: Text.Wrap
        font: DS.font.caption
        color: DS.color.danger
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
