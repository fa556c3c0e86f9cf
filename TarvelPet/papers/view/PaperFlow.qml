// The four-step page on which an owner hands in one of a pet's papers: Kind, Picture, Details,
// Hand In. Whoever shows it (a pet's profile) gives the pet's `file` and, for a sent-back paper
// handed in again, its `starting` kind, and removes the flow when it emits `closed` (Back on the
// first step, or right after handing in). Handing in puts the paper, in review, at the front of
// the shared sample store's papers; nothing is sent or written.
//
// Each step: the step titles, a back control, the title and the step's lead line over the step's
// content (a scroll area, the content C = min(W − 48, 720) wide, never below 0), then a 64-high
// bottom bar with the footnote and the step's button (Return presses it). All values come from
// `flow` (PaperFlowModel).
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
Rectangle {
    id: page
    objectName: "paperFlow"

    property alias file: work.file
    // A PaperKind value to preselect; -1 for none.
    property alias starting: work.starting
    readonly property PaperFlowModel flow: work

    signal closed()

    // The content's width and the steps' panel height.
    readonly property real contentWidth: Math.max(0, Math.min(page.width - 48, DS.size.contentWidth))
    readonly property int panelHeight: work.panelHeight(page.contentWidth)

    color: DS.color.background

    PaperFlowModel {
        id: work
        onCloseRequested: page.closed()
    }

    Keys.onReturnPressed: if (work.canContinue) work.proceed()
    Keys.onEnterPressed: if (work.canContinue) work.proceed()
    focus: true

    // A form row: its label over its control.
    component Labelled: Column {
        id: labelled
        property string label
        width: parent ? parent.width : 0
        spacing: DS.space.xs
        Text { textFormat: Text.PlainText; text: labelled.label; font: DS.font.captionMedium; color: DS.color.textSecondary }
    }

    component Card: Rectangle {
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
    }

    StudioBar {
        id: bar
        objectName: "paperFlowBar"
        width: parent.width
        title: work.title
        onBack: work.goBack()
    }

    FlowSteps {
        id: steps
        objectName: "paperFlowSteps"
        anchors.top: bar.bottom
        x: DS.space.xl2
        current: work.step
        titles: work.stepTitles
    }

    Flickable {
        id: scroller
        objectName: "paperFlowScroll"
        anchors.top: steps.bottom
        anchors.topMargin: DS.space.lg
        anchors.bottom: footer.top
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + DS.space.xl2
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: (page.width - page.contentWidth) / 2
            width: page.contentWidth
            spacing: DS.space.lg

            Text {
                textFormat: Text.PlainText
                objectName: "paperFlowLead"
                width: parent.width
                text: work.lead
                font: DS.font.body
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
            }

            Loader {
                objectName: "paperFlowStep"
                width: parent.width
                sourceComponent: [kindStep, pictureStep, detailsStep, handInStep][work.step]
            }
        }
    }

    Rectangle {
        id: footer
        objectName: "paperFlowFooter"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 64
        color: DS.color.background
        Rectangle { width: parent.width; height: DS.size.hairline; color: DS.color.separator }

        Item {
            x: (parent.width - width) / 2
            width: Math.min(parent.width, DS.size.contentWidth)
            height: parent.height
            Text {
                textFormat: Text.PlainText
                objectName: "paperFlowFootnote"
                anchors.left: parent.left
                anchors.leftMargin: DS.space.xl2
                anchors.right: action.left
                anchors.rightMargin: DS.space.lg
                anchors.verticalCenter: parent.verticalCenter
                text: work.footnote
                font: DS.font.caption
                color: DS.color.textSecondary
                elide: Text.ElideRight
            }
            DSButton {
                id: action
                objectName: "paperFlowAction"
                ControlSize.size: ControlSize.Large
                anchors.right: parent.right
                anchors.rightMargin: DS.space.xl2
                anchors.verticalCenter: parent.verticalCenter
                text: work.actionText
                enabled: work.canContinue
                onClicked: work.proceed()
            }
        }
    }

    Component {
        id: kindStep
        Grid {
            objectName: "kindGrid"
            columns: 2
            spacing: DS.space.lg
            height: page.panelHeight
            Repeater {
                model: 4
                delegate: KindTile {
                    required property int index
                    objectName: "kindTile_" + index
                    flow: work
                    kind: index
                    selected: work.kind === index
                    width: (page.contentWidth - DS.space.lg) / 2
                    height: Math.max(0, (page.panelHeight - DS.space.lg) / 2)
                    onClicked: work.selectKind(index)
                }
            }
        }
    }

    Component {
        id: pictureStep
        Column {
            spacing: DS.space.xl2
            Row {
                spacing: DS.space.lg
                PageSlot {
                    objectName: "frontSlot"
                    flow: work
                    width: (page.contentWidth - DS.space.lg) / 2
                    height: page.panelHeight
                    title: qsTr("Front")
                    detail: qsTr("The side with its name and its number. Drop it here.")
                    path: work.front
                    onPathChanged: work.front = path
                }
                PageSlot {
                    objectName: "backSlot"
                    flow: work
                    width: (page.contentWidth - DS.space.lg) / 2
                    height: page.panelHeight
                    title: qsTr("Other Side")
                    detail: qsTr("Only if something is written on it.")
                    optional: true
                    path: work.back
                    onPathChanged: work.back = path
                }
            }
            Row {
                spacing: DS.space.lg
                FlowFact {
                    width: (page.contentWidth - 2 * DS.space.lg) / 3
                    symbol: "maximize-2"
                    title: qsTr("All four corners")
                    detail: qsTr("The whole page is in the picture.")
                }
                FlowFact {
                    width: (page.contentWidth - 2 * DS.space.lg) / 3
                    symbol: "search"
                    title: qsTr("Sharp enough to read")
                    detail: qsTr("Every name and every number.")
                }
                FlowFact {
                    width: (page.contentWidth - 2 * DS.space.lg) / 3
                    symbol: "sun"
                    title: qsTr("No glare")
                    detail: qsTr("No flash on a glossy page.")
                }
            }
        }
    }

    Component {
        id: detailsStep
        Column {
            spacing: DS.space.lg
            Row {
                spacing: DS.space.lg
                PagePicture {
                    flow: work
                    path: work.front
                    width: page.panelHeight
                    height: page.panelHeight
                }
                Column {
                    id: form
                    objectName: "detailsForm"
                    width: Math.max(0, page.contentWidth - page.panelHeight - DS.space.lg)
                    spacing: DS.space.md

                    Labelled {
                        visible: work.showsPicker
                        label: qsTr("Issued by")
                        DSPicker {
                            objectName: "clubPicker"
                            width: form.width
                            model: page.flow.clubOptions
                            currentIndex: page.flow.clubIndex
                            Accessible.name: qsTr("Issued by")
                            onActivated: i => page.flow.pickClub(i)
                        }
                    }
                    Labelled {
                        visible: work.showsIssuerField
                        label: work.issuerLabel
                        DSFormField {
                            objectName: "issuerField"
                            width: form.width
                            text: work.issuer
                            placeholderText: work.issuerPrompt
                            Accessible.name: work.issuerLabel
                            onTextEdited: work.issuer = text
                        }
                    }
                    Labelled {
                        label: work.numberLabel
                        DSFormField {
                            objectName: "numberField"
                            width: form.width
                            text: work.number
                            placeholderText: qsTr("As printed")
                            Accessible.name: work.numberLabel
                            onTextEdited: work.number = text
                        }
                    }
                    Labelled {
                        visible: work.showsChip
                        label: qsTr("Microchip number")
                        DSFormField {
                            objectName: "chipField"
                            width: form.width
                            text: work.chip
                            placeholderText: qsTr("If the paper gives one")
                            Accessible.name: qsTr("Microchip number")
                            onTextEdited: work.chip = text
                        }
                    }
                    Labelled {
                        label: qsTr("Date on it")
                        PaperDatePicker {
                            objectName: "issuedPicker"
                            date: work.issued
                            latest: work.latest
                            Accessible.name: qsTr("Date on it")
                            onPicked: d => work.issued = d
                        }
                    }
                }
            }

            Card {
                objectName: "comparedCard"
                width: page.contentWidth
                height: compared.implicitHeight + 2 * DS.space.lg
                radius: DS.radius.xl
                Column {
                    id: compared
                    x: DS.space.lg
                    y: DS.space.lg
                    width: parent.width - 2 * DS.space.lg
                    spacing: DS.space.md
                    Row {
                        spacing: DS.space.xs
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: DS.size.iconSM
                            height: DS.size.iconSM
                            sourceSize.width: DS.size.iconSM
                            sourceSize.height: DS.size.iconSM
                            source: "image://icon/contact?color=" + encodeURIComponent(DS.color.textSecondary.toString()) + "&size=" + DS.size.iconSM
                            Accessible.ignored: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("It will be compared with its ID card")
                            font: DS.font.captionMedium
                            color: DS.color.textSecondary
                        }
                    }
                    Row {
                        spacing: DS.space.xl2
                        Repeater {
                            model: page.flow.comparedFacts
                            delegate: Column {
                                required property var modelData
                                spacing: DS.space.xxs
                                Text { textFormat: Text.PlainText; text: parent.modelData.label; font: DS.font.caption; color: DS.color.textSecondary }
                                Text { textFormat: Text.PlainText; text: parent.modelData.value; font: DS.font.bodyMedium; color: DS.color.text }
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: qsTr("If one of these is wrong, change its ID card first: a paper that does not match is sent back.")
                        font: DS.font.caption
                        color: DS.color.textTertiary
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Component {
        id: handInStep
        Column {
            spacing: DS.space.xl2
            Row {
                spacing: DS.space.lg
                PagePicture {
                    flow: work
                    path: work.front
                    width: page.panelHeight
                    height: page.panelHeight
                }
                Card {
                    objectName: "summaryCard"
                    width: Math.max(0, page.contentWidth - page.panelHeight - DS.space.lg)
                    height: Math.max(page.panelHeight, summary.implicitHeight + 2 * DS.space.xl)
                    radius: DS.radius.xl2
                    Column {
                        id: summary
                        x: DS.space.xl
                        y: DS.space.xl
                        width: parent.width - 2 * DS.space.xl
                        spacing: DS.space.md
                        Column {
                            spacing: DS.space.xxs
                            Text { textFormat: Text.PlainText; objectName: "summaryKind"; text: work.kindTitle; font: DS.font.headline; color: DS.color.text }
                            Text { textFormat: Text.PlainText; text: qsTr("For %1").arg(Formats.isolated(work.file.name)); font: DS.font.caption; color: DS.color.textSecondary }
                        }
                        Rectangle { width: parent.width; height: DS.size.hairline; color: DS.color.separator }
                        FactRows {
                            objectName: "summaryFacts"
                            width: parent.width
                            facts: work.summaryFacts
                        }
                    }
                }
            }
            Row {
                spacing: DS.space.lg
                FlowFact {
                    width: (page.contentWidth - DS.space.lg) / 2
                    symbol: "users"
                    title: qsTr("Who sees it")
                    detail: qsTr("Your friends see the paper as it is, nothing hidden. Everybody else sees only whether it is verified.")
                }
                FlowFact {
                    width: (page.contentWidth - DS.space.lg) / 2
                    symbol: "shield-check"
                    title: qsTr("What happens next")
                    detail: qsTr("A reviewer looks its number up and holds the paper against its ID card. You get a message either way.")
                }
            }
        }
    }
}
