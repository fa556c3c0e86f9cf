// An amount of paw coins: the coin, then the amount written for the current locale (grouped as
// it groups thousands) with digits of one width, in the caller's font. Assistive technology reads
// it as one text, "1,250 paw coins", never the coin and the number apart.
import QtQuick
import TarvelPet.Ui

Row {
    id: amountRow
    objectName: "pawAmount"

    required property int amount
    required property font font
    // The coin's size.
    required property real coin
    // The amount as shown.
    readonly property string amountText: Number(amountRow.amount).toLocaleString(Qt.locale(), "f", 0)

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%n paw coins", "", amountRow.amount)

    PawCoin {
        anchors.verticalCenter: parent.verticalCenter
        size: amountRow.coin
    }

    Text {
        textFormat: Text.PlainText
        objectName: "pawAmountText"
        anchors.verticalCenter: parent.verticalCenter
        text: amountRow.amountText
        font: amountRow.font
        color: DS.color.text
        Accessible.ignored: true
    }
}
