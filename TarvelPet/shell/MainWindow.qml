import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "TarvelPet"
    width: 960
    height: 640
    minimumWidth: 720
    minimumHeight: 480
    visible: true

    Label {
        objectName: "emptyPage"
        anchors.centerIn: parent
        text: qsTr("TarvelPet")
        font.pixelSize: 28
        opacity: 0.6
    }
}
