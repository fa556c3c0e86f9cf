pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.LedgePage
import TarvelPet.Stage
import TarvelPet.Ui
import TarvelPet.World
import QtQuick.Controls
import QtQuick.Templates as T
// The My Tarvel page, where the user dresses the ledge: the page header (with the invite pill when
// the account subsystem provides one), a live preview of the ledge that takes drags and menus, a
// hint when a placed piece has nothing to eat, and a form of two sections. "The world" chooses the
// ledge material, the light and the weather (a moving weather on a clear ledge asks first how it
// may use the battery); "My things" lists every piece (LedgeOwnedCard) and puts them on and off
// the ledge. LedgePageModel feeds it from the shared stores; a test hands in its own through
// LedgePageEnvironment. While the world document is unreadable the form is disabled; the header,
// preview and hint stay live.
Item {
    id: page
    objectName: "ledgePage"

    property LedgePageModel store: LedgePageModel {}
    // Handed in by the main window; the page says nothing itself.
    property var say
    // Last measured width of the "My things" grid.
    property real gridWidth: 0

    // Tab and a screen reader's focus scroll what they reach into view.
    DSFocusScroller { flickable: scroller }

    Flickable {
        id: scroller
        objectName: "ledgeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + DS.space.xl2
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Column {
            id: content
            width: scroller.width

            PageHeader {
                width: parent.width
                title: qsTr("My Tarvel")
                Loader {
                    objectName: "invitePill"
                    active: page.store.hasInvitePill
                    source: page.store.invitePill
                }
            }

            Item {
                width: parent.width
                height: 232
                StagePreview {
                    objectName: "ledgePreview"
                    x: DS.space.xl2
                    width: parent.width - 2 * DS.space.xl2
                    height: parent.height
                    stage: page.store.stage
                }
            }

            Item {
                objectName: "hungryHint"
                visible: page.store.hungryPieceName !== ""
                width: parent.width
                height: visible ? hint.height + DS.space.sm : 0
                Rectangle {
                    id: hint
                    x: DS.space.xl2
                    y: DS.space.sm
                    width: parent.width - 2 * DS.space.xl2
                    height: hintRow.implicitHeight + 2 * DS.space.sm
                    radius: DS.radius.lg
                    color: DS.color.card
                    border.width: DS.size.hairline
                    border.color: DS.color.border
                    Row {
                        id: hintRow
                        x: DS.space.md
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 2 * DS.space.md
                        spacing: DS.space.sm
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "image://icon/sparkles?size=" + DS.size.iconSM + "&color="
                                    + encodeURIComponent(DS.color.textSecondary)
                            sourceSize.width: DS.size.iconSM
                            sourceSize.height: DS.size.iconSM
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "hungryText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - DS.size.iconSM - findSomething.width - 3 * DS.space.sm
                            text: qsTr("%1 has nothing to eat.").arg(Formats.isolated(page.store.hungryPieceName))
                            font: DS.font.body
                            color: DS.color.text
                            elide: Text.ElideRight
                        }
                        LinkButton {
                            id: findSomething
                            objectName: "findSomething"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Find something")
                            onClicked: page.store.browse()
                        }
                    }
                }
            }

            Column {
                id: form
                objectName: "ledgeForm"
                width: parent.width
                topPadding: DS.space.sm
                spacing: DS.space.xl
                enabled: !page.store.readOnly
                opacity: enabled ? 1 : DS.opacity.disabled

                FormSection {
                    objectName: "worldSection"
                    title: qsTr("The world")
                    footer: qsTr("Weather pauses in power-saver mode, on a low battery, and when the screen is off or locked.")

                    ChoiceRow {
                        objectName: "materialRow"
                        title: qsTr("Material")
                        value: page.store.materialName
                        items: page.store.materialChoices
                        selectedIndex: page.store.materialIndex
                        tile: PreviewTile {
                            id: materialTile
                            required property var modelData
                            objectName: "material_" + modelData.index
                            title: modelData.name
                            isOn: modelData.index === page.store.materialIndex
                            onClicked: page.store.chooseMaterial(modelData.index)
                            MaterialSwatch { material: materialTile.modelData.material }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                enabled: !materialTile.modelData.isGlass
                                onTapped: eventPoint => materialMenu.popup(materialTile, eventPoint.position.x,
                                                                           eventPoint.position.y)
                            }
                            DSMenu {
                                id: materialMenu
                                DSMenuItem {
                                    objectName: "removeMaterial"
                                    text: qsTr("Remove")
                                    destructive: true
                                    onTriggered: page.store.removeMaterial(materialTile.modelData.index)
                                }
                            }
                        }
                    }
                    ChoiceRow {
                        objectName: "lightRow"
                        title: qsTr("Light")
                        value: page.store.daylightTitle
                        items: page.store.daylightChoices
                        selectedIndex: page.store.daylightIndex
                        tile: PreviewTile {
                            id: lightTile
                            required property var modelData
                            objectName: "light_" + modelData.value
                            title: modelData.title
                            isOn: modelData.value === page.store.daylightChoices[page.store.daylightIndex].value
                            onClicked: page.store.chooseDaylight(modelData.value)
                            SkySwatch {
                                time: lightTile.modelData.time
                                automatic: lightTile.modelData.automatic
                            }
                        }
                    }
                    ChoiceRow {
                        objectName: "weatherRow"
                        title: qsTr("Weather")
                        value: page.store.weatherTitle
                        items: page.store.weatherChoices
                        selectedIndex: page.store.weatherIndex
                        tile: PreviewTile {
                            id: weatherTile
                            required property var modelData
                            objectName: "weather_" + modelData.value
                            title: modelData.title
                            isOn: modelData.value === page.store.weather
                            onClicked: page.store.chooseWeather(modelData.value)
                            WeatherSwatch { weather: weatherTile.modelData.value }
                        }
                    }
                    RowLabeledContentStyle {
                        objectName: "pluggedInRow"
                        visible: page.store.weather !== "clear"
                        width: parent.width
                        label: qsTr("Weather only while plugged in")
                        DSSwitch {
                            objectName: "pluggedInSwitch"
                            Accessible.name: qsTr("Weather only while plugged in")
                            checked: page.store.weatherPluggedInOnly
                            onToggled: page.store.weatherPluggedInOnly = checked
                        }
                    }
                }

                FormSection {
                    objectName: "thingsSection"
                    title: qsTr("My things")
                    count: page.store.owned.count
                    trailing: LinkButton {
                        objectName: "addMore"
                        text: qsTr("Add More")
                        onClicked: page.store.browse()
                    }

                    Item {
                        objectName: "thingsEmpty"
                        visible: page.store.owned.count === 0
                        width: parent.width
                        height: visible ? Math.max(emptyText.implicitHeight, openMarket.implicitHeight) + 2 * DS.space.sm : 0
                        Text {
                            id: emptyText
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - emptyButtons.width - DS.space.sm
                            text: qsTr("Nothing yet. Anything you make or take from the market lives here.")
                            font: DS.font.body
                            color: DS.color.textSecondary
                            wrapMode: Text.Wrap
                        }
                        Row {
                            id: emptyButtons
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: DS.space.sm
                            DSButton {
                                id: openMarket
                                objectName: "openMarket"
                                kind: DSButton.Secondary
                                text: qsTr("Open Market")
                                onClicked: page.store.browse()
                            }
                            DSButton {
                                objectName: "makeOne"
                                kind: DSButton.Secondary
                                text: qsTr("Make One")
                                onClicked: page.store.make()
                            }
                        }
                    }

                    // The grid's room is computed from the measured width; a card taller than the
                    // estimate still shows whole.
                    Item {
                        objectName: "thingsArea"
                        visible: page.store.owned.count > 0
                        width: parent.width
                        height: visible ? Math.max(page.store.gridHeight(page.gridWidth, page.store.owned.count),
                                                   grid.contentHeight) : 0
                        onWidthChanged: page.gridWidth = width
                        Component.onCompleted: page.gridWidth = width
                        CardGrid {
                            id: grid
                            objectName: "thingsGrid"
                            anchors.fill: parent
                            interactive: false
                            items: page.store.owned.ids
                            card: LedgeOwnedCard {}
                        }
                    }
                }
            }
        }
    }

    WeatherQuestion {
        objectName: "weatherQuestion"
        shown: page.store.askedWeather !== ""
        title: page.store.questionTitle
        onAnswered: pluggedInOnly => page.store.answerWeatherQuestion(pluggedInOnly)
        onDismissed: page.store.dismissWeatherQuestion()
    }

    // A text button in the accent colour.
    component LinkButton: T.AbstractButton {
        id: link
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        Accessible.role: Accessible.Link
        Accessible.name: link.text
        Accessible.onPressAction: if (link.enabled) link.clicked()
        contentItem: Text {
            textFormat: Text.PlainText
            text: link.text
            font.family: DS.font.body.family
            font.pixelSize: DS.font.body.pixelSize
            font.underline: link.hovered
            color: link.down ? DS.color.accentFillPressed : DS.color.accent
        }
        background: Item {
            DSFocusRing { cornerRadius: DS.radius.sm; shown: link.visualFocus }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    // A grouped form section: a header (title, optional count, optional trailing control), its
    // rows on a rounded surface, an optional footer.
    component FormSection: Column {
        id: section
        property string title
        property int count: -1
        property string footer
        property alias trailing: trailingSlot.data
        default property alias rows: rowsColumn.data

        x: DS.space.xl2
        width: parent ? parent.width - 2 * DS.space.xl2 : 0
        spacing: DS.space.sm

        Item {
            width: section.width
            height: Math.max(sectionTitle.implicitHeight, trailingSlot.height)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: DS.space.md
                spacing: DS.space.sm
                Text {
                    id: sectionTitle
                    textFormat: Text.PlainText
                    text: section.title
                    font: DS.font.subheadline
                    color: DS.color.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sectionCount"
                    visible: section.count >= 0
                    anchors.baseline: sectionTitle.baseline
                    text: String(section.count)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
            }
            Row {
                id: trailingSlot
                anchors.right: parent.right
                anchors.rightMargin: DS.space.md
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Rectangle {
            objectName: "sectionCard"
            width: section.width
            height: rowsColumn.implicitHeight + 2 * DS.space.sm
            radius: DS.radius.lg
            color: DS.color.card
            border.width: DS.size.hairline
            border.color: DS.color.cardEdge
            Column {
                id: rowsColumn
                x: DS.space.lg
                y: DS.space.sm
                width: parent.width - 2 * DS.space.lg
                spacing: DS.space.sm
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: section.footer !== ""
            x: DS.space.md
            width: section.width - 2 * DS.space.md
            text: section.footer
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }

    // A choice of the world section: the title and the current value's name on the left (at least
    // 84 wide), the tiles on the right, 8 above and below.
    component ChoiceRow: Item {
        id: choice
        property string title
        property string value
        property var items: []
        property int selectedIndex: -1
        property Component tile

        width: parent ? parent.width : 0
        implicitHeight: Math.max(labels.implicitHeight, tiles.implicitHeight) + 2 * DS.space.sm

        Column {
            id: labels
            y: DS.space.sm
            width: Math.max(84, implicitWidth)
            spacing: DS.space.xxs
            Text {
                textFormat: Text.PlainText
                text: choice.title
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.body
                color: DS.color.text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "choiceValue"
                text: choice.value
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.caption
                color: DS.color.textSecondary
            }
        }
        DSTileRow {
            id: tiles
            x: labels.width + DS.space.lg
            y: DS.space.sm
            width: choice.width - x
            tileWidth: 72
            tileHeight: 48
            items: choice.items
            selectedIndex: choice.selectedIndex
            tile: choice.tile
        }
    }

    // The question a moving weather asks on a clear ledge. Return answers the default,
    // "Only While Plugged In"; Cancel and Escape leave the weather as it was.
    component WeatherQuestion: DSDialog {
        id: question
        signal answered(bool pluggedInOnly)
        titleName: "questionTitle"
        confirmName: "onlyPluggedIn"
        alternativeName: "alwaysOn"
        cancelName: "cancelWeather"
        message: qsTr("Rain, snow and fireflies never stop moving. While they are on, TarvelPet uses ten to twenty-five times more of your computer's processor than without them, about a quarter of one core. Plugged in, you will not notice. On battery, it runs down faster.")
        confirmText: qsTr("Only While Plugged In")
        alternativeText: qsTr("Always On")
        onConfirmed: question.answered(true)
        onAlternative: question.answered(false)
    }
}
