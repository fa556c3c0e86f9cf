// The settings form of a placed piece, fed by its ObjectPanel (the stage opens it in a popup):
// its parameters, its clips and its version, as a grouped form on the background colour, each
// group a card on the surface colour. Every row reads the stored value through `panel` and writes
// each change back at once; the form keeps no value of its own.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Life
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Layouts
Pane {
    id: form
    objectName: "objectPanel"

    required property ObjectPanel panel
    // Set while no compositor blends the pop-up (see PopupShape): the translucent rim is then
    // drawn as the opaque colour it has over the form's ground, not as its premultiplied, near-black one.
    property bool opaqueEdges: false

    // The form's fixed width; its height follows the rows.
    width: 300
    padding: DS.space.md

    // The time fields are stock spin boxes that draw from the palette: map it onto the design
    // colours so they follow DS.dark with the rest of the form.
    palette.window: DS.color.background
    palette.windowText: DS.color.text
    palette.base: DS.color.surfaceSunken
    palette.alternateBase: DS.color.surface
    palette.text: DS.color.text
    palette.button: DS.color.surface
    palette.buttonText: DS.color.text
    palette.highlight: DS.color.accentFill
    palette.highlightedText: DS.color.onAccent
    palette.placeholderText: DS.color.textTertiary
    palette.light: DS.color.surfaceRaised
    palette.midlight: DS.color.surface
    palette.mid: DS.color.fieldBorder
    palette.dark: DS.color.fieldBorder
    palette.shadow: DS.color.borderStrong
    font: DS.font.body

    background: Rectangle {
        id: ground
        objectName: "panelBackground"
        color: DS.color.background
        border.width: DS.size.hairline
        border.color: form.opaqueEdges ? Qt.tint(color, DS.color.border) : DS.color.border
        radius: DS.radius.lg

        // Without a compositor the window is cut to the form's outline, and a pixel the outline
        // keeps shows its colour over black: the antialiased corners, only partly covered by the
        // ground, would show darker than the rim. Under it lies the rim's own colour then.
        Rectangle {
            objectName: "panelBackdrop"
            z: -1
            anchors.fill: parent
            visible: form.opaqueEdges
            color: ground.border.color
        }
    }

    // Hours and minutes as two digits of the user's language.
    function twoDigits(value, locale) {
        return (value < 10 ? locale.zeroDigit : "") + Number(value).toLocaleString(locale, "f", 0)
    }

    // After an edit the control shows the stored value again (an edit the store refused is undone).
    function restore(control, property, read) {
        control[property] = Qt.binding(function() { form.panel.revision; return read() })
    }

    // A group of rows on a card.
    component Card: Rectangle {
        default property alias rows: column.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 2 * DS.space.md
        color: DS.color.surface
        radius: DS.radius.md
        border.width: DS.size.hairline
        border.color: DS.color.separator
        ColumnLayout {
            id: column
            x: DS.space.md
            y: DS.space.md
            width: parent.width - 2 * DS.space.md
            spacing: DS.space.md
        }
    }

    // A row's label when it is not laid out by RowLabeledContentStyle.
    component RowText: Text {
        textFormat: Text.PlainText
        font: DS.font.body
        color: DS.color.text
        elide: Text.ElideRight
    }

    // The one child of the pane: the pane's height follows it.
    ColumnLayout {
        width: form.availableWidth
        spacing: DS.space.sm

        Text {
            textFormat: Text.PlainText
            objectName: "settingsHeader"
            visible: form.panel.hasSettings
            Layout.leftMargin: DS.space.xs
            text: qsTr("Settings")
            font: DS.font.headline
            color: DS.color.text
        }

        Card {
            objectName: "settingsCard"
            visible: form.panel.hasSettings
            Repeater {
                model: form.panel.rows
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: "row." + modelData.id
                    Layout.fillWidth: true
                    // The row's editor, made by the form for the row's kind of parameter.
                    property Item editor: null
                    implicitHeight: row.editor ? row.editor.implicitHeight : 0
                    Component.onCompleted: {
                        row.editor = form.editorFor(row.modelData.control).createObject(row, {
                            param: row.modelData,
                            width: Qt.binding(() => row.width)
                        })
                    }
                }
            }
        }

        Card {
            objectName: "infoCard"
            Layout.topMargin: form.panel.hasSettings ? DS.space.xs : 0
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: DS.space.md
                rowSpacing: DS.space.md
                RowText { objectName: "actionsLabel"; text: qsTr("Actions") }
                Text {
                    textFormat: Text.PlainText
                    objectName: "clipList"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.Wrap
                    font: DS.font.body
                    color: DS.color.textSecondary
                    text: form.panel.clipList
                }
                RowText { objectName: "versionLabel"; text: qsTr("Version") }
                Text {
                    textFormat: Text.PlainText
                    objectName: "version"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    font: DS.font.body
                    color: DS.color.textSecondary
                    text: form.panel.version
                }
            }
        }
    }

    // The editor of each kind of parameter.
    function editorFor(control) {
        switch (control) {
        case "toggle": return toggleRow
        case "slider": return sliderRow
        case "stepper": return stepperRow
        case "picker": return pickerRow
        case "time": return timeRow
        default: return textRow
        }
    }

    Component {
        id: toggleRow
        RowLabeledContentStyle {
            id: toggleEditor
            // The parameter it edits, handed in as the row makes it.
            property var param: ({ id: "", label: "", min: 0, max: 1, options: [] })
            width: parent.width
            label: toggleEditor.param.label
            DSSwitch {
                id: toggle
                objectName: "control." + toggleEditor.param.id
                checked: { form.panel.revision; return form.panel.toggleOn(toggleEditor.param.id) }
                onToggled: {
                    form.panel.setToggle(toggleEditor.param.id, toggle.checked)
                    form.restore(toggle, "checked", () => form.panel.toggleOn(toggleEditor.param.id))
                }
            }
        }
    }

    Component {
        id: sliderRow
        ColumnLayout {
            id: sliderEditor
            // The parameter it edits, handed in as the row makes it.
            property var param: ({ id: "", label: "", min: 0, max: 1, options: [] })
            width: parent.width
            spacing: DS.space.xxs
            RowText { Layout.fillWidth: true; text: sliderEditor.param.label }
            RowLayout {
                Layout.fillWidth: true
                spacing: DS.space.sm
                DSSlider {
                    id: slider
                    objectName: "control." + sliderEditor.param.id
                    Layout.fillWidth: true
                    from: sliderEditor.param.min
                    to: sliderEditor.param.max
                    value: { form.panel.revision; return form.panel.number(sliderEditor.param.id) }
                    // Every value the handle passes is stored.
                    onMoved: {
                        form.panel.setNumber(sliderEditor.param.id, slider.value)
                        form.restore(slider, "value", () => form.panel.number(sliderEditor.param.id))
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "value." + sliderEditor.param.id
                    Layout.minimumWidth: DS.size.controlLG
                    horizontalAlignment: Text.AlignRight
                    font: DS.font.mono
                    color: DS.color.textSecondary
                    text: form.panel.sliderText(slider.value)
                }
            }
        }
    }

    Component {
        id: stepperRow
        RowLayout {
            id: stepperEditor
            // The parameter it edits, handed in as the row makes it.
            property var param: ({ id: "", label: "", min: 0, max: 1, options: [] })
            readonly property real current: { form.panel.revision; return form.panel.number(stepperEditor.param.id) }
            width: parent.width
            spacing: DS.space.xs
            RowText {
                objectName: "value." + stepperEditor.param.id
                Layout.fillWidth: true
                text: stepperEditor.param.label + ": " + form.panel.stepperText(stepperEditor.current)
            }
            DSButton {
                objectName: "down." + stepperEditor.param.id
                kind: DSButton.Secondary
                text: "−"
                onClicked: form.panel.setNumber(stepperEditor.param.id, stepperEditor.current - 1)
            }
            DSButton {
                objectName: "up." + stepperEditor.param.id
                kind: DSButton.Secondary
                text: "+"
                onClicked: form.panel.setNumber(stepperEditor.param.id, stepperEditor.current + 1)
            }
        }
    }

    Component {
        id: pickerRow
        RowLabeledContentStyle {
            id: pickerEditor
            // The parameter it edits, handed in as the row makes it.
            property var param: ({ id: "", label: "", min: 0, max: 1, options: [] })
            width: parent.width
            label: pickerEditor.param.label
            DSPicker {
                id: picker
                objectName: "control." + pickerEditor.param.id
                model: pickerEditor.param.options
                currentIndex: { form.panel.revision; return pickerEditor.param.options.indexOf(form.panel.text(pickerEditor.param.id)) }
                onActivated: index => {
                    form.panel.setText(pickerEditor.param.id, pickerEditor.param.options[index])
                    form.restore(picker, "currentIndex", () => pickerEditor.param.options.indexOf(form.panel.text(pickerEditor.param.id)))
                }
            }
        }
    }

    Component {
        id: timeRow
        RowLabeledContentStyle {
            id: timeEditor
            // The parameter it edits, handed in as the row makes it.
            property var param: ({ id: "", label: "", min: 0, max: 1, options: [] })
            width: parent.width
            label: timeEditor.param.label
            SpinBox {
                id: hour
                objectName: "hour." + timeEditor.param.id
                from: 0; to: 23
                editable: true
                width: 2 * DS.size.controlXL
                textFromValue: form.twoDigits
                value: { form.panel.revision; return form.panel.timeHour(timeEditor.param.id) }
                onValueModified: {
                    form.panel.setTime(timeEditor.param.id, hour.value, minute.value)
                    form.restore(hour, "value", () => form.panel.timeHour(timeEditor.param.id))
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: DS.space.xs
                rightPadding: DS.space.xs
                text: ":"
                font: DS.font.body
                color: DS.color.text
            }
            SpinBox {
                id: minute
                objectName: "minute." + timeEditor.param.id
                from: 0; to: 59
                editable: true
                width: 2 * DS.size.controlXL
                textFromValue: form.twoDigits
                value: { form.panel.revision; return form.panel.timeMinute(timeEditor.param.id) }
                onValueModified: {
                    form.panel.setTime(timeEditor.param.id, hour.value, minute.value)
                    form.restore(minute, "value", () => form.panel.timeMinute(timeEditor.param.id))
                }
            }
        }
    }

    Component {
        id: textRow
        RowLayout {
            id: textEditor
            // The parameter it edits, handed in as the row makes it.
            property var param: ({ id: "", label: "", min: 0, max: 1, options: [] })
            width: parent.width
            spacing: DS.space.md
            RowText { objectName: "label." + textEditor.param.id; text: textEditor.param.label }
            DSFormField {
                id: field
                objectName: "control." + textEditor.param.id
                Layout.fillWidth: true
                placeholderText: textEditor.param.label
                text: { form.panel.revision; return form.panel.text(textEditor.param.id) }
                onTextEdited: {
                    form.panel.setText(textEditor.param.id, field.text)
                    if (form.panel.text(textEditor.param.id) !== field.text)
                        form.restore(field, "text", () => form.panel.text(textEditor.param.id))
                }
            }
        }
    }
}
