import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvelPet

// The settings form of a placed piece (see ObjectPanel.h): its parameters, its clips and its
// version, as a grouped form on the background colour, each group a card on the surface colour.
// Every row reads the stored value through `panel` and writes each change back at once.
Pane {
    id: form
    objectName: "objectPanel"

    required property var panel

    // The form's fixed width; its height follows the rows.
    width: 300
    padding: DS.space.md

    // The stock controls (switch, slider, picker, time fields) draw from the palette: map it onto
    // the design colours so they follow DS.dark with the rest of the form.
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
        objectName: "panelBackground"
        color: DS.color.background
        border.width: DS.size.hairline
        border.color: DS.color.border
        radius: DS.radius.lg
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
        font: DS.font.body
        color: DS.color.text
        elide: Text.ElideRight
    }

    contentItem: ColumnLayout {
        spacing: DS.space.sm

        Text {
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
                delegate: Loader {
                    id: row
                    required property var modelData
                    readonly property var param: modelData
                    objectName: "row." + modelData.id
                    Layout.fillWidth: true
                    sourceComponent: {
                        switch (modelData.control) {
                        case "toggle": return toggleRow
                        case "slider": return sliderRow
                        case "stepper": return stepperRow
                        case "picker": return pickerRow
                        case "time": return timeRow
                        default: return textRow
                        }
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

    Component {
        id: toggleRow
        RowLabeledContentStyle {
            readonly property var param: parent.param
            width: parent.width
            label: param.label
            Switch {
                objectName: "control." + param.id
                padding: 0
                checked: { form.panel.revision; return form.panel.toggleOn(param.id) }
                onToggled: {
                    form.panel.setToggle(param.id, checked)
                    form.restore(this, "checked", () => form.panel.toggleOn(param.id))
                }
            }
        }
    }

    Component {
        id: sliderRow
        ColumnLayout {
            readonly property var param: parent.param
            width: parent.width
            spacing: DS.space.xxs
            RowText { Layout.fillWidth: true; text: param.label }
            RowLayout {
                Layout.fillWidth: true
                spacing: DS.space.sm
                Slider {
                    id: slider
                    objectName: "control." + param.id
                    Layout.fillWidth: true
                    from: param.min
                    to: param.max
                    value: { form.panel.revision; return form.panel.number(param.id) }
                    // Every value the handle passes is stored.
                    onMoved: {
                        form.panel.setNumber(param.id, value)
                        form.restore(this, "value", () => form.panel.number(param.id))
                    }
                }
                Text {
                    objectName: "value." + param.id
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
            readonly property var param: parent.param
            readonly property real current: { form.panel.revision; return form.panel.number(param.id) }
            width: parent.width
            spacing: DS.space.xs
            RowText {
                objectName: "value." + param.id
                Layout.fillWidth: true
                text: param.label + ": " + form.panel.stepperText(current)
            }
            DSButton {
                objectName: "down." + param.id
                kind: DSButton.Secondary
                text: "−"
                onClicked: form.panel.setNumber(param.id, current - 1)
            }
            DSButton {
                objectName: "up." + param.id
                kind: DSButton.Secondary
                text: "+"
                onClicked: form.panel.setNumber(param.id, current + 1)
            }
        }
    }

    Component {
        id: pickerRow
        RowLabeledContentStyle {
            readonly property var param: parent.param
            width: parent.width
            label: param.label
            ComboBox {
                objectName: "control." + param.id
                model: param.options
                currentIndex: { form.panel.revision; return param.options.indexOf(form.panel.text(param.id)) }
                onActivated: index => {
                    form.panel.setText(param.id, param.options[index])
                    form.restore(this, "currentIndex", () => param.options.indexOf(form.panel.text(param.id)))
                }
            }
        }
    }

    Component {
        id: timeRow
        RowLabeledContentStyle {
            readonly property var param: parent.param
            width: parent.width
            label: param.label
            SpinBox {
                id: hour
                objectName: "hour." + param.id
                from: 0; to: 23
                editable: true
                width: 2 * DS.size.controlXL
                textFromValue: form.twoDigits
                value: { form.panel.revision; return form.panel.timeHour(param.id) }
                onValueModified: {
                    form.panel.setTime(param.id, value, minute.value)
                    form.restore(this, "value", () => form.panel.timeHour(param.id))
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: DS.space.xs
                rightPadding: DS.space.xs
                text: ":"
                font: DS.font.body
                color: DS.color.text
            }
            SpinBox {
                id: minute
                objectName: "minute." + param.id
                from: 0; to: 59
                editable: true
                width: 2 * DS.size.controlXL
                textFromValue: form.twoDigits
                value: { form.panel.revision; return form.panel.timeMinute(param.id) }
                onValueModified: {
                    form.panel.setTime(param.id, hour.value, value)
                    form.restore(this, "value", () => form.panel.timeMinute(param.id))
                }
            }
        }
    }

    Component {
        id: textRow
        RowLayout {
            readonly property var param: parent.param
            width: parent.width
            spacing: DS.space.md
            RowText { objectName: "label." + param.id; text: param.label }
            DSFormField {
                objectName: "control." + param.id
                Layout.fillWidth: true
                placeholderText: param.label
                text: { form.panel.revision; return form.panel.text(param.id) }
                onTextEdited: {
                    form.panel.setText(param.id, text)
                    if (form.panel.text(param.id) !== text)
                        form.restore(this, "text", () => form.panel.text(param.id))
                }
            }
        }
    }
}
