import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The tool door's picture: a sentence asking for a price screen, an arrow, and the little screen
// that it becomes, showing a price. Decoration only: a screen reader reads the door, not its words.
Item {
    id: example

    Accessible.ignored: true

    Row {
        anchors.fill: parent

        // The request, as a note tilted on the page.
        Item {
            objectName: "examplePrompt"
            width: 0.45 * example.width
            height: prompt.implicitHeight + 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -4
            rotation: -4
            antialiasing: true

            DSShadow {
                anchors.fill: parent
                anchors.margins: -extent
                cornerRadius: 10
                layers: StudioArt.blackShadow(0.06, 4, 3)
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: DS.color.surfaceSunken
                border.width: DS.size.hairline
                border.color: DS.color.border
                antialiasing: true
            }
            Text {
                id: prompt
                textFormat: Text.PlainText
                Accessible.ignored: true
                x: 8
                y: 8
                width: parent.width - 16
                text: qsTr("I want a screen that shows the live Bitcoin price.")
                font.family: DS.font.caption.family
                font.pixelSize: 10
                font.weight: Font.Medium
                color: DS.color.text
                opacity: 0.8
                wrapMode: Text.Wrap
            }
        }

        Item {
            width: 0.12 * example.width
            height: 22
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -3
            SketchArrow { anchors.fill: parent }
        }

        // The screen it makes, tilted the other way, its price written over the top of its face.
        Item {
            id: monitor
            objectName: "examplePriceScreen"
            readonly property real w: example.width
            width: 0.43 * example.width
            height: width * 300 / 344
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 12
            rotation: 3
            antialiasing: true

            DSShadow {
                anchors.fill: parent
                anchors.margins: -extent
                anchors.bottomMargin: monitor.height * 52 / 300 - extent
                cornerRadius: monitor.width * 26 / 344
                layers: StudioArt.blackShadow(0.12, 4, 5)
            }
            Image {
                anchors.fill: parent
                source: "qrc:/tarvel/Resources/Studio/StudioPriceMonitor.png"
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 344
                smooth: true
                mipmap: true
            }
            Column {
                objectName: "examplePrice"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 0.06 * monitor.w
                spacing: 3
                readonly property color green: Qt.rgba(0.49, 0.99, 0.6, 1)
                Text {
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "BTC / USD"
                    font.family: DS.font.mono.family
                    font.pixelSize: 6
                    font.weight: Font.Medium
                    color: parent.green
                }
                Text {
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "$68,420"
                    font.family: DS.font.mono.family
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: parent.green
                }
                Text {
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Example price")
                    font.family: DS.font.caption.family
                    font.pixelSize: 6
                    color: parent.green
                    opacity: 0.65
                }
            }
        }
    }
}
