// The search field of the pages that filter: a 16 px magnifier, the text, and while there is text
// a clear button (a 14 px crossed circle), on a sunken well 210 × 28 with an 8 px corner and a
// hairline outline (in the focus colour while the field has the keyboard focus, with the 2 px focus
// ring of every control around the well then, however the focus came: a click in a field is where
// typing goes). The well keeps that size whatever the container offers; given more room it
// sits centred in it. The caller reads (or sets) `text` to filter its content. Clearing empties the
// text and leaves keyboard focus where it was; there is no submit action.
import QtQuick
import TarvelPet.Ui
import QtQuick.Layouts
import QtQuick.Templates as T
Item {
    id: search

    property alias text: input.text
    property string prompt

    readonly property real fieldWidth: 210

    implicitWidth: fieldWidth
    implicitHeight: DS.size.controlMD
    Layout.minimumWidth: fieldWidth
    Layout.preferredWidth: fieldWidth
    Layout.maximumWidth: fieldWidth
    Layout.minimumHeight: DS.size.controlMD
    Layout.preferredHeight: DS.size.controlMD
    Layout.maximumHeight: DS.size.controlMD

    Rectangle {
        id: well
        objectName: "searchWell"
        anchors.centerIn: parent
        width: search.fieldWidth
        height: DS.size.controlMD
        radius: DS.radius.md
        color: DS.color.surfaceSunken
        border.width: DS.size.hairline
        // The focus colour while the field has the keyboard focus, as a form field's outline.
        border.color: input.activeFocus ? DS.color.focus : DS.color.border

        DSFocusRing {
            objectName: "searchRing"
            cornerRadius: well.radius
            shown: input.activeFocus
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: DS.space.md
            anchors.rightMargin: DS.space.md
            spacing: DS.space.sm

            Image {
                objectName: "searchIcon"
                Layout.preferredWidth: DS.size.iconSM
                Layout.preferredHeight: DS.size.iconSM
                sourceSize.width: DS.size.iconSM
                sourceSize.height: DS.size.iconSM
                source: "image://icon/search?color=" + encodeURIComponent(DS.color.textTertiary.toString())
                        + "&size=" + DS.size.iconSM
            }

            T.TextField {
                id: input
                objectName: "searchInput"
                Layout.fillWidth: true
                Layout.fillHeight: true
                padding: 0
                verticalAlignment: TextInput.AlignVCenter
                font: DS.font.body
                color: DS.color.text
                selectionColor: DS.color.accent
                selectedTextColor: DS.color.onAccent
                placeholderText: search.prompt
                placeholderTextColor: DS.color.textTertiary
                // A screen reader names the field by its prompt, as a sighted person reads it.
                Accessible.name: search.prompt

                Text {
                    textFormat: Text.PlainText
                    objectName: "searchPrompt"
                    anchors.fill: parent
                    text: input.placeholderText
                    font: input.font
                    color: input.placeholderTextColor
                    verticalAlignment: input.verticalAlignment
                    elide: Text.ElideRight
                    visible: !input.length && !input.preeditText
                }
            }

            T.AbstractButton {
                id: clearButton
                objectName: "searchClear"
                visible: input.length > 0
                focusPolicy: Qt.NoFocus
                Layout.preferredWidth: DS.size.iconXS
                Layout.preferredHeight: DS.size.iconXS
                Accessible.name: qsTr("Clear")
                Accessible.onPressAction: clearButton.clicked()
                onClicked: input.clear()

                contentItem: Image {
                    sourceSize.width: DS.size.iconXS
                    sourceSize.height: DS.size.iconXS
                    source: "image://icon/circle-x?color=" + encodeURIComponent(DS.color.textTertiary.toString())
                            + "&size=" + DS.size.iconXS
                }
            }
        }
    }
}
