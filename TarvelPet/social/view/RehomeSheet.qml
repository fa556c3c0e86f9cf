// The sheet that finds one of the user's pets a new home in the Adoption Hall: the form (a price
// in paw coins with − / +, what the seller gets, a note, the hall's rules) while the pet is not
// listed, else a statement of its listing with "Take It Down". The pet's page opens it:
//
//   RehomeSheet { pieceId: pet.id; say: page.say }   (it opens itself; `closed` when it goes)
//
// A request under way runs on after the sheet has closed (see RehomeSheetModel).
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Base
import TarvelPet.Social.View
import TarvelPet.Ui
DSSheet {
    id: sheet
    objectName: "rehomeSheet"

    property string pieceId
    // The opening page's `say`: a listing that went through is told there once the sheet closes.
    property var say
    property RehomeSheetModel model: RehomeSheetModel {}
    readonly property RehomeSheetModel store: sheet.model
    readonly property bool listed: sheet.store.listedPrice >= 0

    Binding {
        target: sheet.model
        property: "petId"
        value: sheet.pieceId
        when: sheet.pieceId !== ""
    }
    Connections {
        target: sheet.model
        function onListed(sentence) {
            if (typeof sheet.say === "function")
                sheet.say(Notes.make(sentence, false))
        }
        function onClose() { sheet.close() }
    }
    title: sheet.store.title
    width: 544
    height: 536
    color: DS.color.surface
    defaultButton: listButton
    // List had the keys when it was turned off to send the listing.
    property bool keysOnList: false

    // It opens itself once it is in its window.
    Component.onCompleted: { sheet.store.appeared(); Qt.callLater(sheet.open) }

    contentItem: Item {
        Keys.onReturnPressed: if (!sheet.listed && sheet.store.canList) sheet.store.list()
        Keys.onEnterPressed: if (!sheet.listed && sheet.store.canList) sheet.store.list()

        SheetHeader {
            id: header
            width: parent.width
            topRadius: sheet.innerRadius
            cancelKey: false
            title: sheet.store.title
            closeTitle: qsTr("Close")
            onCloseRequested: sheet.close()
        }

        Column {
            id: content
            x: 24
            y: header.height + 24
            width: parent.width - 48
            spacing: 20

            // ---- listed ----
            HallProblem {
                objectName: "rehomeListed"
                visible: sheet.listed
                width: content.width
                symbol: "tag"
                tint: DS.color.text
                text: sheet.store.listedLine
            }
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: sheet.listed
                width: content.width
                wrapMode: Text.Wrap
                text: qsTr("It stays on your Tarvel until somebody adopts it. You can take it down any time.")
                font: DS.font.caption
                color: DS.color.textSecondary
            }

            // ---- the form ----
            Column {
                visible: !sheet.listed
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    text: qsTr("What it asks")
                    font: DS.font.subheadline
                    color: DS.color.text
                }
                Row {
                    spacing: 12
                    PawCoin {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 20
                    }
                    DSFormField {
                        id: priceField
                        objectName: "rehomePrice"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 140
                        text: sheet.store.priceText
                        font.family: DS.font.headline.family
                        font.pixelSize: DS.font.headline.pixelSize
                        font.weight: DS.font.headline.weight
                        Accessible.name: qsTr("Price in paw coins")
                        onTextEdited: sheet.store.priceText = text
                        // The stepper's keys: Up and Down step the price, as in a spin box.
                        Keys.onUpPressed: if (sheet.store.canStepUp) sheet.store.stepUp()
                        Keys.onDownPressed: if (sheet.store.canStepDown) sheet.store.stepDown()
                    }
                    // The stepper is the price field's, as a spin box's arrows are: the pointer and a
                    // screen reader press its buttons, the keys step in the field. They are no Tab
                    // stops, so Tab goes from the price to the note, and a Space typed for the note
                    // never lands on "Ask less".
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        DSButton {
                            objectName: "rehomeLess"
                            kind: DSButton.Secondary
                            focusPolicy: Qt.NoFocus
                            text: "−"
                            Accessible.name: qsTr("Ask less")
                            enabled: sheet.store.canStepDown
                            onClicked: sheet.store.stepDown()
                        }
                        DSButton {
                            objectName: "rehomeMore"
                            kind: DSButton.Secondary
                            focusPolicy: Qt.NoFocus
                            text: "+"
                            Accessible.name: qsTr("Ask more")
                            enabled: sheet.store.canStepUp
                            onClicked: sheet.store.stepUp()
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "rehomePayout"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: sheet.store.payoutLine
                        font: DS.font.caption
                        color: DS.color.textSecondary
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: qsTr("100 paw coins are worth a dollar. Between %1 and %2.").arg(100).arg(50000)
                    font: DS.font.caption
                    color: DS.color.textTertiary
                }
            }
            Column {
                visible: !sheet.listed
                width: content.width
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    // The field below is named so.
                    Accessible.ignored: true
                    text: qsTr("A word about it")
                    font: DS.font.subheadline
                    color: DS.color.text
                }
                DSFormField {
                    objectName: "rehomeNote"
                    width: content.width
                    placeholderText: qsTr("Loves the window, purrs a lot…")
                    text: sheet.store.note
                    Accessible.name: qsTr("A word about it")
                    onTextEdited: sheet.store.note = text
                }
            }
            Rectangle {
                visible: !sheet.listed
                width: content.width
                height: rules.implicitHeight + 32
                radius: 12
                color: DS.color.surface
                border.width: 1
                border.color: DS.color.border
                Column {
                    id: rules
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    Repeater {
                        model: [
                            { symbol: "sparkles", text: qsTr("Whoever adopts it gets all of it: its look, the moves it knows, its card and its story.") },
                            { symbol: "house", text: qsTr("Once adopted, it leaves your Tarvel for good. There is only ever one %1.").arg(Formats.isolated(sheet.store.petName)) },
                            { symbol: "coins", text: qsTr("The paw coins go to your account. They buy plans and pets; they can't be cashed out.") }
                        ]
                        delegate: HallProblem {
                            required property var modelData
                            width: rules.width
                            symbol: modelData.symbol
                            tint: DS.color.textSecondary
                            text: modelData.text
                        }
                    }
                }
            }

            HallProblem {
                objectName: "rehomeProblem"
                width: content.width
                text: sheet.store.problem
            }
        }

        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            spacing: 12
            ControlSize.size: ControlSize.Large
            DSButton {
                objectName: "rehomeCancel"
                kind: DSButton.Ghost
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            DSButton {
                id: listButton
                objectName: "rehomeList"
                visible: !sheet.listed
                kind: DSButton.Primary
                enabled: sheet.store.canList
                text: sheet.store.working ? qsTr("Listing…") : qsTr("List in the Adoption Hall")
                onClicked: sheet.store.list()
                // Turned off while the listing is sent, it loses the keys (to the sheet's close
                // button, whose next Space would close the sheet); a refusal gives them back here,
                // unless the person is typing in a field meanwhile.
                onActiveFocusChanged: if (activeFocus || enabled) sheet.keysOnList = activeFocus
                onEnabledChanged: {
                    if (!enabled || !sheet.keysOnList)
                        return
                    sheet.keysOnList = false
                    const focused = Window.activeFocusItem
                    const typing = focused && (focused instanceof TextInput || focused instanceof TextEdit)
                    if (visible && !typing) {
                        forceActiveFocus(Qt.TabFocusReason)
                        // Turned on again it may have taken the keys back by itself, without a ring.
                        focusReason = Qt.TabFocusReason
                    }
                }
            }
            DSButton {
                objectName: "rehomeTakeDown"
                visible: sheet.listed
                kind: DSButton.Secondary
                text: qsTr("Take It Down")
                onClicked: sheet.store.takeDown()
            }
        }
    }
}
