// The first-run overlay of the main window: over a scrim that keeps the window underneath from
// being used, one card that asks for a display the dock can be read on (only when TarvelPet runs
// without an X11 display) or walks through a three-card tour until it is finished or skipped.
// The OnboardingModel decides what shows and polls the trust check; this file only draws it.
// The keyboard stays on the card while it shows: it starts on the card's main button, Tab and
// Shift+Tab go round the card's buttons (never to the rail behind the scrim), Return presses the
// focused button or else the main one, and Escape skips the tour (or, on the permission card,
// answers "Not Now").
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Services.View
import TarvelPet.Ui
FocusScope {
    id: overlay
    objectName: "onboarding"

    property OnboardingModel model: OnboardingModel {}
    // The trust poll rests while the window is closed or minimised. (The overlay's own visibility
    // follows the model, so its parent says whether the window is on screen.)
    Binding {
        target: overlay.model
        property: "onScreen"
        value: overlay.parent ? overlay.parent.PageLife.showing : false
    }

    // The card's buttons that take the keyboard now, in reading order.
    readonly property var keyButtons: [notNow, openHelp, skipButton, backButton, nextButton]
        .filter(b => b.visible && b.enabled && b.parent.visible)
    readonly property Item mainButton: overlay.model.needsPermission ? openHelp : nextButton
    readonly property bool taking: overlay.visible && overlay.model.showing

    visible: opacity > 0
    opacity: overlay.model.showing ? 1 : 0
    focus: overlay.model.showing
    Behavior on opacity {
        NumberAnimation { duration: DS.motion.smooth; easing: DS.motion.easing }
    }

    onVisibleChanged: if (visible) overlay.appear()
    // Finished or skipped: the keys go to the first control of the page under it.
    onTakingChanged: if (!overlay.taking) FocusReturn.focusHome(overlay)
    Component.onCompleted: if (visible) overlay.appear()
    // A new face (the permission card giving way to the tour) starts on its own main button, its
    // ring showing as after Tab.
    onMainButtonChanged: if (overlay.taking) overlay.mainButton.forceActiveFocus(Qt.TabFocusReason)

    function appear() {
        overlay.model.appeared()
        overlay.mainButton.forceActiveFocus(Qt.TabFocusReason)
    }

    Keys.onReturnPressed: overlay.pressMain()
    Keys.onEnterPressed: overlay.pressMain()
    Keys.onEscapePressed: overlay.dismiss()

    function pressMain() {
        if (overlay.model.needsPermission)
            overlay.model.openHelp()
        else
            overlay.model.next()
    }

    // Escape: the tour is skipped from any of its cards; the permission card is put off.
    function dismiss() {
        overlay.model.cancel()
    }

    // Tab and Shift+Tab go round the card's buttons: each button hands the keys to the card before
    // it would pass the focus on along the window's chain.
    function step(forward: bool) {
        const buttons = overlay.keyButtons
        if (buttons.length === 0)
            return
        const at = buttons.indexOf(overlay.Window.activeFocusItem)
        const n = buttons.length
        const to = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n
        buttons[to].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    Keys.onTabPressed: overlay.step(true)
    Keys.onBacktabPressed: overlay.step(false)

    // The scrim takes every click meant for the window underneath.
    Rectangle {
        anchors.fill: parent
        color: DS.color.scrim
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    DSShadow {
        anchors.fill: card
        anchors.margins: -extent
        cornerRadius: card.radius
        layers: DS.shadow.lg
    }

    Rectangle {
        id: card
        objectName: "onboardingCard"
        anchors.centerIn: parent
        width: Math.min(480, overlay.width - 2 * DS.space.xl2)
        height: content.implicitHeight + 2 * DS.space.xl2
        radius: DS.radius.xl
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border

        Column {
            id: content
            x: DS.space.xl2
            y: DS.space.xl2
            width: card.width - 2 * DS.space.xl2
            spacing: DS.space.xl

            // The header: icon tile, title, message; cross-fades when the card changes.
            Column {
                id: header
                width: parent.width
                spacing: DS.space.md
                opacity: 1
                Rectangle {
                    width: 40
                    height: 40
                    radius: DS.radius.md
                    color: DS.color.surfaceSunken
                    Image {
                        objectName: "onboardingIcon"
                        anchors.centerIn: parent
                        width: DS.size.iconMD
                        height: DS.size.iconMD
                        sourceSize.width: DS.size.iconMD
                        sourceSize.height: DS.size.iconMD
                        source: "image://icon/" + overlay.model.icon + "?color="
                                + encodeURIComponent(DS.color.text.toString()) + "&size=" + DS.size.iconMD
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "onboardingTitle"
                    width: parent.width
                    text: overlay.model.title
                    font: DS.font.title
                    color: DS.color.text
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "onboardingMessage"
                    width: parent.width
                    text: overlay.model.message
                    font: DS.font.body
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                }
                NumberAnimation on opacity {
                    id: fade
                    running: false
                    from: 0
                    to: 1
                    duration: overlay.model.needsPermission ? DS.motion.smooth : DS.motion.quick
                    easing: DS.motion.easing
                }
                Connections {
                    target: overlay.model
                    function onCardChanged() { fade.restart() }
                }
            }

            // Permission: three numbered steps, the waiting row once asked, the buttons.
            Column {
                objectName: "onboardingSteps"
                visible: overlay.model.needsPermission
                width: parent.width
                spacing: DS.space.md
                Repeater {
                    model: overlay.model.steps
                    delegate: Row {
                        id: step
                        required property string modelData
                        required property int index
                        spacing: DS.space.md
                        Rectangle {
                            width: 24
                            height: 24
                            radius: 12
                            color: DS.color.surfaceSunken
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: Number(step.index + 1).toLocaleString(Qt.locale(), "f", 0)
                                font: DS.font.captionMedium
                                color: DS.color.textSecondary
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: content.width - 24 - DS.space.md
                            topPadding: 4
                            text: step.modelData
                            font: DS.font.body
                            color: DS.color.text
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Row {
                id: waiting
                objectName: "onboardingWaiting"
                visible: overlay.model.needsPermission && overlay.model.asked
                width: parent.width
                spacing: DS.space.sm
                // A small busy indicator: an arc turning while the card waits.
                Item {
                    width: DS.size.iconSM
                    height: DS.size.iconSM
                    Image {
                        anchors.fill: parent
                        sourceSize.width: DS.size.iconSM
                        sourceSize.height: DS.size.iconSM
                        source: "image://icon/refresh-cw?color=" + encodeURIComponent(DS.color.textSecondary.toString())
                                + "&size=" + DS.size.iconSM
                        // Only while the row shows: a hidden overlay draws no frames.
                        RotationAnimation on rotation {
                            objectName: "onboardingWaitingTurn"
                            running: !DS.motion.reduced && waiting.visible
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - DS.size.iconSM - DS.space.sm
                    text: overlay.model.waitingText
                    font: DS.font.caption
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                }
            }

            Item {
                objectName: "onboardingPermissionButtons"
                visible: overlay.model.needsPermission
                width: parent.width
                height: notNow.height
                DSButton {
                    id: notNow
                    Keys.onTabPressed: overlay.step(true)
                    Keys.onBacktabPressed: overlay.step(false)
                    objectName: "onboardingNotNow"
                    kind: DSButton.Ghost
                    text: qsTr("Not Now")
                    onClicked: overlay.model.notNow()
                }
                DSButton {
                    id: openHelp
                    Keys.onTabPressed: overlay.step(true)
                    Keys.onBacktabPressed: overlay.step(false)
                    objectName: "onboardingOpenHelp"
                    anchors.right: parent.right
                    kind: DSButton.Primary
                    text: qsTr("Open Help")
                    onClicked: overlay.model.openHelp()
                }
            }

            // Tour: page dots, then Skip or Back, then Next / Get Started.
            Item {
                objectName: "onboardingTourButtons"
                visible: !overlay.model.needsPermission
                width: parent.width
                height: nextButton.height
                Row {
                    objectName: "onboardingDots"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.xs
                    Accessible.role: Accessible.Indicator
                    Accessible.name: overlay.model.dotsLabel
                    Repeater {
                        model: overlay.model.cardCount
                        delegate: Rectangle {
                            required property int index
                            width: 8
                            height: 8
                            radius: 4
                            color: index === overlay.model.card ? DS.color.accentFill : DS.color.borderStrong
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: DS.space.sm
                    DSButton {
                        id: skipButton
                        Keys.onTabPressed: overlay.step(true)
                        Keys.onBacktabPressed: overlay.step(false)
                        objectName: "onboardingSkip"
                        visible: overlay.model.card === 0
                        kind: DSButton.Ghost
                        text: qsTr("Skip")
                        onClicked: overlay.model.skip()
                    }
                    DSButton {
                        id: backButton
                        Keys.onTabPressed: overlay.step(true)
                        Keys.onBacktabPressed: overlay.step(false)
                        objectName: "onboardingBack"
                        visible: overlay.model.card > 0
                        kind: DSButton.Secondary
                        text: qsTr("Back")
                        onClicked: overlay.model.back()
                    }
                    DSButton {
                        id: nextButton
                        Keys.onTabPressed: overlay.step(true)
                        Keys.onBacktabPressed: overlay.step(false)
                        objectName: "onboardingNext"
                        kind: DSButton.Primary
                        text: overlay.model.lastCard ? qsTr("Get Started") : qsTr("Next")
                        onClicked: overlay.model.next()
                    }
                }
            }
        }
    }
}
