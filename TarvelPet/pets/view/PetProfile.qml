// The profile sheet of one pet as others see it: its look, summary and facts, whether it is
// verified, then its parents as cards, or its original photos and papers, or a note that these
// are for its person's friends. Parents open in the same sheet one after another and Back walks
// up again; Done (or Escape) closes the sheet at any depth. The owner hands in a paper from
// here: the paper flow then replaces the profile until it closes.
//
//   PetProfile { file: somePetFile; onClosed: sheet.close() }
import QtQuick
import TarvelPet.Papers
import TarvelPet.Papers.View
import TarvelPet.Pets.View
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Layouts
Rectangle {
    id: sheet
    objectName: "petProfile"

    property alias file: profile.file
    readonly property PetProfileModel profile: profile
    readonly property var current: profile.current

    signal closed()

    implicitWidth: 720
    implicitHeight: 600
    color: DS.color.background

    PetProfileModel { id: profile }

    component Icon: Image {
        property string symbol
        property color ink: DS.color.text
        property int size: 16
        width: size
        height: size
        sourceSize.width: size
        sourceSize.height: size
        source: symbol === "" ? "" : "image://icon/" + symbol + "?color=" + encodeURIComponent(ink.toString()) + "&size=" + size
        Accessible.ignored: true
    }

    component Separator: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: DS.color.separator
    }

    component DoneButton: DSButton {
        objectName: "profileDone"
        kind: DSButton.Secondary
        text: qsTr("Done")
        onClicked: sheet.closed()
    }

    Shortcut {
        sequence: "Escape" // the Cancel key on Linux desktops
        context: Qt.WindowShortcut
        enabled: !profile.handingIn
        onActivated: sheet.closed()
    }

    // Made afresh each time a paper is handed in, so every hand-in starts at its first step.
    Component {
        id: flowComponent
        PaperFlow {
            objectName: "profilePaperFlow"
            file: profile.flowFile
            starting: profile.again
            onClosed: profile.closeFlow()
        }
    }
    Loader {
        anchors.fill: parent
        active: profile.handingIn
        sourceComponent: flowComponent
    }

    Item {
        id: profilePage
        objectName: "profilePage"
        anchors.fill: parent
        visible: !profile.handingIn

        Item {
            id: header
            width: parent.width
            height: profile.depth === 0 ? pageHeader.implicitHeight : studioBar.implicitHeight

            PageHeader {
                id: pageHeader
                objectName: "profileHeader"
                width: parent.width
                visible: profile.depth === 0
                title: sheet.current.name
                Row {
                    spacing: DS.space.md
                    SampleTag { visible: sheet.current.sample; anchors.verticalCenter: parent.verticalCenter }
                    DoneButton { visible: profile.depth === 0 }
                }
            }
            StudioBar {
                id: studioBar
                objectName: "profileTrailBar"
                width: parent.width
                visible: profile.depth > 0
                title: sheet.current.name
                onBack: profile.back()
                Row {
                    spacing: DS.space.md
                    SampleTag { visible: sheet.current.sample; anchors.verticalCenter: parent.verticalCenter }
                    DoneButton { visible: profile.depth > 0 }
                }
            }
        }

        // Tab or a screen reader's SetFocus on an entry below the fold scrolls it into view.
        DSFocusScroller { flickable: scroller }

        Flickable {
            id: scroller
            objectName: "profileScroller"
            anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
            contentWidth: width
            contentHeight: content.height + 8 + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; Accessible.name: qsTr("Scroll the profile") }

            // Each pet shown starts at the top.
            Connections {
                target: profile
                function onCurrentChanged() { scroller.contentY = 0 }
            }

            Column {
                id: content
                objectName: "profileContent"
                x: Math.max(0, (scroller.width - width) / 2)
                y: 8
                width: 672
                spacing: 24

                Row {
                    id: topRow
                    objectName: "profileTopRow"
                    width: parent.width
                    spacing: 16

                    Rectangle {
                        objectName: "profileLook"
                        width: 254
                        height: 254
                        radius: 24
                        color: DS.color.well
                        border.width: 1
                        border.color: DS.color.separator
                        StandIn {
                            anchors.fill: parent
                            anchors.margins: 24
                            look: sheet.current.look
                            coat: sheet.current.coat
                        }
                    }

                    Rectangle {
                        id: infoPanel
                        objectName: "profileInfo"
                        width: topRow.width - 254 - topRow.spacing
                        height: 254
                        radius: 24
                        color: DS.color.surface
                        border.width: 1
                        border.color: DS.color.border
                        clip: true

                        Column {
                            x: 20
                            y: 20
                            width: infoPanel.width - 40
                            spacing: 12

                            Column {
                                objectName: "profileSummary"
                                visible: profile.showsSummary
                                width: parent.width
                                spacing: 12
                                RowLayout {
                                    width: parent.width
                                    spacing: 12
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "profileSummaryText"
                                        visible: sheet.current.summary !== ""
                                        Layout.fillWidth: true
                                        text: sheet.current.summary
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        font: DS.font.bodyMedium
                                        color: DS.color.text
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                    }
                                    Item { visible: sheet.current.summary === ""; Layout.fillWidth: true; height: 1 }
                                    VerifiedTag {
                                        objectName: "profileVerified"
                                        visible: sheet.current.parents.length === 0
                                        verified: profile.verified
                                    }
                                }
                                Separator {}
                            }

                            FactRows {
                                width: parent.width
                                facts: sheet.current.facts
                                compact: false
                            }
                        }
                    }
                }

                // Parents.
                Column {
                    objectName: "profileParents"
                    visible: profile.showsParents
                    width: parent.width
                    spacing: 12
                    SectionHeader {
                        title: qsTr("Parents")
                        symbol: "heart"
                        count: sheet.current.parents.length
                    }
                    ParentCards {
                        width: parent.width
                        parents: profile.showsParents ? sheet.current.parents : []
                        profile: sheet.profile
                        onOpen: index => profile.openParent(index)
                    }
                }

                // Original photos.
                Column {
                    objectName: "profilePhotos"
                    visible: profile.showsPapers
                    width: parent.width
                    spacing: 12
                    SectionHeader {
                        title: qsTr("Original Photos")
                        symbol: "camera"
                        count: sheet.current.photos.length
                        detail: qsTr("What it was drawn from.")
                    }
                    QuietLine {
                        objectName: "profileNoPhotos"
                        visible: sheet.current.photos.length === 0
                        width: parent.width
                        text: qsTr("No photos on file.")
                    }
                    PhotoPair {
                        visible: sheet.current.photos.length > 0
                        width: parent.width
                        photos: sheet.current.photos
                        cornerRadius: 16
                        spacing: 16
                    }
                }

                // Papers.
                Column {
                    id: papersSection
                    objectName: "profilePapers"
                    visible: profile.showsPapers
                    width: parent.width
                    spacing: 12

                    RowLayout {
                        width: parent.width
                        spacing: 12
                        SectionHeader {
                            Layout.fillWidth: true
                            title: qsTr("Papers")
                            symbol: "file-text"
                            count: profile.papers.length
                        }
                        DSButton {
                            id: handInButton
                            objectName: "handInPaper"
                            visible: sheet.current.mine
                            kind: DSButton.Secondary
                            text: qsTr("Hand In a Paper")
                            contentItem: Row {
                                spacing: 4
                                Icon {
                                    symbol: "plus"
                                    size: 14
                                    ink: handInButton.labelColor
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: handInButton.text
                                    font: DS.font.bodyMedium
                                    color: handInButton.labelColor
                                }
                            }
                            onClicked: profile.handIn()
                        }
                    }

                    QuietLine {
                        objectName: "profileNoPapers"
                        visible: profile.papers.length === 0
                        width: parent.width
                        text: profile.emptyPapersText
                    }

                    Rectangle {
                        objectName: "paperList"
                        visible: profile.papers.length > 0
                        width: parent.width
                        height: paperColumn.height
                        radius: 16
                        color: DS.color.surface
                        border.width: 1
                        border.color: DS.color.border

                        Column {
                            id: paperColumn
                            x: 16
                            width: parent.width - 32
                            Repeater {
                                model: profile.papers
                                delegate: Column {
                                    id: entry
                                    required property var modelData
                                    required property int index
                                    width: paperColumn.width
                                    Separator { objectName: "paperSeparator"; visible: entry.index > 0 }
                                    PaperRow {
                                        width: entry.width
                                        profileModel: profile
                                        paper: entry.modelData
                                        expanded: profile.reading === entry.modelData.id
                                        onToggle: profile.toggle(entry.modelData.id)
                                        onAgain: profile.handInAgain(entry.modelData.kind)
                                    }
                                }
                            }
                        }
                    }
                }

                // Not for everybody.
                Rectangle {
                    objectName: "profileFriendsOnly"
                    visible: profile.showsFriendsOnly
                    width: parent.width
                    height: friendsNote.implicitHeight + 32
                    radius: 16
                    color: DS.color.surface
                    border.width: 1
                    border.color: DS.color.border
                    FriendsOnly {
                        id: friendsNote
                        x: 16
                        y: 16
                        width: parent.width - 32
                    }
                }
            }
        }
    }

    // One paper of the list: kind, issuer and when it was handed in, its status; a sent-back
    // paper's reason with "Hand It In Again"; when open, its pages and facts.
    component PaperRow: Column {
        id: row
        objectName: "paperRow"
        property PetProfileModel profileModel
        property var paper
        property bool expanded: false
        signal toggle()
        signal again()

        AbstractButton {
            id: rowButton
            objectName: "paperRowButton"
            width: row.width
            height: Math.max(56, rowLine.implicitHeight)
            Accessible.role: Accessible.Button
            Accessible.name: row.profileModel.kindTitle(row.paper.kind)
            Accessible.description: toolTipText
            readonly property string toolTipText: row.expanded ? qsTr("Hide the paper") : qsTr("Show the paper")
            DSToolTip {
                visible: rowButton.hovered
                text: rowButton.toolTipText
            }
            onClicked: row.toggle()
            background: Item {}
            contentItem: RowLayout {
                id: rowLine
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    radius: 16
                    color: DS.color.accentSoft
                    Icon { anchors.centerIn: parent; symbol: row.profileModel.kindIcon(row.paper.kind); size: 16; ink: DS.color.accent }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: row.profileModel.kindTitle(row.paper.kind)
                        font: DS.font.bodyMedium
                        color: DS.color.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.paper.issuer + " · " + Formats.relativeDateText(row.paper.handedIn)
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                Item { Layout.minimumWidth: 12; Layout.preferredWidth: 12 }
                PaperStatusTag { status: row.paper.status }
                Icon {
                    objectName: "paperChevron"
                    symbol: row.expanded ? "chevron-down" : "chevron-right"
                    size: 14
                    ink: DS.color.textTertiary
                }
            }
        }

        Item {
            objectName: "paperReturned"
            visible: row.paper.status.isReturned
            width: row.width
            height: visible ? returnedLine.implicitHeight + 12 : 0
            RowLayout {
                id: returnedLine
                x: 44
                width: parent.width - 44
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.paper.status.reason
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: DS.font.caption
                    color: DS.color.warning
                    wrapMode: Text.Wrap
                }
                DSButton {
                    objectName: "handInAgain"
                    kind: DSButton.Secondary
                    text: qsTr("Hand It In Again")
                    onClicked: row.again()
                }
            }
        }

        Item {
            objectName: "paperOpen"
            visible: row.expanded
            width: row.width
            height: visible ? openColumn.implicitHeight + 16 : 0
            Column {
                id: openColumn
                width: parent.width
                spacing: 12
                PaperPages { width: parent.width; paper: row.paper; cornerRadius: 12; spacing: 12 }
                FactRows { width: parent.width; facts: row.expanded ? row.profileModel.paperFacts(row.paper) : []; compact: true }
            }
        }
    }
}
