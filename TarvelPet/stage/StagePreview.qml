import QtQuick
import TarvelPet

// The live preview of the ledge on the My Tarvel page (the page gives it height 232 and the stage
// controller's model as `stage`).
StagePreviewItem {
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("A preview of your Tarvel")
}
