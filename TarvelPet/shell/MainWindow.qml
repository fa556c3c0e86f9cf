// The app's main window: the page rail on the left, the page area on the right (the storage
// warning on top of the page shown), and over everything the note banner, the drop target while
// files are dragged over the window and the first-run onboarding overlay. The page follows the
// setting "page" through MainWindowModel; pages come from PageRegistry, and a page nobody has
// registered yet shows an empty state with its title. Native window decorations: the rail's top
// spacer holds the menu button with the window commands.
//
// What later subsystems provide comes in through properties the shell binds: `admin` (the
// signed-in user's admin flag, absent when nobody is signed in), `unread` (the Messages badge) and
// `commandsMenu` (opened by the menu button, which also emits commandsRequested).
pragma ComponentBehavior: Bound
import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Window
import TarvelPet

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "TarvelPet"
    // The size it opens at the very first time, before the desktop has kept one: the preview's,
    // else the first size for the screen's work area. A kept frame takes its place before the
    // window shows (WindowScenes); either way, once the window is complete its size is the
    // person's and these bindings end (Component.onCompleted).
    readonly property size firstSize: model.firstSize(Qt.size(Screen.desktopAvailableWidth,
                                                       Screen.desktopAvailableHeight))
    width: model.previewSize.width > 0 ? model.previewSize.width : firstSize.width
    height: model.previewSize.height > 0 ? model.previewSize.height : firstSize.height
    minimumWidth: 760
    minimumHeight: 580
    visible: true
    color: DS.color.chrome
    font: DS.font.body

    // The toolkit's own popups in this window (Qt Quick Controls' menus, tooltips, scroll bars)
    // wear the tokens of the appearance, as the widget menus do (DesktopPalette): not Qt's light
    // palette with its yellow tooltips.
    palette.window: DS.color.surfaceRaised
    palette.windowText: DS.color.text
    palette.base: DS.color.surface
    palette.alternateBase: DS.color.background
    palette.text: DS.color.text
    palette.button: DS.color.surfaceRaised
    palette.buttonText: DS.color.text
    palette.brightText: DS.color.onAccent
    palette.toolTipBase: DS.color.surfaceRaised
    palette.toolTipText: DS.color.text
    palette.placeholderText: DS.color.textTertiary
    palette.highlight: DS.color.accentFill
    palette.highlightedText: DS.color.onAccent
    palette.link: DS.color.accent
    palette.midlight: Qt.tint(DS.color.surfaceRaised, DS.color.separator)
    palette.mid: Qt.tint(DS.color.surfaceRaised, DS.color.border)
    palette.dark: Qt.tint(DS.color.surfaceRaised, DS.color.borderStrong)
    palette.disabled.text: DS.color.textFaint
    palette.disabled.windowText: DS.color.textFaint
    palette.disabled.buttonText: DS.color.textFaint
    // The style frames its tooltip in the tooltip's text colour, a bright line in the dark
    // appearance: the shared tooltip's frame is the border token over the raised surface instead.
    Item {
        id: tipFrame
        visible: false
        Binding {
            target: tipFrame.ToolTip.toolTip?.background?.border ?? null
            property: "color"
            value: Qt.tint(DS.color.surfaceRaised, DS.color.border)
        }
    }

    property MainWindowModel model: MainWindowModel {}
    property StorageWarningModel storage: StorageWarningModel {}
    property OnboardingModel onboarding: OnboardingModel {}
    // The signed-in user's admin flag: true, false, or undefined when nobody is signed in.
    property var admin
    // Unread messages for the badge on Messages.
    property int unread: 0
    // The window commands, made by the shell; the menu button opens it under itself.
    property Component commandsMenu: null
    // The menu button was pressed; `at` is the point in the window under the button.
    signal commandsRequested(point at)

    // A file drag with file: URLs hovers over the window.
    readonly property bool dropping: dropArea.containsDrag

    // The `say` every page and the file intake are handed.
    function say(message: note) {
        window.model.say(message)
    }

    // The backend ended the session without a sign-out here: said, so it is no surprise.
    Connections {
        target: CloudAccount
        function onSessionEnded(sentence: string) {
            window.say(Notes.make(sentence, true))
        }
    }

    // The Adoption Hall's farewell to the user's pets that went to new homes: said once.
    Connections {
        target: CloudHall
        function onFarewellChanged() {
            if (CloudHall.farewell === "")
                return
            window.say(Notes.make(CloudHall.farewell, false))
            CloudHall.clearFarewell()
        }
    }

    Binding {
        target: window.model
        property: "admin"
        value: window.admin === true
    }

    Component.onCompleted: {
        // The size stays as it is now when the screen's work area changes later (a panel added,
        // another resolution): assigned, it is bound to the first size no more.
        window.width = window.width
        window.height = window.height
        window.showPage()
        window.model.opened()
        // A closed sheet with nothing to give the keys back to gives them to the page shown.
        FocusReturn.setHome(pageHolder)
    }

    Row {
        anchors.fill: parent

        // The rail.
        Item {
            id: rail
            objectName: "rail"
            width: DS.size.rail
            height: parent.height

            Column {
                id: upper
                x: DS.space.xs
                width: rail.width - 2 * DS.space.xs
                spacing: DS.space.md

                Item {
                    width: parent.width
                    height: 44
                    T.AbstractButton {
                        id: menuButton
                        objectName: "commandsButton"
                        anchors.centerIn: parent
                        width: 32
                        height: 28
                        hoverEnabled: true
                        focusPolicy: Qt.TabFocus
                        Accessible.name: qsTr("Commands")
                        Accessible.onPressAction: menuButton.clicked()
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Commands")
                        ToolTip.delay: 600
                        background: Rectangle {
                            radius: DS.radius.md
                            color: menuButton.down ? DS.color.pressed : menuButton.hovered ? DS.color.hover : "transparent"
                            DSFocusRing { shown: menuButton.visualFocus }
                        }
                        contentItem: Image {
                            fillMode: Image.Pad
                            sourceSize.width: DS.size.iconMD
                            sourceSize.height: DS.size.iconMD
                            source: "image://icon/ellipsis?color=" + encodeURIComponent(DS.color.textSecondary.toString())
                                    + "&size=" + DS.size.iconMD
                        }
                        // The native menu runs its own event loop: opened after the click (or a
                        // screen reader's Press) has returned, so that neither waits for it.
                        onClicked: Qt.callLater(window.openCommands)
                    }
                }

                Repeater {
                    model: window.model.upperPages
                    delegate: railButton
                }
            }

            Column {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: DS.space.md
                x: DS.space.xs
                width: rail.width - 2 * DS.space.xs
                spacing: DS.space.md

                Repeater {
                    model: ["invite"]
                    delegate: railButton
                }

                Column {
                    objectName: "railLower"
                    width: parent.width
                    spacing: DS.space.xs
                    Repeater {
                        model: window.model.lowerPages
                        delegate: railButton
                    }
                }
            }
        }

        Rectangle {
            objectName: "railDivider"
            width: DS.size.hairline
            height: parent.height
            color: DS.color.border
        }

        // The page area.
        Rectangle {
            id: pageArea
            objectName: "pageArea"
            width: parent.width - rail.width - DS.size.hairline
            height: parent.height
            color: DS.color.background

            StorageWarning {
                id: warning
                width: parent.width
                model: window.storage
            }

            Item {
                id: pageHolder
                anchors.top: warning.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true

                // The empty state of a page nobody has registered yet.
                Nothing {
                    objectName: "missingPage"
                    anchors.fill: parent
                    visible: !(window.model.page in PageRegistry.pages)
                    symbol: window.model.icon(window.model.page)
                    title: window.model.title(window.model.page)
                }
                // One loader per registered page, loaded on its first showing and kept while other
                // pages show: a page keeps what was typed or scrolled in it, and is never torn down
                // under a screen reader that is reading it. The shown page's loader is "pageLoader".
                Repeater {
                    model: Object.keys(PageRegistry.pages)
                    delegate: Loader {
                        required property string modelData
                        readonly property bool current: modelData === window.model.page
                        objectName: current ? "pageLoader" : "pageLoader_" + modelData
                        anchors.fill: parent
                        visible: current
                        active: current || window.visitedPages.indexOf(modelData) >= 0
                        source: PageRegistry.pages[modelData]
                        onLoaded: {
                            // A window made anew gives the keys to the page's first control once it shows.
                            if (current)
                                Qt.callLater(() => FocusReturn.keepFocus(pageHolder))
                            if (item && item.hasOwnProperty("say"))
                                item.say = window.say
                            if (item && item.hasOwnProperty("notes"))
                                item.notes = window.model.notes
                        }
                    }
                }
                NumberAnimation {
                    id: pageFade
                    target: pageHolder
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: DS.motion.quick
                    easing: DS.motion.easing
                }
            }
        }
    }

    Component {
        id: railButton
        RailItem {
            required property string modelData
            objectName: "rail_" + modelData
            width: parent ? parent.width : implicitWidth
            page: modelData
            title: window.model.title(modelData)
            iconName: window.model.icon(modelData)
            current: window.model.page === modelData
            badgeCount: modelData === "inbox" ? window.unread : 0
            onActivated: page => window.model.showPage(page)
        }
    }

    // The pages shown so far, whose loaders stay loaded.
    property var visitedPages: []

    // Shows the page of the model (its registered file, else the empty state); fades it in.
    function showPage() {
        const page = window.model.page
        if (page in PageRegistry.pages && window.visitedPages.indexOf(page) < 0)
            window.visitedPages = window.visitedPages.concat([page])
        pageFade.restart()
    }

    function openCommands() {
        const at = menuButton.mapToItem(window.contentItem, 0, menuButton.height)
        window.commandsRequested(Qt.point(at.x, at.y))
        if (window.commandsMenu) {
            const menu = window.commandsMenu.createObject(window.contentItem)
            if (menu && menu.popup)
                menu.popup(at.x, at.y)
            return
        }
        // The window commands as a native menu under the button, in their groups.
        const commands = ShellCommands.windowCommands
        const chosen = PopUp.choose(commands.map(c => c.separator ? { separator: true }
                                                 : { title: c.shortcut ? c.text + "\t" + c.shortcut : c.text }),
                                    { anchor: menuButton })
        if (chosen !== undefined)
            ShellCommands.run(commands[chosen].id)
    }

    // The window commands' shortcuts (Ctrl+N, Ctrl+comma, Ctrl+Shift+L/M/P, Ctrl+Q), whenever this
    // window has the keyboard: with a sheet or a dialog open too, which a shortcut of the window's
    // own context would not pass (Qt Quick keeps those from items under a modal pop-up).
    Instantiator {
        model: ShellCommands.windowCommands.filter(c => c.shortcut !== "")
        delegate: Shortcut {
            required property var modelData
            sequence: modelData.shortcut
            context: Qt.ApplicationShortcut
            enabled: window.active
            onActivated: ShellCommands.run(modelData.id)
        }
    }

    Connections {
        target: window.model
        function onPageChanged() { window.showPage() }
    }
    Connections {
        target: PageRegistry
        function onPagesChanged() { window.showPage() }
    }
    Component.onDestruction: pageFade.stop()

    // The note banner, at the top centre.
    NoteBar {
        objectName: "noteBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        maximumWidth: Math.min(window.width - 2 * DS.space.xl2, DS.size.contentWidth)
        note: window.model.notes.note
        shown: window.model.notes.showing
        z: 2
    }

    // File drops onto the whole window: file: URLs only.
    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => drag.accepted = window.model.acceptsDrag(drag.urls)
        onDropped: drop => {
            window.model.dropFiles(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    DropTarget {
        anchors.fill: parent
        visible: opacity > 0
        opacity: window.dropping ? 1 : 0
        z: 1
        Behavior on opacity {
            NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
        }
    }

    Onboarding {
        anchors.fill: parent
        model: window.onboarding
        z: 3
    }

    // The share sheet over the pages while a piece waits to be published; closing it in any way
    // clears the request. A new request while it shows opens the sheet again for that piece.
    // Loaded from its file: a Loader gives what it makes a context of its own, where an inline
    // component of this bound file refuses to be made.
    Loader {
        id: shareSheetLoader
        objectName: "shareSheetLoader"
        active: ShareToMarket.hasRequest
        source: "qrc:/qt/qml/TarvelPet/Market/View/ShareSheet.qml"
        onLoaded: shareSheetLoader.item.open()
    }
    Connections {
        target: shareSheetLoader.item
        function onClosed() { ShareToMarket.clear() }
    }
    Connections {
        target: ShareToMarket
        function onRequestChanged() {
            const shown = shareSheetLoader.item
            if (ShareToMarket.hasRequest && shown && shown.model.pieceId !== ShareToMarket.pieceId) {
                shareSheetLoader.active = false
                shareSheetLoader.active = Qt.binding(() => ShareToMarket.hasRequest)
            }
        }
    }

    // The answer to "Check for Updates…".
    UpdateDialog {}

    // The sign-in dialog while a page or a sheet over it waits for the user to sign in.
    AuthDialog {}
}
