pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The history section: one line per paw-coin movement, newest as the backend sends them, with
// what it was for, when, and the coins in or out. Loads again every time it comes on screen, and
// while it shows whenever the balance changes; until then, and after a failed load, it shows what
// the store holds.
AccountPanel {
    id: history
    objectName: "historyPanel"

    property HistoryPanelModel model: HistoryPanelModel {}
    readonly property var lines: history.model.account ? history.model.account.history : []

    PageLife.onRefresh: history.model.appeared()
    // While it shows, a change of the balance (a purchase, an adoption) brings the new lines.
    Binding {
        target: history.model
        property: "showing"
        value: history.PageLife.showing
    }

    Text {
        textFormat: Text.PlainText
        text: qsTr("History")
        font: DS.font.subheadline
        color: DS.color.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Nothing {
        objectName: "historyEmpty"
        visible: history.lines.length === 0
        width: parent.width
        symbol: "paw-print"
        title: qsTr("Nothing yet")
        detail: qsTr("Nothing yet. Paw coins you earn and spend show up here.")
    }
    Repeater {
        model: history.lines
        delegate: Item {
            id: line
            required property var modelData
            objectName: "historyLine_" + line.modelData.id
            width: history.width - 2 * DS.space.xl
            implicitHeight: Math.max(label.implicitHeight, amount.implicitHeight)
            Accessible.role: Accessible.StaticText
            Accessible.name: label.text + ", " + stamp.text + ", " + amount.text

            Text {
                id: label
                anchors.left: parent.left
                anchors.right: stamp.left
                anchors.rightMargin: DS.space.sm
                anchors.verticalCenter: parent.verticalCenter
                text: history.model.reasonLabel(line.modelData.reason)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: DS.font.body
                color: DS.color.text
            }
            Text {
                id: stamp
                textFormat: Text.PlainText
                anchors.right: amount.left
                anchors.rightMargin: DS.space.sm
                anchors.verticalCenter: parent.verticalCenter
                objectName: "historyStamp"
                text: history.model.stampText(line.modelData.createdAt)
                font: DS.font.caption
                color: DS.color.textTertiary
            }
            Text {
                id: amount
                textFormat: Text.PlainText
                objectName: "historyAmount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(40, implicitWidth)
                horizontalAlignment: Text.AlignRight
                text: history.model.amountText(line.modelData.amount)
                font: DS.font.bodyMedium
                color: line.modelData.amount >= 1 ? DS.color.success : DS.color.text
            }
        }
    }
}
