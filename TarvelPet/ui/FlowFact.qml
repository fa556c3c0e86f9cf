// A small fact block under a step of a flow: an icon beside a title over a sentence. It takes the
// width it is given and wraps its sentence onto as many lines as it needs.
import QtQuick
import TarvelPet.Ui
Row {
    id: fact
    objectName: "flowFact"

    property string symbol
    property string title
    property string detail

    spacing: DS.space.sm
    Accessible.role: Accessible.StaticText
    Accessible.name: fact.title + ". " + fact.detail

    Image {
        width: DS.size.iconSM
        height: DS.size.iconSM
        sourceSize.width: DS.size.iconSM
        sourceSize.height: DS.size.iconSM
        source: fact.symbol === "" ? "" : "image://icon/" + fact.symbol + "?color="
                                          + encodeURIComponent(DS.color.accent.toString()) + "&size=" + DS.size.iconSM
        Accessible.ignored: true
    }
    Column {
        width: Math.max(0, fact.width - DS.size.iconSM - fact.spacing)
        spacing: DS.space.xxs
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: fact.title
            font: DS.font.bodyMedium
            color: DS.color.text
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: fact.detail
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
