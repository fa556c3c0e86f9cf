// The review detail of one paper on the Verification Desk: who and what it is, a notice when its
// number is on another animal or when it was sent back, its pages, what its person copied off it
// beside what its ID card says (copy buttons on the number and the chip), its photos, its look-up
// links, the checklist while it is in review, and the action bar with Send Back… and Verify, or
// Review It Again once decided. All of it comes from `detail` (ReviewDetailModel), made afresh
// by the desk for each paper; decisions go back to the desk through the model.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers
import TarvelPet.Papers.View
import TarvelPet.Ui
import QtQuick.Controls
Item {
    id: view
    objectName: "reviewDetail"

    property ReviewDetailModel detail
    readonly property var paper: view.detail ? view.detail.paper : undefined
    readonly property bool inReview: view.paper !== undefined && !view.paper.status.isVerified && !view.paper.status.isReturned
    // The content's width: 48 less than the detail, at most 720.
    readonly property real contentWidth: view.detail ? view.detail.contentWidth(view.width) : 0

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

    component Notice: Rectangle {
        id: notice
        property string title
        property string detail
        width: parent ? parent.width : 0
        height: noticeRow.implicitHeight + 2 * DS.space.lg
        radius: DS.radius.lg
        color: DS.color.warningSoft
        // Read out as one sentence: what is wrong, then why.
        Accessible.role: Accessible.StaticText
        Accessible.name: notice.title + ". " + notice.detail
        Row {
            id: noticeRow
            x: DS.space.lg
            y: DS.space.lg
            spacing: DS.space.md
            Icon { symbol: "triangle-alert"; ink: DS.color.warning }
            Column {
                width: notice.width - 2 * DS.space.lg - 16 - DS.space.md
                spacing: DS.space.xxs
                Text { textFormat: Text.PlainText; width: parent.width; text: notice.title; font: DS.font.bodyMedium; color: DS.color.text; wrapMode: Text.Wrap }
                Text { textFormat: Text.PlainText; width: parent.width; text: notice.detail; font: DS.font.caption; color: DS.color.textSecondary; wrapMode: Text.Wrap }
            }
        }
    }

    component Card: Rectangle {
        id: card
        property string title
        property var facts: []
        property bool copies: false
        readonly property real contentHeight: cardColumn.implicitHeight + 2 * DS.space.lg
        radius: DS.radius.xl
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
        Column {
            id: cardColumn
            x: DS.space.lg
            y: DS.space.lg
            width: card.width - 2 * DS.space.lg
            spacing: DS.space.md
            Text { textFormat: Text.PlainText; text: card.title; font: DS.font.captionMedium; color: DS.color.textSecondary }
            Column {
                width: parent.width
                spacing: DS.space.sm
                Repeater {
                    model: card.facts
                    delegate: Item {
                        id: factRow
                        required property var modelData
                        readonly property bool copyable: card.copies && view.detail.copyable(modelData.value)
                        width: parent.width
                        height: Math.max(24, value.implicitHeight)
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: factRow.modelData.label
                            font: DS.font.body
                            color: DS.color.textSecondary
                        }
                        TextEdit {
                            id: value
                            textFormat: TextEdit.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: copyButton.visible ? copyButton.left : parent.right
                            anchors.rightMargin: copyButton.visible ? DS.space.md : 0
                            width: Math.min(implicitWidth, parent.width - label.implicitWidth - DS.space.md
                                            - (copyButton.visible ? copyButton.width + DS.space.md : 0))
                            horizontalAlignment: Text.AlignRight
                            readOnly: true
                            selectByMouse: true
                            text: factRow.modelData.value
                            font: DS.font.bodyMedium
                            color: DS.color.text
                            clip: true
                            Accessible.name: factRow.modelData.label + ": " + factRow.modelData.value
                        }
                        DSButton {
                            id: copyButton
                            objectName: "copy_" + factRow.modelData.label
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            visible: factRow.copyable
                            kind: DSButton.Ghost
                            text: ""
                            width: 28
                            height: 24
                            Icon { anchors.centerIn: parent; symbol: "copy"; size: 14 }
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Copy")
                            Accessible.name: qsTr("Copy %1").arg(factRow.modelData.label)
                            onClicked: view.detail.copy(factRow.modelData.value)
                        }
                    }
                }
            }
        }
    }

    // Tab or a screen reader's SetFocus on an entry below the fold scrolls it into view.
    DSFocusScroller { flickable: scroller }

    Flickable {
        id: scroller
        objectName: "reviewDetailScroller"
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: divider.top }
        contentWidth: width
        contentHeight: content.height + DS.space.sm + DS.space.xl2
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the paper") }

        Column {
            id: content
            x: (scroller.width - width) / 2
            y: DS.space.sm
            width: view.contentWidth
            spacing: DS.space.xl2
            visible: view.paper !== undefined

            // Header
            Row {
                width: parent.width
                spacing: DS.space.md
                Rectangle {
                    width: 56
                    height: 56
                    radius: DS.radius.lg
                    color: DS.color.surfaceSunken
                    StandIn {
                        anchors.fill: parent
                        anchors.margins: 4
                        look: view.paper ? view.paper.pet.look : ""
                        coat: view.paper ? view.paper.pet.coat : 0
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 56 - statusTag.width - 3 * DS.space.md
                    spacing: DS.space.xxs
                    Text {
                        textFormat: Text.PlainText
                        objectName: "reviewKind"
                        width: parent.width
                        text: view.paper ? view.detail.kindTitle(view.paper.kind) : ""
                        font: DS.font.headline
                        color: DS.color.text
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: view.paper ? [view.paper.pet.name, view.paper.hasOwner ? view.paper.owner : qsTr("You"),
                                            Formats.relativeDateText(view.paper.handedIn)].join(" · ") : ""
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        elide: Text.ElideRight
                    }
                }
                PaperStatusTag {
                    id: statusTag
                    anchors.verticalCenter: parent.verticalCenter
                    status: view.paper ? view.paper.status : ({})
                }
            }

            Notice {
                objectName: "clashNotice"
                visible: view.detail !== null && view.detail.clash !== undefined
                title: qsTr("This number is already on another animal")
                detail: view.detail ? view.detail.clashDetail : ""
            }

            Notice {
                objectName: "sentBackNotice"
                visible: view.paper !== undefined && view.paper.status.isReturned
                title: qsTr("Sent back")
                detail: view.paper ? view.paper.status.reason : ""
            }

            Column {
                width: parent.width
                spacing: DS.space.md
                SectionHeader { width: parent.width; title: qsTr("The Paper"); symbol: "file-text" }
                PaperPages {
                    objectName: "reviewPages"
                    width: parent.width
                    paper: view.paper
                    cornerRadius: DS.radius.xl
                    spacing: DS.space.lg
                }
            }

            Column {
                width: parent.width
                spacing: DS.space.md
                SectionHeader { width: parent.width; title: qsTr("Hold It Against Its ID Card"); symbol: "contact" }
                Grid {
                    id: cards
                    objectName: "idCards"
                    readonly property bool sideBySide: view.detail ? view.detail.sideBySide(view.contentWidth) : false
                    readonly property real cardWidth: sideBySide ? (width - DS.space.lg) / 2 : width
                    readonly property real cardHeight: sideBySide ? Math.max(copied.contentHeight, idCard.contentHeight) : -1
                    width: parent.width
                    columns: sideBySide ? 2 : 1
                    spacing: DS.space.lg
                    Card {
                        id: copied
                        objectName: "copiedCard"
                        width: cards.cardWidth
                        height: cards.cardHeight < 0 ? contentHeight : cards.cardHeight
                        title: qsTr("Its person copied off the paper")
                        facts: view.detail ? view.detail.facts : []
                        copies: true
                    }
                    Card {
                        id: idCard
                        objectName: "idCard"
                        width: cards.cardWidth
                        height: cards.cardHeight < 0 ? contentHeight : cards.cardHeight
                        title: qsTr("Its ID card says")
                        facts: view.paper ? [{label: qsTr("Name"), value: view.paper.pet.name}].concat(view.paper.pet.facts) : []
                    }
                }
            }

            Column {
                width: parent.width
                spacing: DS.space.md
                SectionHeader { width: parent.width; title: qsTr("Original Photos"); symbol: "camera" }
                PhotoPair {
                    objectName: "reviewPhotos"
                    width: parent.width
                    visible: view.paper !== undefined && view.paper.pet.photos.length > 0
                    photos: view.paper ? view.paper.pet.photos : []
                    cornerRadius: DS.radius.xl
                    spacing: DS.space.lg
                }
                QuietLine {
                    width: parent.width
                    visible: view.paper !== undefined && view.paper.pet.photos.length === 0
                    text: qsTr("No photos on file.")
                }
            }

            Column {
                width: parent.width
                spacing: DS.space.md
                SectionHeader { width: parent.width; title: qsTr("Look It Up"); symbol: "search" }
                Column {
                    width: parent.width
                    spacing: DS.space.sm
                    visible: view.detail !== null && view.detail.lookups.length > 0
                    Row {
                        spacing: DS.space.md
                        Repeater {
                            model: view.detail ? view.detail.lookups : []
                            delegate: DSButton {
                                id: lookup
                                required property var modelData
                                objectName: "lookup_" + modelData.title
                                kind: DSButton.Secondary
                                text: modelData.title
                                contentItem: Row {
                                    spacing: DS.space.xs
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: lookup.text
                                        font: DS.font.bodyMedium
                                        color: lookup.labelColor
                                    }
                                    Icon {
                                        objectName: "lookupArrow"
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: "arrow-up-right"
                                        ink: lookup.labelColor
                                        size: DS.size.iconXS
                                    }
                                }
                                onClicked: view.detail.open(modelData.url)
                            }
                        }
                    }
                    QuietLine {
                        width: parent.width
                        compact: true
                        text: qsTr("Copy the number above, put it in there, and see that what comes back is this animal.")
                    }
                }
                QuietLine {
                    width: parent.width
                    visible: view.detail !== null && view.detail.lookups.length === 0
                    text: qsTr("There is no look-up for this one. It is judged by the paper itself and its ID card.")
                }
            }

            Column {
                width: parent.width
                spacing: DS.space.md
                visible: view.inReview
                SectionHeader { width: parent.width; title: qsTr("Before You Verify"); symbol: "circle-check" }
                Rectangle {
                    width: parent.width
                    height: checks.height
                    radius: DS.radius.xl
                    color: DS.color.surfaceRaised
                    border.width: DS.size.hairline
                    border.color: DS.color.border
                    Column {
                        id: checks
                        x: DS.space.lg
                        width: parent.width - 2 * DS.space.lg
                        Repeater {
                            model: view.detail ? view.detail.checklist : []
                            delegate: AbstractButton {
                                id: entry
                                required property string modelData
                                required property int index
                                // Read again whenever the ticks change (the count is read so the binding follows it).
                                readonly property bool ticked: view.detail.tickedCount >= 0 && view.detail.ticked(index)
                                objectName: "check_" + index
                                width: checks.width
                                implicitHeight: Math.max(44, checkText.implicitHeight + 2 * DS.space.sm)
                                Accessible.role: Accessible.CheckBox
                                Accessible.name: modelData
                                Accessible.checked: ticked
                                Accessible.onPressAction: view.detail.toggle(index)
                                onClicked: view.detail.toggle(index)
                                background: Rectangle {
                                    color: "transparent"
                                    Rectangle { width: parent.width; height: DS.size.hairline; color: DS.color.separator; visible: entry.index > 0 }
                                }
                                contentItem: Row {
                                    spacing: DS.space.md
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        size: 20
                                        symbol: entry.ticked ? "circle-check" : "circle"
                                        ink: entry.ticked ? DS.color.accent : DS.color.textTertiary
                                    }
                                    Text {
                                        id: checkText
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: entry.width - 20 - DS.space.md
                                        text: entry.modelData
                                        font: DS.font.body
                                        color: DS.color.text
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors.bottom: actionBar.top
        width: parent.width
        height: DS.size.hairline
        color: DS.color.border
    }

    Item {
        id: actionBar
        objectName: "reviewActions"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720 + 2 * DS.space.xl2)
        height: 64

        Row {
            anchors.fill: parent
            anchors.leftMargin: DS.space.xl2
            anchors.rightMargin: DS.space.xl2
            spacing: DS.space.md
            visible: view.inReview
            layoutDirection: Qt.LeftToRight
            Text {
                textFormat: Text.PlainText
                objectName: "reviewProgress"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - sendBack.width - verify.width - 3 * DS.space.md
                text: view.detail ? view.detail.progress : ""
                font: DS.font.caption
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
            }
            DSButton {
                id: sendBack
                objectName: "sendBack"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Secondary
                text: qsTr("Send Back…")
                onClicked: view.detail.sendBack()
            }
            DSButton {
                id: verify
                objectName: "verify"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Primary
                text: qsTr("Verify")
                enabled: view.detail !== null && view.detail.canVerify
                onClicked: view.detail.verify()
            }
        }

        Row {
            anchors.fill: parent
            anchors.leftMargin: DS.space.xl2
            anchors.rightMargin: DS.space.xl2
            spacing: DS.space.md
            visible: view.paper !== undefined && !view.inReview
            PaperStatusTag {
                anchors.verticalCenter: parent.verticalCenter
                status: view.paper ? view.paper.status : ({})
            }
            Item { width: parent.width - 2 * DS.space.md - parent.children[0].width - again.width; height: 1 }
            DSButton {
                id: again
                objectName: "reviewAgain"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Secondary
                text: qsTr("Review It Again")
                onClicked: view.detail.reviewAgain()
            }
        }
    }
}
