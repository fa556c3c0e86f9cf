// The sign-in form: an e-mail address, then the six-digit code mailed to it, in the mode "Sign In"
// or "Create Account". Everything it does goes through its AuthPanelModel (which calls the account
// store's sendCode / verify); the only error text is the store's `problem`. Hosts give the
// first step's texts and the capsule word; a host that passes `dismissible` gets a close button
// (and Escape) that emits `dismissRequested`. `succeeded` follows a verified code. The field of the
// step shown takes the keys as it shows, and is where the window puts them first. On a page the
// panel draws its own card; inside a sheet (the sign-in dialog) the sheet's frame is the card and
// the sheet answers Escape (`framed` and `cancelKey` false). Sign In with an address that has no
// account yet says so and offers Create Account, keeping the address.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Cloud
import TarvelPet.Cloud.View
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Layouts
Item {
    id: panel
    objectName: "authPanel"

    property string title: ""
    property string message: ""
    property string badge: ""
    property bool dismissible: false
    // Whether the panel draws its card (its fill, border and shadow) and answers Escape itself.
    property bool framed: true
    property bool cancelKey: true
    // The store it signs in through; none: the app's.
    property CloudAccount account: null
    property AuthPanelModel model: AuthPanelModel {
        account: panel.account
        title: panel.title
        message: panel.message
        onSucceeded: panel.succeeded()
    }

    // The main button (Send Code, then Sign In or Create Account).
    readonly property alias primaryButton: primaryButton

    signal dismissRequested()
    signal succeeded()

    readonly property string problem: panel.model.account ? panel.model.account.problem : ""

    implicitWidth: Math.min(480, column.implicitWidth + 48)
    implicitHeight: column.implicitHeight + 48
    Component.onCompleted: {
        panel.model.start()
        // Where the window gives the keys to the part that holds the form (a window made anew
        // after any sign-out), they go to the field of the step shown, not to the mode segments
        // above it: what is typed at once is the address.
        FocusReturn.preferFirst(emailField)
        FocusReturn.preferFirst(codeField)
    }

    DSShadow {
        visible: panel.framed
        anchors.fill: card
        anchors.margins: -extent
        cornerRadius: card.radius
        layers: DS.shadow.md
    }

    Rectangle {
        id: card
        objectName: "authCard"
        visible: panel.framed
        anchors.fill: parent
        radius: 16
        color: DS.color.surface
        border.width: DS.size.hairline
        border.color: DS.color.border
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Image {
                objectName: "authAppIcon"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                source: "qrc:/tarvel/tarvelpet.svg"
                sourceSize: Qt.size(80, 80)
                fillMode: Image.PreserveAspectFit
                Accessible.ignored: true
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Rectangle {
                    objectName: "authBadge"
                    visible: panel.badge.length > 0
                    implicitWidth: badgeText.implicitWidth + 16
                    implicitHeight: 20
                    radius: 10
                    color: DS.color.accentSoft
                    Text {
                        id: badgeText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: panel.badge
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: DS.color.accent
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "authHeadline"
                    Layout.fillWidth: true
                    text: panel.model.headline
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: DS.color.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "authExplanation"
                    Layout.fillWidth: true
                    text: panel.model.explanation
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: 12
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            DSButton {
                objectName: "authClose"
                visible: panel.dismissible
                Layout.alignment: Qt.AlignTop
                kind: DSButton.Ghost
                implicitWidth: 28
                implicitHeight: 28
                leftPadding: 0
                rightPadding: 0
                ToolTip.text: qsTr("Close")
                Accessible.name: qsTr("Close")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                background: Rectangle { radius: 14; color: DS.color.hover }
                contentItem: Image {
                    source: "image://icon/x?size=14&color=" + encodeURIComponent(DS.color.textSecondary)
                    sourceSize: Qt.size(14, 14)
                    fillMode: Image.Pad
                }
                onClicked: panel.dismissRequested()
            }
        }

        Segmented {
            objectName: "authModePicker"
            visible: !panel.model.sent
            enabled: !panel.model.working
            Layout.fillWidth: true
            fills: true
            // The modes by number, in the order of AuthPanelModel.Mode.
            tabs: [0, 1]
            title: mode => panel.model.titleOfMode(mode)
            selection: Number(panel.model.mode)
            onActivated: tab => panel.model.mode = tab
        }

        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            ControlSize.size: ControlSize.ExtraLarge
            Text {
                textFormat: Text.PlainText
                text: panel.model.sent ? qsTr("Six-digit code") : qsTr("Email")
                // The field below is named so.
                Accessible.ignored: true
                font.pixelSize: 12
                font.weight: Font.Medium
                color: DS.color.textSecondary
            }
            DSFormField {
                id: emailField
                objectName: "authEmailField"
                onVisibleChanged: if (visible) forceActiveFocus()
                visible: !panel.model.sent
                Layout.fillWidth: true
                placeholderText: qsTr("Your email address")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Accessible.name: qsTr("Email")
                text: panel.model.email
                onTextEdited: panel.model.email = text
                onAccepted: panel.model.send()
            }
            DSFormField {
                id: codeField
                objectName: "authCodeField"
                visible: panel.model.sent
                // The step that is shown takes the keyboard: typing goes on into the code.
                onVisibleChanged: if (visible) forceActiveFocus()
                Layout.fillWidth: true
                placeholderText: "000000"
                font.family: DS.font.mono.family
                inputMethodHints: Qt.ImhDigitsOnly
                Accessible.name: qsTr("Six-digit code")
                text: panel.model.code
                onTextEdited: panel.model.code = text
                onAccepted: panel.model.verify()
            }
            AuthErrorLine {
                objectName: "authError"
                visible: panel.problem.length > 0
                Layout.fillWidth: true
                text: panel.problem
            }
            // Sign In found no account for the address: the same address makes one. The keys go
            // on to Send Code, so that Return mails the code for the new account.
            DSButton {
                objectName: "authCreateInstead"
                visible: panel.model.offersCreate && !panel.model.sent
                enabled: !panel.model.working
                kind: DSButton.Secondary
                text: panel.model.titleOfMode(1)
                onClicked: {
                    panel.model.createAccountInstead()
                    primaryButton.forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }

        ColumnLayout {
            spacing: 12
            Layout.fillWidth: true
            DSButton {
                id: primaryButton
                objectName: "authPrimary"
                Layout.fillWidth: true
                ControlSize.size: ControlSize.Large
                kind: DSButton.Primary
                enabled: panel.model.primaryEnabled
                text: panel.model.primaryLabel
                missing: panel.model.working ? ""
                         : panel.model.sent ? qsTr("Type the six-digit code from the email first.")
                         : qsTr("Type your email address first.")
                onClicked: panel.model.primary()
            }
            DSButtonNote {
                Layout.fillWidth: true
                button: primaryButton
            }
            RowLayout {
                objectName: "authCodeActions"
                visible: panel.model.sent
                enabled: !panel.model.working
                spacing: 8
                Layout.fillWidth: true
                DSButton {
                    objectName: "authOtherAddress"
                    kind: DSButton.Ghost
                    text: qsTr("Use Another Address")
                    onClicked: panel.model.useAnotherAddress()
                }
                Item { Layout.fillWidth: true }
                DSButton {
                    objectName: "authResend"
                    kind: DSButton.Ghost
                    text: qsTr("Resend Code")
                    onClicked: panel.model.send()
                }
            }
        }

        AuthErrorLine {
            objectName: "authFirstLookNote"
            visible: !panel.model.sent && Number(panel.model.mode) === 1
            Layout.fillWidth: true
            icon: "paw-print"
            tint: DS.color.textSecondary
            text: qsTr("Your first look costs nothing. Moves are taught afterwards, and you see the price before you start.")
        }
    }

    Shortcut {
        enabled: panel.dismissible && panel.cancelKey && panel.visible
        sequence: StandardKey.Cancel
        onActivated: panel.dismissRequested()
    }
}
