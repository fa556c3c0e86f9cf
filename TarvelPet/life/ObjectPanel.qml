import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The settings form of a placed piece (see ObjectPanel.h): its parameters, its clips and its
// version. Every row reads the stored value through `panel` and writes each change back at once.
Pane {
    id: form
    objectName: "objectPanel"

    required property var panel

    width: 300
    padding: 12

    background: Rectangle {
        color: form.palette.window
        border.color: Qt.rgba(0, 0, 0, 0.12)
        radius: 10
    }

    // Hours and minutes as two digits of the user's language.
    function twoDigits(value, locale) {
        return (value < 10 ? locale.zeroDigit : "") + Number(value).toLocaleString(locale, "f", 0)
    }

    // After an edit the control shows the stored value again (an edit the store refused is undone).
    function restore(control, property, read) {
        control[property] = Qt.binding(function() { form.panel.revision; return read() })
    }

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            objectName: "settingsHeader"
            visible: form.panel.hasSettings
            text: qsTr("Settings")
            font.bold: true
        }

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

        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: form.panel.hasSettings ? 6 : 0
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Actions") }
            Label {
                objectName: "clipList"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                opacity: 0.7
                text: form.panel.clipList
            }
            Label { text: qsTr("Version") }
            Label {
                objectName: "version"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                opacity: 0.7
                text: form.panel.version
            }
        }
    }

    Component {
        id: toggleRow
        Switch {
            readonly property var param: parent.param
            objectName: "control." + param.id
            width: parent.width
            text: param.label
            checked: { form.panel.revision; return form.panel.toggleOn(param.id) }
            onToggled: {
                form.panel.setToggle(param.id, checked)
                form.restore(this, "checked", () => form.panel.toggleOn(param.id))
            }
        }
    }

    Component {
        id: sliderRow
        ColumnLayout {
            readonly property var param: parent.param
            width: parent.width
            spacing: 2
            Label { text: param.label }
            RowLayout {
                Layout.fillWidth: true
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
                Label {
                    objectName: "value." + param.id
                    Layout.minimumWidth: 32
                    horizontalAlignment: Text.AlignRight
                    font.family: "monospace"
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
            Label {
                objectName: "value." + param.id
                Layout.fillWidth: true
                text: param.label + ": " + form.panel.stepperText(current)
                elide: Text.ElideRight
            }
            Button {
                objectName: "down." + param.id
                text: "−"
                flat: true
                onClicked: form.panel.setNumber(param.id, current - 1)
            }
            Button {
                objectName: "up." + param.id
                text: "+"
                flat: true
                onClicked: form.panel.setNumber(param.id, current + 1)
            }
        }
    }

    Component {
        id: pickerRow
        RowLayout {
            readonly property var param: parent.param
            width: parent.width
            Label { text: param.label; Layout.fillWidth: true; elide: Text.ElideRight }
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
        RowLayout {
            readonly property var param: parent.param
            width: parent.width
            Label { text: param.label; Layout.fillWidth: true; elide: Text.ElideRight }
            SpinBox {
                id: hour
                objectName: "hour." + param.id
                from: 0; to: 23
                editable: true
                Layout.preferredWidth: 92
                textFromValue: form.twoDigits
                value: { form.panel.revision; return form.panel.timeHour(param.id) }
                onValueModified: {
                    form.panel.setTime(param.id, value, minute.value)
                    form.restore(this, "value", () => form.panel.timeHour(param.id))
                }
            }
            Label { text: ":" }
            SpinBox {
                id: minute
                objectName: "minute." + param.id
                from: 0; to: 59
                editable: true
                Layout.preferredWidth: 92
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
            Label { text: param.label }
            TextField {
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
