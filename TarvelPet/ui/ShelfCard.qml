pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Templates as T
// One piece (or material, or work) on a shelf: a picture well holding the caller's art, a state
// badge, an optional "Owned" tag, a title, a subtitle and small counters. The whole card is one
// button; callers handle `clicked`. The card is `cardWidth` wide: a CardGrid sets it to its cell
// width, a card on its own is DS.card.minWidth wide. The well keeps the card proportions
// (DS.card.artHeightFor).
//
//   ShelfCard {
//       title: "Mochi"; subtitle: "Animal"; cardState: ShelfCard.Added; owned: true
//       counts: [{ symbol: "heart", value: 1520, spoken: qsTr("1,520 likes") }]
//       Image { anchors.fill: parent; source: thumbnailUrl; fillMode: Image.PreserveAspectFit }
//   }
T.AbstractButton {
    id: card
    objectName: "shelfCard"

    // What the badge and highlight say about the piece.
    enum CardState { Add, Added, Working, Download, None }

    property string title
    property string subtitle
    property int cardState: ShelfCard.None
    // Shows the "Owned" tag in the well's top-right corner.
    property bool owned: false
    // Counters at the end of the subtitle line, in order; each
    // { symbol: icon name, value: integer, spoken: accessible label, label: optional text shown
    // instead of the number }. Two counters of one card never share a symbol.
    property var counts: []
    // The card's width; CardGrid sets it for its cards.
    property real cardWidth: DS.card.minWidth
    // The picture: children go into the well, which is cardWidth × artHeight.
    default property alias art: artFrame.data

    readonly property real artHeight: DS.card.artHeightFor(card.cardWidth)
    readonly property bool added: card.cardState === ShelfCard.Added
    // What assistive technology reads as the card's value (also its accessible description).
    readonly property string accessibleValue: card.cardState === ShelfCard.Added ? qsTr("Selected")
        : card.cardState === ShelfCard.Working ? qsTr("Working…") : ""
    // The well's border as drawn now (tests read it): follows hover over DS.motion.quick.
    readonly property color wellBorderColor: wellBorder.border.color

    width: card.cardWidth
    implicitWidth: card.cardWidth
    implicitHeight: stack.implicitHeight
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    enabled: card.cardState !== ShelfCard.Working

    DSToolTip {
        text: card.title
        visible: card.hovered && card.title !== ""
        delay: 700
    }

    Accessible.role: Accessible.Button
    Accessible.name: card.subtitle === "" ? card.title : card.title + ", " + card.subtitle
    Accessible.description: card.accessibleValue
    Accessible.selectable: card.added
    Accessible.selected: card.added
    Accessible.onPressAction: if (card.enabled) card.clicked()

    // Declared as a child and handed over by id: the button's content holds ids of its own.
    contentItem: content
    Item {
        id: content
        implicitWidth: card.cardWidth
        implicitHeight: stack.implicitHeight

        Column {
            id: stack
            width: card.cardWidth
            spacing: DS.space.sm

            // The picture well.
            Item {
                objectName: "well"
                width: card.cardWidth
                height: card.artHeight

                DSSpriteTile {
                    objectName: "wellFill"
                    anchors.fill: parent
                    lit: card.added
                }
                // The caller's art, centred in a frame of the well's size.
                Item {
                    id: artFrame
                    objectName: "art"
                    anchors.fill: parent
                    clip: true
                    Accessible.ignored: true
                }
                Rectangle {
                    id: wellBorder
                    objectName: "wellBorder"
                    anchors.fill: parent
                    radius: DS.radius.xl
                    color: "transparent"
                    border.width: DS.size.hairline
                    border.color: card.added ? DS.color.accentBorder : card.hovered ? DS.color.borderStrong : DS.color.separator
                    Behavior on border.color {
                        ColorAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
                    }
                }

                // The state badge, 8 px in from the bottom-right corner.
                Item {
                    objectName: "badge"
                    readonly property string symbol: card.cardState === ShelfCard.Add ? "plus"
                        : card.cardState === ShelfCard.Added ? "check"
                        : card.cardState === ShelfCard.Download ? "arrow-down" : ""
                    visible: card.cardState !== ShelfCard.None
                    width: DS.size.controlMD
                    height: DS.size.controlMD
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: DS.space.sm

                    RoundIcon {
                        objectName: "badgeIcon"
                        anchors.fill: parent
                        visible: parent.symbol !== ""
                        // Hidden without a symbol; a real name keeps the icon request valid.
                        icon: parent.symbol !== "" ? parent.symbol : "plus"
                        filled: card.added
                    }
                    // Working: a spinner on the plain disc.
                    Rectangle {
                        objectName: "badgeDisc"
                        anchors.fill: parent
                        visible: card.cardState === ShelfCard.Working
                        radius: width / 2
                        color: DS.color.surfaceRaised
                        border.width: DS.size.hairline
                        border.color: DS.color.border
                    }
                    // Made only while working: most cards never spin, and a grid makes many.
                    Loader {
                        objectName: "badgeSpinner"
                        anchors.centerIn: parent
                        active: card.cardState === ShelfCard.Working
                        visible: active
                        sourceComponent: BusyIndicator {
                            running: true
                            width: DS.size.iconSM
                            height: DS.size.iconSM
                            padding: 0
                            Accessible.ignored: true
                        }
                    }
                }

                // "Owned", 8 px in from the top-right corner.
                Rectangle {
                    objectName: "ownedTag"
                    visible: card.owned
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: DS.space.sm
                    width: ownedText.implicitWidth + 2 * DS.space.sm
                    height: DS.size.controlXS
                    radius: height / 2
                    color: DS.color.accentSoft
                    border.width: DS.size.hairline
                    border.color: DS.color.accentBorder
                    Text {
                        id: ownedText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: qsTr("Owned")
                        font: DS.font.footnote
                        color: DS.color.accent
                        Accessible.ignored: true
                    }
                }
            }

            // The caption.
            Column {
                x: DS.space.xxs
                width: card.cardWidth - 2 * DS.space.xxs
                spacing: DS.space.xxs

                Text {
                    textFormat: Text.PlainText
                    objectName: "title"
                    width: parent.width
                    text: card.title
                    font: DS.font.bodyMedium
                    color: DS.color.text
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Item {
                    objectName: "subtitleRow"
                    width: parent.width
                    height: Math.max(subtitleText.implicitHeight, counters.height)

                    Text {
                        id: subtitleText
                        textFormat: Text.PlainText
                        objectName: "subtitle"
                        // With counters the space between them is at least 4 px plus the row's
                        // 8 px spacing on either side; without, the subtitle has the whole line.
                        width: Math.max(0, Math.min(implicitWidth, counters.visible
                                                   ? parent.width - counters.width - 2 * DS.space.sm - DS.space.xs
                                                   : parent.width))
                        // No room left: nothing, rather than the whole text over the counters
                        // (a Text of width 0 is not elided).
                        visible: width > 0
                        text: card.subtitle
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    Row {
                        id: counters
                        objectName: "counters"
                        visible: card.counts.length > 0
                        anchors.right: parent.right
                        spacing: DS.space.sm
                        Repeater {
                            model: card.counts
                            delegate: Row {
                                id: counter
                                required property var modelData
                                objectName: "counter-" + modelData.symbol
                                readonly property string shown: modelData.label !== undefined && modelData.label !== null
                                                               ? modelData.label : CompactCount.format(modelData.value)
                                spacing: DS.space.xxs
                                Accessible.name: modelData.spoken
                                Image {
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: "image://icon/" + counter.modelData.symbol + "?size=" + DS.size.iconXS
                                            + "&color=" + encodeURIComponent(DS.color.textTertiary)
                                    sourceSize.width: DS.size.iconXS
                                    sourceSize.height: DS.size.iconXS
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "counterText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: counter.shown
                                    font: DS.font.caption
                                    color: DS.color.textTertiary
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The whole frame takes the pointer.
    background: Item {
        implicitWidth: card.cardWidth
        DSFocusRing {
            cornerRadius: DS.radius.xl
            shown: card.visualFocus
        }
    }
}
