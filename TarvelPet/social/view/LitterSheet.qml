// The sheet in which the user asks a friend for a litter between one of the user's pets and the
// friend's pet: the two parents side by side (the user's live, swappable between the pets of the
// same kind), the odds, three facts and the request. 720 × 664. Return asks, Escape closes. In the
// app's sheet it takes the sheet's inner radius, so that its fill follows the rounded frame.
import QtQuick
import TarvelPet.Life
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
Rectangle {
    id: sheet
    objectName: "litterSheet"
    property var friendValue: null
    property var theirs: null
    property alias model: sheetModel
    // The stores; the app's shared ones when left null (tests hand in theirs).
    property var litters: null
    property var shelf: null
    property var backup: null
    // The sheet's title, which also names the dialog it opens in.
    readonly property string title: qsTr("A Litter With %1").arg(Formats.isolated(sheetModel.friendName))
    signal closeRequested()

    // Its own size, which the popup it opens in takes from it.
    implicitWidth: 720
    implicitHeight: 664
    color: DS.color.surface
    focus: true
    Keys.onReturnPressed: if (sheetModel.canAsk && !sheetModel.asked) sheetModel.ask()
    Keys.onEnterPressed: if (sheetModel.canAsk && !sheetModel.asked) sheetModel.ask()
    Keys.onEscapePressed: sheet.closeRequested()

    LitterSheetModel {
        id: sheetModel
        litters: sheet.litters
        shelf: sheet.shelf
        backup: sheet.backup
        friendValue: sheet.friendValue
        theirs: sheet.theirs
    }
    Component.onCompleted: sheetModel.show()

    component ParentWell: Rectangle {
        id: well
        property string caption
        property string name
        default property alias art: artHolder.data
        property alias swap: swapHolder.data
        radius: 24
        color: DS.color.well
        border.width: 1
        border.color: DS.color.separator
        Item { id: artHolder; anchors.fill: parent; anchors.margins: 24 }
        Text {
            x: 12; y: 12
            text: well.caption
            textFormat: Text.PlainText
            font: DS.font.captionMedium
            color: DS.color.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            id: swapHolder
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: childrenRect.width
            height: childrenRect.height
        }
        Rectangle {
            objectName: "wellName"
            visible: well.name !== ""
            x: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: nameText.implicitWidth + 16
            height: nameText.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(DS.color.surface.r, DS.color.surface.g, DS.color.surface.b, 0.72)
            Text {
                id: nameText
                anchors.centerIn: parent
                text: well.name
                textFormat: Text.PlainText
                font: DS.font.bodyMedium
                color: DS.color.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Column {
        anchors.fill: parent
        SheetHeader {
            width: parent.width
            topRadius: sheet.radius
            // Escape is the sheet's own (below), or the frame's that holds it.
            cancelKey: false
            title: sheet.title
            // The footer's Cancel (Done once asked) closes it: no second close button up here.
            onCloseRequested: sheet.closeRequested()
        }
        ScrollView {
            id: scroll
            width: parent.width
            height: parent.height - y - footer.height - 1
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            // Screen readers name the scroll bar by what it scrolls.
            Binding {
                target: scroll.ScrollBar.vertical
                property: "Accessible.name"
                value: qsTr("Scroll the sheet")
            }
            Column {
                x: 24
                width: scroll.availableWidth - 48
                topPadding: 24
                bottomPadding: 24
                spacing: 20
                Row {
                    objectName: "askedLabel"
                    visible: sheetModel.asked
                    spacing: 6
                    Image {
                        width: 16; height: 16
                        sourceSize: Qt.size(16, 16)
                        source: "image://icon/circle-check?size=16&color=" + encodeURIComponent(DS.color.success.toString())
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: scroll.availableWidth - 48 - 22
                        text: qsTr("Asked. When %1 says yes, the kittens are born and drawn, and they appear under Litters.").arg(Formats.isolated(sheetModel.friendName))
                        wrapMode: Text.Wrap
                        font: DS.font.body
                        color: DS.color.success
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Row {
                    id: parentsRow
                    width: parent.width
                    height: 225
                    spacing: 16
                    ParentWell {
                        objectName: "yourWell"
                        width: (parentsRow.width - 20 - 32) / 2
                        height: parentsRow.height
                        caption: qsTr("Yours")
                        name: sheetModel.chosenName
                        LiveThumb {
                            objectName: "yourThumb"
                            anchors.fill: parent
                            visible: sheetModel.chosenId !== ""
                            grounded: true
                            folder: sheetModel.chosenFolder
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "noCandidate"
                            anchors.fill: parent
                            visible: sheetModel.chosenId === ""
                            text: sheetModel.noneText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font: DS.font.caption
                            color: DS.color.textSecondary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        swap: [
                            Loader {
                                active: sheetModel.candidates.length >= 2
                                sourceComponent: swapButton
                            }
                        ]
                    }
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20; height: 20
                        sourceSize: Qt.size(20, 20)
                        source: "image://icon/heart?size=20&color=" + encodeURIComponent(DS.color.accent.toString())
                    }
                    ParentWell {
                        objectName: "theirWell"
                        width: (parentsRow.width - 20 - 32) / 2
                        height: parentsRow.height
                        caption: qsTr("%1's").arg(Formats.isolated(sheetModel.friendName))
                        name: sheet.theirs ? sheet.theirs.name : ""
                        PetPortrait { anchors.fill: parent; card: sheet.theirs }
                    }
                }
                LitterOdds {
                    visible: sheetModel.rules !== undefined
                    width: parent.width
                    rules: sheetModel.rules !== undefined ? sheetModel.rules : null
                }
                Row {
                    id: facts
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: [
                            { symbol: "users", title: qsTr("Shared out"),
                              detail: qsTr("The kittens are dealt in turn between you two, starting with one of you at random.") },
                            { symbol: "sparkles", title: qsTr("Named from their parents"),
                              detail: qsTr("Each gets a name in English and Chinese from both parents' names. Rename any of yours.") },
                            { symbol: "clock", title: qsTr("A rest between"),
                              detail: LitterFigures.restDetail(sheetModel.rules) }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            width: (facts.width - 24) / 3
                            height: Math.max(fact.implicitHeight + 24, 96)
                            radius: 12
                            color: DS.color.surface
                            border.width: 1
                            border.color: DS.color.border
                            FlowFact {
                                id: fact
                                x: 12; y: 12
                                width: parent.width - 24
                                symbol: parent.modelData.symbol
                                title: parent.modelData.title
                                detail: parent.modelData.detail
                            }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("Kittens arrive with their look; their moves are learned like any pet's. Each kitten is one of a kind: keep it, or find it a home in the Adoption Hall.")
                    wrapMode: Text.Wrap
                    font: DS.font.caption
                    color: DS.color.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Row {
                    objectName: "sheetProblem"
                    visible: sheetModel.problem !== ""
                    spacing: 6
                    Image {
                        width: 16; height: 16
                        sourceSize: Qt.size(16, 16)
                        source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.danger.toString())
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: scroll.availableWidth - 48 - 22
                        text: sheetModel.problem
                        wrapMode: Text.Wrap
                        font: DS.font.caption
                        color: DS.color.danger
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: DS.color.separator }
        Row {
            id: footer
            layoutDirection: Qt.RightToLeft
            width: parent.width
            padding: 16
            spacing: 12
            DSButton {
                objectName: "askButton"
                visible: !sheetModel.asked
                text: sheetModel.working ? qsTr("Asking…") : qsTr("Ask %1").arg(Formats.isolated(sheetModel.friendName))
                kind: DSButton.Primary
                enabled: sheetModel.canAsk
                onClicked: sheetModel.ask()
            }
            DSButton {
                objectName: "dismissButton"
                text: sheetModel.asked ? qsTr("Done") : qsTr("Cancel")
                kind: DSButton.Ghost
                onClicked: sheet.closeRequested()
            }
        }
    }

    Component {
        id: swapButton
        AbstractButton {
            id: swap
            objectName: "swapMenuButton"
            implicitWidth: swapDisc.implicitWidth
            implicitHeight: swapDisc.implicitHeight
            hoverEnabled: true
            contentItem: RoundIcon { id: swapDisc; icon: "arrow-left-right" }
            background: null
            ToolTip.visible: swap.hovered
            ToolTip.text: qsTr("Pick another of yours")
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: qsTr("Pick another of yours")
            Accessible.onPressAction: swapMenu.openUnder(swap)
            onClicked: swapMenu.openUnder(swap)
            DSMenu {
                id: swapMenu
                objectName: "swapMenu"
                Instantiator {
                    model: sheetModel.candidates
                    delegate: DSMenuItem {
                        required property var modelData
                        text: modelData.name
                        onTriggered: sheetModel.choose(modelData.id)
                    }
                    onObjectAdded: (index, object) => swapMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => swapMenu.removeItem(object)
                }
            }
        }
    }
}
