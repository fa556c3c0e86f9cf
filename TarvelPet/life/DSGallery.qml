// Every shared control and view of the design system on one page, in each kind and the states
// that can be shown at rest: buttons, fields, switches, sliders, pickers, the segmented control,
// notes, headers, the empty state, settings rows, layouts, cards, thumbnails, avatars. A
// developer's view and what the gallery test captures in light and dark. The piece pictures come
// from `pieceFolder` and the own piece card from `ownPieceId` (both empty: those stay empty).
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Base
import TarvelPet.Life
import TarvelPet.Ui
Rectangle {
    id: gallery
    objectName: "gallery"
    color: DS.color.background
    implicitWidth: DS.size.contentWidth
    implicitHeight: content.implicitHeight + 2 * DS.space.xl
    width: implicitWidth
    height: implicitHeight

    // A package folder for the thumbnails and card art.
    property string pieceFolder
    // The id of one of the user's own pieces on the Shelf of the own piece card.
    property string ownPieceId

    component Caption: Text {
        textFormat: Text.PlainText
        font: DS.font.captionMedium
        color: DS.color.textTertiary
    }

    Column {
        id: content
        x: DS.space.xl
        y: DS.space.xl
        width: gallery.width - 2 * DS.space.xl
        spacing: DS.space.lg

        Caption { text: "Buttons: at rest, disabled, pill" }
        Repeater {
            model: [
                { kind: DSButton.Primary, name: "primary", title: "Save" },
                { kind: DSButton.Secondary, name: "secondary", title: "Cancel" },
                { kind: DSButton.Ghost, name: "ghost", title: "Close" },
                { kind: DSButton.Destructive, name: "destructive", title: "Delete…" }
            ]
            delegate: Row {
                id: kindRow
                required property var modelData
                spacing: DS.space.md
                DSButton { objectName: kindRow.modelData.name; kind: kindRow.modelData.kind; text: kindRow.modelData.title }
                DSButton { objectName: kindRow.modelData.name + "Disabled"; kind: kindRow.modelData.kind; text: kindRow.modelData.title; enabled: false }
                DSButton { objectName: kindRow.modelData.name + "Pill"; kind: kindRow.modelData.kind; text: kindRow.modelData.title; pill: true }
            }
        }

        Caption { text: "Control sizes: mini, small, regular, large, extra large" }
        Row {
            spacing: DS.space.md
            Repeater {
                model: [ControlSize.Mini, ControlSize.Small, ControlSize.Regular, ControlSize.Large, ControlSize.ExtraLarge]
                delegate: Item {
                    id: sized
                    required property int modelData
                    required property int index
                    ControlSize.size: modelData
                    width: sizedButton.width
                    height: DS.size.controlXL
                    DSButton {
                        id: sizedButton
                        objectName: "sized" + sized.index
                        anchors.verticalCenter: parent.verticalCenter
                        pill: true
                        text: "Start"
                    }
                }
            }
        }

        Caption { text: "Form fields: empty, filled, disabled, extra large" }
        Row {
            spacing: DS.space.md
            DSFormField { objectName: "fieldEmpty"; placeholderText: "Name" }
            DSFormField { objectName: "fieldFilled"; text: "Whiskers" }
        }
        Row {
            spacing: DS.space.md
            DSFormField { objectName: "fieldDisabled"; text: "Read only"; enabled: false }
            Item {
                ControlSize.size: ControlSize.ExtraLarge
                width: bigField.width
                height: bigField.height
                DSFormField { id: bigField; objectName: "fieldLarge"; placeholderText: "Email address" }
            }
        }

        Caption { text: "Segmented: a selection, and a selection among none of the tabs" }
        Segmented {
            objectName: "segmented"
            tabs: ["pets", "things", "scenes"]
            selection: "things"
            title: tab => tab.charAt(0).toUpperCase() + tab.slice(1)
            onActivated: tab => selection = tab
        }
        Segmented {
            objectName: "segmentedUnknown"
            tabs: ["pets", "things", "scenes"]
            selection: "weather"
            title: tab => tab.charAt(0).toUpperCase() + tab.slice(1)
        }

        Caption { text: "Notes: a confirmation, a problem, a long sentence" }
        NoteBar { objectName: "noteDone"; maximumWidth: content.width; note: Notes.make("The piece is on the Tarvel.", false) }
        NoteBar { objectName: "noteProblem"; maximumWidth: content.width; note: Notes.make("That picture could not be read.", true) }
        NoteBar {
            objectName: "noteLong"
            maximumWidth: content.width / 2
            note: Notes.make("The backup could not be written because the folder is read-only; free some space or choose another folder and try again.", true)
        }
            Caption { text: "Switches, sliders and pickers: off, on, disabled" }
        Row {
            spacing: DS.space.xl
            DSSwitch { objectName: "switchOff"; anchors.verticalCenter: parent.verticalCenter }
            DSSwitch { objectName: "switchOn"; checked: true; anchors.verticalCenter: parent.verticalCenter }
            DSSwitch { objectName: "switchDisabled"; checked: true; enabled: false; anchors.verticalCenter: parent.verticalCenter }
            DSSwitch { objectName: "switchLabelled"; text: "Sounds"; checked: true; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            spacing: DS.space.xl
            DSSlider { objectName: "slider"; width: 200; value: 0.3; anchors.verticalCenter: parent.verticalCenter }
            DSSlider { objectName: "sliderDisabled"; width: 120; value: 0.7; enabled: false; anchors.verticalCenter: parent.verticalCenter }
            DSPicker { objectName: "picker"; model: ["Morning", "Day", "Night"]; currentIndex: 1 }
            DSPicker { objectName: "pickerDisabled"; model: ["Rain", "Snow"]; currentIndex: 0; enabled: false }
        }

        Caption { text: "Settings rows and round icons" }
        Rectangle {
            width: 360
            height: settingsRows.height + 2 * DS.space.md
            radius: DS.radius.md
            color: DS.color.surface
            border.width: DS.size.hairline
            border.color: DS.color.separator
            Column {
                id: settingsRows
                x: DS.space.md
                y: DS.space.md
                width: parent.width - 2 * DS.space.md
                spacing: DS.space.md
                RowLabeledContentStyle {
                    objectName: "settingsRow"
                    width: parent.width
                    label: "Start at login"
                    DSSwitch { checked: true }
                }
                RowLabeledContentStyle {
                    width: parent.width
                    label: "Daylight"
                    DSPicker { model: ["Automatic", "Morning", "Night"]; currentIndex: 0 }
                }
            }
        }
        Row {
            spacing: DS.space.md
            RoundIcon { objectName: "roundPlus"; icon: "plus" }
            RoundIcon { objectName: "roundCheck"; icon: "check"; filled: true }
            RoundIcon { objectName: "roundDown"; icon: "arrow-down" }
            RoundIcon { objectName: "roundPencil"; icon: "pencil" }
        }

        Caption { text: "Headers, the search field and the empty state" }
        PageHeader { objectName: "pageHeader"; width: content.width; title: "My Tarvel" }
        SheetHeader { objectName: "sheetHeader"; width: content.width; title: "Share the Piece"; closeTitle: "Done" }
        SectionHeader {
            objectName: "sectionHeader"
            width: content.width
            title: "Pets"
            symbol: "paw-print"
            count: 3
            detail: "On this computer"
            moreShown: true
        }
        SearchField { objectName: "searchField"; prompt: "Search" }
        Nothing {
            objectName: "nothing"
            width: content.width
            symbol: "paw-print"
            title: "No Pets Yet"
            detail: "Adopt a pet in the Market, or make one from a photo."
            action: "Add a Pet"
            perform: () => {}
            secondary: "Open the Market"
            performSecondary: () => {}
        }

        Caption { text: "Wrap layout (lines flush right) and the tile row (folded, the seventh selected)" }
        WrapLayout {
            objectName: "wrapLayout"
            width: 300
            spacing: DS.space.xs
            lineSpacing: DS.space.xs
            leading: false
            Repeater {
                model: ["All", "Pets", "Things", "Scenes", "Weather", "Materials", "Free"]
                delegate: Rectangle {
                    required property string modelData
                    width: pillText.implicitWidth + 2 * DS.space.md
                    height: DS.size.controlMD
                    radius: height / 2
                    color: DS.color.surfaceSunken
                    border.width: DS.size.hairline
                    border.color: DS.color.border
                    Text {
                        id: pillText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: parent.modelData
                        font: DS.font.caption
                        color: DS.color.textSecondary
                    }
                }
            }
        }
        DSTileRow {
            objectName: "tileRow"
            width: 300
            items: ["#f4a261", "#e9c46a", "#2a9d8f", "#264653", "#e76f51", "#8ab17d", "#b56576", "#6d597a", "#355070", "#eaac8b"]
            selectedIndex: 6
            tile: Rectangle {
                required property string modelData
                width: 72
                height: 48
                radius: DS.radius.md
                color: modelData
                border.width: modelData === "#b56576" ? DS.card.ring : 0
                border.color: DS.color.accent
            }
        }

        Caption { text: "Cards: add, added and owned, working, download and owned, none with counters" }
        Row {
            spacing: DS.space.lg
            ShelfCard {
                objectName: "cardAdd"
                title: "Black Cat"
                subtitle: "Animal"
                cardState: ShelfCard.Add
                PieceThumbnail { anchors.fill: parent; anchors.margins: DS.space.md; folder: gallery.pieceFolder }
            }
            ShelfCard {
                objectName: "cardAdded"
                title: "Black Cat"
                subtitle: "On the Tarvel"
                cardState: ShelfCard.Added
                owned: true
                LiveThumb { objectName: "liveThumb"; anchors.fill: parent; anchors.margins: DS.space.sm; grounded: true; folder: gallery.pieceFolder }
            }
            ShelfCard { objectName: "cardWorking"; title: "Teapot"; subtitle: "Thing"; cardState: ShelfCard.Working }
            ShelfCard { objectName: "cardDownload"; title: "Fern"; subtitle: "Plant"; cardState: ShelfCard.Download; owned: true }
            ShelfCard {
                objectName: "cardCounted"
                title: "Snow Globe"
                subtitle: "Weather"
                counts: [{ symbol: "heart", value: 1520, spoken: "1,520 likes" }, { symbol: "arrow-down", value: 48, spoken: "48 downloads" }]
            }
        }

        Caption { text: "A card grid of one row, and the user's own piece" }
        Row {
            spacing: DS.space.lg
            CardGrid {
                objectName: "cardGrid"
                width: 460
                height: contentHeight
                rows: 1
                interactive: false
                items: ["Moss", "Brick", "Sand", "Slate", "Oak"]
                card: ShelfCard {
                    required property var modelData
                    title: modelData
                    subtitle: "Material"
                    cardState: ShelfCard.None
                }
            }
            MyPieceCard { objectName: "myPieceCard"; pieceId: gallery.ownPieceId; cardWidth: 112 }
        }

        Caption { text: "Avatars: an initial, a digit, none (the paw), large; the account picture control" }
        Row {
            spacing: DS.space.md
            Avatar { objectName: "avatarInitial"; name: "Mia"; size: 40; anchors.verticalCenter: parent.verticalCenter }
            Avatar { objectName: "avatarDigit"; name: "7 Seas"; size: 40; anchors.verticalCenter: parent.verticalCenter }
            Avatar { objectName: "avatarPaw"; name: ""; size: 40; anchors.verticalCenter: parent.verticalCenter }
            Avatar { objectName: "avatarLarge"; name: "Theo"; size: 64; anchors.verticalCenter: parent.verticalCenter }
        }
        AvatarPicker { objectName: "avatarPicker"; width: 360; hasPicture: true }
    }
}
