// The first-run overlay of the main window: over a scrim that keeps the window underneath from
// being used, one card that asks for a display the dock can be read on (only when TarvelPet runs
// without an X11 display) or walks through a three-card tour until it is finished or skipped.
// The OnboardingModel decides what shows and polls the trust check; this file only draws it.
// Return presses the card's main button.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Services.View
import TarvelPet.Ui
Item {
    id: overlay
    objectName: "onboarding"

    property OnboardingModel model: OnboardingModel {}

    visible: opacity > 0
    opacity: overlay.model.showing ? 1 : 0
    focus: overlay.model.showing
    Behavior on opacity {
        NumberAnimation { duration: DS.motion.smooth; easing: DS.motion.easing }
    }

    onVisibleChanged: if (visible) overlay.model.appeared()
    Component.onCompleted: if (visible) overlay.model.appeared()

    Keys.onReturnPressed: overlay.pressMain()
    Keys.onEnterPressed: overlay.pressMain()

    function pressMain() {
        if (overlay.model.needsPermission)
            overlay.model.openHelp()
        else
            overlay.model.next()
    }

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
                    objectName: "onboardingNotNow"
                    kind: DSButton.Ghost
                    text: qsTr("Not Now")
                    onClicked: overlay.model.notNow()
                }
                DSButton {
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
                        objectName: "onboardingSkip"
                        visible: overlay.model.card === 0
                        kind: DSButton.Ghost
                        text: qsTr("Skip")
                        onClicked: overlay.model.skip()
                    }
                    DSButton {
                        objectName: "onboardingBack"
                        visible: overlay.model.card > 0
                        kind: DSButton.Secondary
                        text: qsTr("Back")
                        onClicked: overlay.model.back()
                    }
                    DSButton {
                        id: nextButton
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
