import QtQuick
import TarvelPet.Stage
// The live preview of the ledge on the My Tarvel page (the page gives it height 232 and the stage
// controller's model as `stage`). It shows the real pieces through a mirror of the ledge over the
// app's stores and takes the ledge's presses, drags and menus: dragging a piece here moves it on
// the ledge too.
StagePreviewItem {
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("A preview of your Tarvel")
    Component.onCompleted: attachAppStage()
}
