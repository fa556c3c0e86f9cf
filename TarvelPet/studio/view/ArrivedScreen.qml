import QtQuick
import TarvelPet.Pets
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The third make-a-pet screen ("Joined"): the new pet alive beside its identity card, a tip on
// handling pets on the ledge (until closed once), "Doesn't Look Like Them? Draw Again", and the
// way on: teaching moves, or the pet's workbench when it cannot learn any. When the pet is gone
// meanwhile, the bar and its back stay and the body is empty. The preview is made again whenever
// a redraw starts or ends or the still changes.
FlowPage {
    id: screen
    objectName: "arrivedScreen"

    // Handed in by the Studio page: the route's pet.
    property string pieceId
    property ArrivedModel store: ArrivedModel { pieceId: screen.pieceId }
    readonly property real side: FlowMetrics.sideWidth(screen.columnWidth)
    readonly property real cardWidth: screen.columnWidth - 16 - screen.side

    step: 2
    title: store.title
    lead: store.exists ? qsTr("Resting on your Tarvel, down there.") : ""
    onBack: store.back()
    // The name field while it carries the name typed on the way; else the way on.
    firstField: store.carriesName ? nameField : next

    content: [
        // Typed as it arrived: the name goes on being typed here and names the pet once, when the
        // field is left or Return is pressed (Return then goes on, as the main button does).
        Row {
            objectName: "arrivedNameRow"
            visible: screen.store.carriesName
            spacing: 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 96
                text: qsTr("Name")
                font.pixelSize: 13
                color: DS.color.text
                Accessible.ignored: true
            }
            DSFormField {
                id: nameField
                objectName: "arrivedName"
                width: Math.min(320, screen.columnWidth - 108)
                placeholderText: screen.store.namePrompt
                Accessible.name: qsTr("Name")
                onTextEdited: screen.store.carriedName = text
                onEditingFinished: screen.store.nameCarried()
                onAccepted: {
                    screen.store.nameCarried()
                    if (next.visible && next.enabled)
                        screen.store.next()
                }
                // The route's pet is handed in after the screen is made: the field takes what was
                // typed, and the keys, once the screen knows it carries the name.
                readonly property bool carrying: screen.store.carriesName
                onCarryingChanged: if (carrying) take()
                Component.onCompleted: if (carrying) take()
                function take() {
                    nameField.text = screen.store.carriedName
                    nameField.cursorPosition = nameField.text.length
                    nameField.forceActiveFocus()
                }
            }
        },
        Row {
            objectName: "arrivedRow"
            visible: screen.store.exists
            width: screen.columnWidth
            spacing: 16
            Loader {
                id: preview
                objectName: "arrivedPreview"
                width: screen.side
                height: screen.side
                // A new key, a new preview and a new life.
                property string key: screen.store.previewKey
                onKeyChanged: { active = false; active = screen.store.exists }
                active: screen.store.exists
                sourceComponent: BenchPreview { folder: screen.store.folder }
            }
            Item {
                width: screen.cardWidth
                height: screen.side
                PetIDCardItem {
                    id: idCard
                    objectName: "arrivedCard"
                    width: 428
                    height: 270
                    transformOrigin: Item.TopLeft
                    scale: screen.cardWidth / 428
                    Accessible.role: Accessible.Graphic
                    Accessible.name: accessibleName
                    Accessible.description: accessibleValue
                }
            }
        },
        Rectangle {
            objectName: "arrivedTip"
            visible: screen.store.exists && screen.store.showsTip
            width: screen.columnWidth
            height: tipRow.implicitHeight + 24
            radius: 12
            color: DS.color.card
            border.width: 1
            border.color: DS.color.separator
            Row {
                id: tipRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                Image { source: "image://icon/mouse-pointer-2?size=16&color=" + encodeURIComponent(DS.color.accent); sourceSize.width: 16; sourceSize.height: 16 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 56
                    text: qsTr("On the Tarvel: stroke it · drag it somewhere else · right-click to ask it things")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: 13
                    color: DS.color.text
                    wrapMode: Text.Wrap
                }
                AbstractButton {
                    id: tipClose
                    objectName: "arrivedTipClose"
                    width: 16
                    height: 16
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Got It")
                    Accessible.onPressAction: screen.store.closeTip()
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Got It")
                    onClicked: screen.store.closeTip()
                    contentItem: Image { source: "image://icon/x?size=16&color=" + encodeURIComponent(DS.color.textSecondary); sourceSize.width: 16; sourceSize.height: 16 }
                    background: Item {
                        DSFocusRing { cornerRadius: DS.radius.sm; shown: tipClose.visualFocus }
                    }
                }
            }
        },
        Row {
            objectName: "arrivedRedrawing"
            visible: screen.store.exists && screen.store.redrawing
            spacing: 8
            BusyIndicator { width: 16; height: 16; running: parent.visible }
            Text { textFormat: Text.PlainText; text: qsTr("Drawing its new look…"); font.pixelSize: 13; color: DS.color.text }
        },
        Text {
            textFormat: Text.PlainText
            objectName: "arrivedProblem"
            visible: screen.store.exists && screen.store.problem !== ""
            width: screen.columnWidth
            text: screen.store.problem
            font.pixelSize: 12
            color: DS.color.danger
            wrapMode: Text.Wrap
        }
    ]

    footnote: AbstractButton {
        id: redraw
        objectName: "arrivedRedraw"
        visible: screen.store.exists
        enabled: screen.store.redrawEnabled
        implicitWidth: redrawText.implicitWidth
        implicitHeight: redrawText.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: redrawText.text
        Accessible.onPressAction: screen.store.drawAgain()
        onClicked: screen.store.drawAgain()
        contentItem: Text {
            id: redrawText
            textFormat: Text.PlainText
            text: qsTr("Doesn't Look Like Them? Draw Again")
            font.pixelSize: 13
            color: DS.color.accent
            opacity: parent.enabled ? 1 : 0.4
        }
        background: Item {
            DSFocusRing { cornerRadius: DS.radius.sm; shown: redraw.visualFocus }
        }
    }

    actions: DSButton {
        id: next
        objectName: "arrivedNext"
        visible: screen.store.exists
        kind: DSButton.Primary
        text: screen.store.nextTitle
        enabled: screen.store.nextEnabled
        onClicked: screen.store.next()
    }

    // The card follows the pet's package.
    Connections {
        target: screen.store
        function onChanged() { screen.store.fillCard(idCard) }
    }
    Component.onCompleted: screen.store.fillCard(idCard)

    DSReturnKey {
        objectName: "arrivedReturn"
        enabled: next.visible && next.enabled
        onActivated: screen.store.next()
    }
}
