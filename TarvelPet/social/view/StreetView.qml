import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
// Friends' ledges as houses, reloaded every minute while the street is on screen. `open` is
// called with a house's user id when the house is clicked.
Item {
    id: street
    objectName: "streetView"

    property var open: null
    property StreetModel model: StreetModel { shown: street.PageLife.showing }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 2 * DS.space.sm
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the street") }

        Column {
            id: column
            y: DS.space.sm
            // The page grid: the column starts under the page title, at the page margin.
            x: DS.space.xl2
            width: Math.min(DS.size.contentWidth, flick.width - 2 * DS.space.xl2)
            spacing: 16

            Text {
                textFormat: Text.PlainText
                width: column.width
                text: qsTr("What your friends' pets are up to right now. Their Tarvels update every few minutes while their computers are on.")
                wrapMode: Text.Wrap
                font: DS.font.body
                color: DS.color.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Nothing {
                objectName: "streetQuiet"
                visible: street.model.houses.length === 0
                width: column.width
                height: visible ? implicitHeight : 0
                symbol: "house"
                title: qsTr("The street is quiet")
                detail: qsTr("When you have friends, their Tarvels line up here.")
            }

            Repeater {
                model: street.model.houses
                delegate: HouseRow {
                    required property var modelData
                    width: column.width
                    house: modelData
                    onClicked: {
                        if (typeof street.open === "function")
                            street.open(modelData.userId)
                    }
                }
            }
        }
    }
}
