// A hover tooltip whose text is always drawn as plain text. The attached ToolTip shares one
// instance whose label guesses the format from the text, so a name that looks like markup would
// turn bold, grow links or fetch pictures there: every tooltip that shows a name, a title or any
// other text from outside is a DSToolTip, declared as a child of the item it describes.
import QtQuick
import TarvelPet.Ui
import QtQuick.Controls
ToolTip {
    id: tip

    contentItem: Text {
        objectName: "toolTipText"
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
