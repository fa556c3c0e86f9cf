import QtQuick
import TarvelPet.Base
import TarvelPet.Life
import TarvelPet.Market.View
import TarvelPet.Social
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Layouts
// The Market page: the header (Yours, paw coins, search, source, filter and sort), the scope pills,
// the facet chips, and the scrolling content of the chosen scope with the invitation and the
// credits below it. Its state and every list come from MarketPageModel; the cards open the work and
// starter sheets over the page. The loads run while the page is on screen.
Rectangle {
    id: page
    objectName: "marketPage"
    color: DS.color.background

    property var say
    property NoteQueue notes: null
    property MarketPageModel model: MarketPageModel {}
    readonly property real gridWidth: Math.max(0, scroller.width - 48)
    readonly property string scope: page.model.scope
    readonly property bool unfiltered: page.model.unfiltered

    Binding {
        target: page.model
        property: "notes"
        value: page.notes
        when: page.notes !== null
    }
    PageLife.onAppeared: page.model.show()
    PageLife.onDisappeared: page.model.hide()
    Component.onDestruction: page.model.hide()

    function pick(button, rows, apply) {
        const chosen = PopUp.choose(rows, { anchor: button, exclusive: true })
        if (chosen !== undefined)
            apply(chosen)
    }

    // A card reached by Tab or a screen reader below the fold scrolls into view.
    DSFocusScroller { flickable: scroller }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTr("TarvelMarket")
            stacks: true
            MarketMenuButton {
                objectName: "marketYours"
                visible: page.model.signedIn
                enabled: page.model.view("AuthorStudio.qml").toString().length > 0
                text: qsTr("Yours")
                symbol: "chart-column"
                tip: qsTr("What you have shared, and how it is doing")
                onClicked: page.model.openAuthoring()
            }
            // The balance of the signed-in account; none while nobody is.
            Rectangle {
                objectName: "marketCoins"
                visible: page.model.signedIn
                width: coinAmount.implicitWidth + 24
                height: 28
                radius: 14
                color: DS.dark ? "#0A0B0C" : "#EFEFEF"
                ToolTip.visible: coinHover.hovered
                ToolTip.text: qsTr("Paw coins")
                HoverHandler { id: coinHover }
                PawAmount {
                    id: coinAmount
                    anchors.centerIn: parent
                    amount: page.model.coins
                    font: Qt.font({ pixelSize: 13, weight: Font.Medium })
                    coin: 16
                }
            }
            SearchField {
                objectName: "marketSearch"
                prompt: qsTr("Search the market")
                text: page.model.search
                onTextChanged: page.model.search = text
            }
            MarketMenuButton {
                id: sourceButton
                objectName: "marketSource"
                text: page.model.sourceTitle
                titles: page.model.sourceRows().map(row => row.title)
                symbol: "users"
                tip: qsTr("Source")
                onClicked: page.pick(sourceButton, page.model.sourceRows(), row => page.model.chooseSource(row))
            }
            MarketMenuButton {
                id: filterButton
                objectName: "marketFilter"
                text: qsTr("Filter")
                symbol: "list-filter"
                onClicked: {
                    const chosen = PopUp.choose(page.model.facetRows(), { anchor: filterButton })
                    if (chosen !== undefined)
                        page.model.chooseFacet(chosen)
                }
            }
            MarketMenuButton {
                id: sortButton
                objectName: "marketSort"
                text: page.model.sortTitle
                titles: page.model.sortRows().map(row => row.title)
                symbol: "arrow-up-down"
                onClicked: page.pick(sortButton, page.model.sortRows(), row => page.model.chooseSort(row))
            }
        }

        WrapLayout {
            objectName: "marketPills"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 12
            spacing: 4
            lineSpacing: 4
            leading: true
            Repeater {
                model: page.model.pills
                delegate: MarketPill {
                    required property var modelData
                    objectName: "pill_" + modelData.scope
                    text: modelData.title
                    symbol: modelData.symbol
                    count: modelData.count
                    selected: modelData.selected
                    onClicked: page.model.scope = modelData.scope
                }
            }
        }

        Row {
            objectName: "marketChips"
            visible: page.model.chips.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 12
            spacing: 8
            Repeater {
                model: page.model.chips
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    objectName: "chip_" + modelData.facet
                    height: 24
                    width: chipRow.implicitWidth + 16
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    // A screen reader's Press takes the facet away, as a click does.
                    Accessible.onPressAction: if (chip.enabled) chip.clicked()
                    onClicked: page.model.toggleFacet(modelData.facet)
                    focusPolicy: Qt.TabFocus
                    readonly property bool focusRingShown: chip.visualFocus
                    background: Rectangle {
                        radius: 12
                        color: DS.color.accentSoft
                        DSFocusRing { cornerRadius: parent.radius; shown: chip.focusRingShown }
                    }
                    contentItem: Item {
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.title
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: DS.color.accent
                            }
                            MarketIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "x"
                                size: 14
                                color: DS.color.accent
                            }
                        }
                    }
                }
            }
            DSButton {
                objectName: "clearFilters"
                kind: DSButton.Ghost
                ControlSize.size: ControlSize.Small
                text: qsTr("Clear filters")
                onClicked: page.model.clearFacets()
            }
        }

        Flickable {
            id: scroller
            objectName: "marketScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + 32
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                objectName: "marketContent"
                x: 24
                y: 8
                width: page.gridWidth
                spacing: 32

                // ---- Everything ----
                AdoptionHero {
                    visible: page.scope === "overview" && page.unfiltered
                    width: parent.width
                    market: page.model
                    listings: CloudHall.listings
                    onClicked: page.model.scope = "adoption"
                }
                Rectangle {
                    objectName: "goesWith"
                    visible: page.scope === "overview" && page.unfiltered && page.model.goesWithCards.length > 0
                    width: parent.width
                    height: visible ? goesColumn.implicitHeight + 32 : 0
                    radius: 16
                    color: DS.color.accentSoft
                    Column {
                        id: goesColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12
                        SectionHeader {
                            width: parent.width
                            title: qsTr("Goes with ") + page.model.goesWithName
                            symbol: "sparkles"
                            count: page.model.goesWithCards.length
                            detail: qsTr("It can use these.")
                        }
                        CardGrid {
                            width: parent.width
                            height: contentHeight
                            interactive: false
                            viewport: scroller
                            rows: 1
                            items: page.model.goesWithCards
                            card: StarterCard {
                                onClicked: page.model.showStarter(modelData.packageId)
                            }
                        }
                    }
                }
                Repeater {
                    model: page.scope === "overview" ? page.model.kinds : []
                    delegate: Column {
                        id: kindSection
                        required property var modelData
                        readonly property int limit: page.unfiltered ? 2 : 0
                        objectName: "section_" + modelData.kind
                        visible: modelData.cards.length > 0
                        width: content.width
                        spacing: 12
                        SectionHeader {
                            width: parent.width
                            title: kindSection.modelData.title
                            symbol: kindSection.modelData.symbol
                            count: kindSection.modelData.cards.length
                            moreShown: kindSection.limit > 0
                                       && kindSection.modelData.cards.length > kindSection.limit * DS.card.columns(content.width)
                            onMore: page.model.scope = kindSection.modelData.kind
                        }
                        CardGrid {
                            width: parent.width
                            height: contentHeight
                            interactive: false
                            viewport: scroller
                            rows: kindSection.limit
                            items: kindSection.modelData.cards
                            card: entryCard
                        }
                    }
                }
                Column {
                    objectName: "section_materials"
                    visible: page.scope === "overview" && page.model.materialCards.length > 0
                    width: parent.width
                    spacing: 12
                    SectionHeader {
                        width: parent.width
                        title: qsTr("Materials")
                        symbol: "layers"
                        count: page.model.materialCards.length
                        moreShown: page.unfiltered && page.model.materialCards.length > 2 * DS.card.columns(content.width)
                        onMore: page.model.scope = "materials"
                    }
                    CardGrid {
                        width: parent.width
                        height: contentHeight
                        interactive: false
                        viewport: scroller
                        rows: page.unfiltered ? 2 : 0
                        items: page.scope === "overview" ? page.model.materialCards : []
                        card: materialEntryCard
                    }
                    BusyIndicator {
                        visible: page.model.materialsLoading
                        running: visible
                        width: 24
                        height: 24
                    }
                }

                // ---- Saved ----
                Column {
                    objectName: "scope_saved"
                    visible: page.scope === "saved"
                    width: parent.width
                    spacing: 12
                    KindBanner {
                        width: parent.width
                        title: qsTr("Saved")
                        symbol: "star"
                        blurb: qsTr("What you kept for later, newest first.")
                        count: page.model.savedCards.length
                    }
                    CardGrid {
                        visible: page.model.savedCards.length > 0
                        width: parent.width
                        height: contentHeight
                        interactive: false
                        viewport: scroller
                        items: page.scope === "saved" ? page.model.savedCards : []
                        card: entryCard
                    }
                    Nothing {
                        objectName: "nothingSaved"
                        visible: page.model.savedCards.length === 0
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        symbol: "star"
                        title: qsTr("Nothing saved yet")
                        detail: qsTr("Favourite something in the market and it waits for you here.")
                    }
                }

                // ---- The hall and the shop, by name ----
                Loader {
                    objectName: "scope_adoption"
                    active: page.scope === "adoption"
                    visible: active
                    width: parent.width
                    source: active ? page.model.view("AdoptionHall.qml") : ""
                }
                Loader {
                    objectName: "scope_shop"
                    active: page.scope === "shop"
                    visible: active
                    width: parent.width
                    source: active ? page.model.view("PetShop.qml") : ""
                }

                // ---- A kind ----
                Repeater {
                    model: page.model.kinds
                    delegate: Column {
                        id: kindScope
                        required property var modelData
                        objectName: "scope_" + modelData.kind
                        visible: page.scope === modelData.kind
                        width: content.width
                        spacing: 12
                        KindBanner {
                            width: parent.width
                            title: kindScope.modelData.title
                            symbol: kindScope.modelData.symbol
                            blurb: kindScope.modelData.blurb
                            count: kindScope.modelData.cards.length
                        }
                        CardGrid {
                            width: parent.width
                            height: contentHeight
                            interactive: false
                            viewport: scroller
                            items: kindScope.visible ? kindScope.modelData.cards : []
                            card: entryCard
                        }
                    }
                }

                // ---- Materials ----
                Column {
                    objectName: "scope_materials"
                    visible: page.scope === "materials"
                    width: parent.width
                    spacing: 32
                    KindBanner {
                        width: parent.width
                        title: qsTr("Materials")
                        symbol: "layers"
                        blurb: qsTr("What the Tarvel itself is made of.")
                        count: page.model.materialCards.length
                    }
                    Repeater {
                        model: page.scope === "materials" ? page.model.materialSections : []
                        delegate: Column {
                            id: materialSection
                            required property var modelData
                            objectName: "materialSection_" + modelData.section
                            width: content.width
                            spacing: 12
                            SectionHeader {
                                width: parent.width
                                title: materialSection.modelData.title
                                symbol: materialSection.modelData.symbol
                                count: materialSection.modelData.cards.length
                            }
                            CardGrid {
                                width: parent.width
                                height: contentHeight
                                interactive: false
                                viewport: scroller
                                items: materialSection.modelData.cards
                                card: materialEntryCard
                            }
                        }
                    }
                    BusyIndicator {
                        visible: page.model.materialsLoading
                        running: visible
                        width: 24
                        height: 24
                    }
                }

                // ---- The bottom area ----
                Nothing {
                    objectName: "nothingMatches"
                    visible: page.model.scopeEmpty
                    width: parent.width
                    height: visible ? implicitHeight : 0
                    symbol: "search"
                    title: qsTr("Nothing matches that")
                    detail: qsTr("Nobody has made it yet. You could be the first.")
                    action: qsTr("Make One")
                    perform: () => page.model.make()
                }
                MakeInvitation {
                    visible: !page.model.scopeEmpty && page.unfiltered && page.scope !== "adoption"
                    width: parent.width
                    make: () => page.model.make()
                }
                Attribution {
                    visible: page.scope !== "adoption"
                    width: parent.width
                }
            }
        }
    }

    Component {
        id: entryCard
        ShelfCard {
            id: card
            required property var modelData
            readonly property var entry: modelData ?? ({ id: "", name: "", subtitle: "", cardState: 4, owned: false, folder: "", thumbnail: "", materialId: "" })
            objectName: "card_" + entry.id
            title: entry.name
            subtitle: entry.subtitle
            cardState: entry.cardState
            owned: entry.owned
            counts: entry.isWork ? [{ symbol: "arrow-down", value: entry.installs,
                                          spoken: qsTr("%n people have it", "", entry.installs) }] : []
            onClicked: entry.isWork ? page.model.showWork(entry.work) : page.model.showStarter(entry.packageId)
            // A work's picture or a starter's live figure: only the one the entry needs is made.
            Loader {
                anchors.fill: parent
                sourceComponent: card.entry.isWork === true ? workArt : starterThumb
            }
            Component {
                id: workArt
                WorkArt {
                    work: card.entry.isWork ? card.entry.work : undefined
                    folder: card.entry.isWork ? (card.entry.folder ?? "") : ""
                }
            }
            Component {
                id: starterThumb
                Item {
                    LiveThumb {
                        anchors.fill: parent
                        anchors.margins: 12
                        folder: card.entry.isWork ? "" : card.entry.folder
                        grounded: false
                    }
                }
            }
        }
    }

    Component {
        id: materialEntryCard
        Loader {
            id: materialHolder
            required property var modelData
            readonly property var entry: modelData ?? ({ id: "", name: "", subtitle: "", cardState: 4, owned: false, folder: "", thumbnail: "", materialId: "" })
            property real cardWidth: DS.card.minWidth
            width: cardWidth
            sourceComponent: materialHolder.entry.online ? onlineCard : localCard
            Component {
                id: localCard
                MaterialCard {
                    modelData: materialHolder.modelData
                    cardWidth: materialHolder.cardWidth
                    market: page.model
                }
            }
            Component {
                id: onlineCard
                OnlineMaterialCard {
                    modelData: materialHolder.modelData
                    cardWidth: materialHolder.cardWidth
                    market: page.model
                }
            }
        }
    }

    // The sheet over the page.
    Loader {
        id: workSheet
        active: page.model.sheet.startsWith("work-")
        sourceComponent: WorkDetailSheet {
            work: page.model.sheetWork
            notes: page.notes
            Component.onCompleted: open()
            onClosed: page.model.closeSheet()
        }
    }
    Loader {
        id: starterSheet
        active: page.model.sheet.startsWith("starter-")
        sourceComponent: StarterDetailSheet {
            packageId: page.model.sheetPackage
            notes: page.notes
            Component.onCompleted: open()
            onClosed: page.model.closeSheet()
        }
    }
    Loader {
        id: authoringSheet
        active: page.model.sheet === "authoring"
        source: active ? page.model.view("AuthorStudio.qml") : ""
        onLoaded: {
            if (item.closed !== undefined)
                item.closed.connect(() => page.model.closeSheet())
            if (item.open !== undefined)
                item.open()
        }
    }
}
