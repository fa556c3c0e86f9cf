// The Adoption Hall's banner at the top of the market: the ledge's wallpaper for the time of day,
// a strip of ledge, the demo cat and the first pets of the hall, and an invitation to meet them.
// The whole banner is one button. Each time it comes on screen it asks the page model for the
// hall's listings (the model asks the hall while it has none loaded); every portrait follows the
// listing at its place.
import QtQuick
import TarvelPet.Life
import TarvelPet.Market.View
import TarvelPet.Ui
import TarvelPet.World
import QtQuick.Templates as T
T.AbstractButton {
    id: hero
    objectName: "adoptionHero"
    property MarketPageModel market: null
    // The hall's listings, as the hall store publishes them; empty while there is no hall.
    property var listings: []
    readonly property int portraitCount: Math.min(hero.market ? hero.market.portraitCount(hero.width) : 0,
                                                  hero.listings.length)
    readonly property string demoCat: hero.market ? hero.market.demoCatFolder() : ""

    // Taller where the words wrap onto more lines (a narrow page), so they never leave the top.
    implicitHeight: Math.max(168, heroWords.implicitHeight + 44 + 24)
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Adoption Hall")
    Accessible.onPressAction: hero.clicked()

    Component.onCompleted: if (hero.visible && hero.market) hero.market.bannerShown()
    onVisibleChanged: if (hero.visible && hero.market) hero.market.bannerShown()

    background: Item {
        // The sky and the strip are rounded like the outline: a clip only cuts square corners.
        Wallpaper {
            objectName: "heroSky"
            anchors.fill: parent
            cornerRadius: 24
            time: World.timeOfDay
        }
        Item {
            objectName: "heroStrip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            clip: true
            Rectangle {
                y: -parent.height
                width: parent.width
                height: 2 * parent.height
                radius: 24
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: "transparent"
            border.width: 1
            border.color: hero.hovered ? DS.color.borderStrong : DS.color.separator
        }
        DSFocusRing { cornerRadius: 24; shown: hero.visualFocus }
    }

    contentItem: Item {
        Column {
            id: heroWords
            objectName: "heroWords"
            x: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 44
            width: hero.width * 0.4
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: qsTr("No cat yet? Adopt one now!")
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: "white"
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: qsTr("Real pets from other Tarvels, and kittens born on them.")
                font.pixelSize: 13
                color: "white"
                wrapMode: Text.WordWrap
            }
            Rectangle {
                objectName: "meetThem"
                width: meetRow.implicitWidth + 24
                height: 28
                radius: 14
                color: DS.color.surface
                Row {
                    id: meetRow
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Meet Them")
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: DS.color.text
                    }
                    MarketIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow-right"
                        size: 14
                        color: DS.color.text
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 12
            LiveThumb {
                objectName: "heroCat"
                visible: hero.demoCat.length > 0
                width: 80
                height: 80
                folder: hero.demoCat
                grounded: true
            }
            Repeater {
                model: hero.portraitCount
                delegate: Loader {
                    id: portraitLoader
                    required property int index
                    objectName: "heroPortrait_" + index
                    width: 80
                    height: 80
                    source: hero.market ? hero.market.view("ListingPortrait.qml") : ""
                    onLoaded: if (item.listing !== undefined)
                        item.listing = Qt.binding(() => hero.listings[portraitLoader.index] ?? null)
                }
            }
        }
    }
}
