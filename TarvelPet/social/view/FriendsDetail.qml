pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Social
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
// The selected friend's detail: the header with the avatar, "Friends since", the bond line, the
// send menu and the removal button; the sentence after a pet was sent; the birthday card; the
// three gestures; the litters with this friend; the pets visiting the user's Tarvel; the friend's
// pets. The content is at most 720 wide, centred. Actions go through the page's model.
ScrollView {
    id: detail
    objectName: "friendDetail"

    property FriendsPageModel model
    property CloudSocial social
    property var friend
    readonly property real columnWidth: detail.model.detailWidth(detail.availableWidth)
    readonly property string displayName: detail.friend ? detail.model.displayName(detail.friend.name) : ""

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    // Screen readers name the scroll bar by what it scrolls.
    Binding {
        target: detail.ScrollBar.vertical
        property: "Accessible.name"
        value: qsTr("Scroll the friend's page")
    }

    Column {
        x: (detail.availableWidth - width) / 2
        width: detail.columnWidth
        topPadding: 8
        bottomPadding: 24
        spacing: 24

        // Header.
        Column {
            width: parent.width
            spacing: 12
            Row {
                spacing: 12
                Avatar {
                    objectName: "friendAvatar"
                    name: detail.displayName
                    url: detail.friend ? (detail.friend.avatar ?? "") : ""
                    size: 48
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    spacing: 2
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        objectName: "friendName"
                        width: Math.min(implicitWidth, detail.columnWidth - 60)
                        text: detail.displayName
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font: DS.font.headline
                        color: DS.color.text
                        maximumLineCount: 2
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: detail.friend !== undefined && detail.friend.since !== undefined
                        text: visible ? detail.model.sinceText(detail.friend.since) : ""
                        font: DS.font.caption; color: DS.color.textSecondary
                    }
                    Row {
                        visible: detail.friend !== undefined && detail.friend.bond !== undefined
                        spacing: 8
                        BondHearts { level: parent.visible ? detail.friend.bond.level : 0; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "bondLine"
                            text: parent.visible ? detail.model.bondText(detail.friend.bond) : ""
                            font: DS.font.caption; color: DS.color.textSecondary
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 8
                DSButton {
                    id: sendButton
                    objectName: "sendPet"
                    text: qsTr("Send a Pet to Visit")
                    kind: DSButton.Secondary
                    onClicked: sendMenu.openUnder(sendButton)
                }
                Item { width: parent.width - sendButton.width - removeButton.width - 16; height: 1 }
                DSButton {
                    id: removeButton
                    objectName: "removeFriendButton"
                    text: "…"
                    Accessible.name: qsTr("Remove Friend")
                    ToolTip.text: qsTr("Remove Friend")
                    ToolTip.visible: hovered
                    kind: DSButton.Ghost
                    onClicked: detail.model.askRemoval()
                }
            }
        }

        Label {
            textFormat: Text.PlainText
            objectName: "visitedSentence"
            visible: text.length > 0
            text: detail.model.visited
            font: DS.font.caption
            color: DS.color.success
        }
        Label {
            objectName: "visitProblem"
            visible: text.length > 0
            width: parent.width
            text: detail.model.visitProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.danger
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // Birthday card.
        Rectangle {
            id: birthdayCard
            objectName: "birthdayCard"
            readonly property var soon: detail.model.birthdays.length > 0 ? detail.model.birthdays[0] : undefined
            visible: soon !== undefined
            width: parent.width
            height: visible ? birthdayRow.implicitHeight + 32 : 0
            radius: 12
            color: DS.color.accentSoft
            border.color: DS.color.accentBorder
            Row {
                id: birthdayRow
                x: 16; y: 16
                width: parent.width - 32
                spacing: 12
                // The sentences end in "…" before the button: a long name never runs under it.
                Column {
                    spacing: 2
                    width: parent.width - (cake.visible ? cake.width + 12 : 0)
                    Label { objectName: "birthdayTitle"; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: birthdayCard.soon ? birthdayCard.soon.title : ""; font: DS.font.bodyMedium; color: DS.color.text }
                    Label { textFormat: Text.PlainText; objectName: "birthdaySubtitle"; width: parent.width; elide: Text.ElideRight; text: birthdayCard.soon ? birthdayCard.soon.subtitle : ""; font: DS.font.caption; color: DS.color.textSecondary }
                }
                DSButton {
                    id: cake
                    objectName: "bringCake"
                    readonly property bool brought: birthdayCard.soon !== undefined && birthdayCard.soon.brought
                    visible: birthdayCard.soon !== undefined && birthdayCard.soon.days === 0
                    text: brought ? qsTr("Cake Brought") : qsTr("Bring a Cake")
                    enabled: !brought
                    kind: DSButton.Primary
                    onClicked: detail.model.interact("cake")
                }
            }
        }

        // The three gestures.
        Column {
            spacing: 8
            Row {
                spacing: 8
                Repeater {
                    model: detail.model.things
                    delegate: DSButton {
                        id: thing
                        required property var modelData
                        // The gesture's icon, a tick once it is done today, and its hover help.
                        readonly property string symbol: modelData.isDone ? "check" : modelData.symbol
                        readonly property string help: modelData.isDone ? qsTr("Done for today. Again tomorrow.") : modelData.title
                        objectName: "thing-" + modelData.kind
                        text: modelData.title
                        kind: DSButton.Secondary
                        enabled: !modelData.isDone
                        DSToolTip {
                            text: thing.help
                            visible: thing.hovered
                            delay: 500
                        }
                        onClicked: detail.model.interact(modelData.kind)
                        contentItem: Row {
                            spacing: 6
                            Image {
                                objectName: "thingIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                sourceSize.width: 16
                                sourceSize.height: 16
                                source: "image://icon/" + thing.symbol + "?size=16&color=" + encodeURIComponent(thing.labelColor.toString())
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: thing.text
                                font: DS.font.bodyMedium
                                color: thing.labelColor
                            }
                        }
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "thingsLine"
                text: detail.model.sent.length > 0 ? detail.model.sent
                                                   : qsTr("Once a day each. Every day you do something together brings you closer.")
                font: DS.font.caption
                color: detail.model.sent.length > 0 ? DS.color.success : DS.color.textTertiary
            }
        }

        // Litters with this friend.
        Column {
            visible: detail.model.litters.length > 0
            width: parent.width
            spacing: 12
            SectionHeader { width: parent.width; title: qsTr("Litters"); symbol: "baby"; count: detail.model.litters.length }
            // Cards are kept by litter, so a refreshed list leaves a card's typing and sentences be.
            Repeater {
                model: KeyedRowsModel { values: detail.model.litters }
                delegate: Item {
                    id: keptCard
                    required property var model
                    width: detail.columnWidth
                    height: litterCard.implicitHeight
                    LitterCard {
                        id: litterCard
                        width: parent.width
                        litter: keptCard.model.value
                    }
                }
            }
        }

        // Pets visiting the user's Tarvel.
        Column {
            visible: detail.social.visits.length > 0
            width: parent.width
            spacing: 8
            SectionHeader { width: parent.width; title: qsTr("Visiting your Tarvel"); symbol: "plane"; count: detail.social.visits.length }
            Repeater {
                model: detail.social.visits
                delegate: Label {
                    objectName: "visitLine"
                    textFormat: Text.PlainText
                    required property var modelData
                    // Hour and minute, in the locale's own way (12 or 24 hours).
                    text: qsTr("%1 from %2, until %3").arg(Formats.isolated(modelData.pet.name)).arg(Formats.isolated(modelData.from.name))
                          .arg(Formats.skeletonDate(modelData.until, "jmm"))
                    font: DS.font.footnote
                    color: DS.color.textSecondary
                }
            }
        }

        // The friend's pets.
        Column {
            width: parent.width
            spacing: 12
            SectionHeader {
                width: parent.width
                title: qsTr("Pets"); symbol: "paw-print"
                count: detail.friend ? detail.friend.pets.length : 0
            }
            Label {
                textFormat: Text.PlainText
                objectName: "noPets"
                visible: detail.friend !== undefined && detail.friend.pets.length === 0
                text: qsTr("They haven't shared any pets with friends yet.")
                font: DS.font.footnote
                color: DS.color.textSecondary
            }
            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: detail.friend ? detail.friend.pets : []
                    delegate: Loader {
                        required property var modelData
                        source: detail.model.view("FriendPetCard.qml")
                        onLoaded: {
                            if (item.pet !== undefined) item.pet = modelData
                            if (item.litter !== undefined) {
                                const pet = modelData
                                item.litter.connect(() => detail.model.pair(pet))
                            }
                        }
                    }
                }
            }
        }
    }

    DSMenu {
        id: sendMenu
        objectName: "sendMenu"
        // The user's pets in their account, read afresh each time the menu opens.
        property var pets: []
        onAboutToShow: pets = detail.model.accountPets()
        onClosed: pets = []
        Instantiator {
            model: sendMenu.pets
            delegate: DSMenuItem {
                required property var modelData
                required property int index
                text: modelData.name
                onTriggered: detail.model.sendPet(index)
            }
            onObjectAdded: (index, object) => sendMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => sendMenu.removeItem(object)
        }
        DSMenuItem {
            objectName: "noAccountPets"
            visible: sendMenu.pets.length === 0
            height: visible ? implicitHeight : 0
            enabled: false
            text: qsTr("None of your pets is in your account yet.")
        }
    }
}
