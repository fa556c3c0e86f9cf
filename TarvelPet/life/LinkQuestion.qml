// The question asked before a piece runs an action that needs a yes (a link, a shortcut), in the
// app's one dialog, in a small window of its own over the ledge. The question names the piece's
// label on one line, cut short when it is long; what the action leads to stands under it in full
// view, wrapping anywhere, at most eight lines: a link's host on a line of its own first, then the
// address, cut in its middle. Nothing the label or the address holds can push the host or the
// buttons away. The answer goes to `asking` (Run, or no for everything else).
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Life
import TarvelPet.Ui
Item {
    id: root
    objectName: "linkQuestion"

    required property LinkQuestion asking

    implicitWidth: DS.size.dialogWidth + 2 * DS.space.xl2
    implicitHeight: dialog.implicitHeight + 2 * DS.space.xl2

    DSDialog {
        id: dialog
        title: root.asking.question
        titleOnOneLine: true
        message: root.asking.address
        messageLines: 8
        confirmText: qsTr("Run")
        modal: false
        shown: true
        onConfirmed: root.asking.answer(true)
        onDismissed: root.asking.answer(false)
    }
}
