pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The pet card form: the name (when the form edits the Studio's), the sex, the birthday known as a
// date, roughly as an age (a stepper 0–40) or not at all, and the day it came home. CardFormModel
// decides what every change writes; the form keeps nothing. The date pickers offer no day after
// today.
Column {
    id: form
    objectName: "cardForm"

    property CardFormModel store: CardFormModel {}
    // The name field (shown when the form edits the Studio's name).
    readonly property Item nameField: nameInput

    spacing: 12

    component FormRow: Row {
        property alias label: rowLabel.text
        spacing: 12
        // The control beside it is named so.
        Text { textFormat: Text.PlainText; id: rowLabel; width: 96; anchors.verticalCenter: parent.verticalCenter; font.pixelSize: 13; color: DS.color.text; Accessible.ignored: true }
    }

    FormRow {
        visible: form.store.showsName
        label: qsTr("Name")
        DSFormField {
            id: nameInput
            objectName: "cardFormName"
            width: form.width - 108
            text: form.store.name
            placeholderText: form.store.namePrompt
            Accessible.name: qsTr("Name")
            // Each key changes the name; leaving the field or Return keeps it (writes the draft).
            onTextEdited: form.store.name = text
            onEditingFinished: form.store.keepName()
            onActiveFocusChanged: {
                form.store.setNameTyping(activeFocus)
                if (!activeFocus)
                    form.store.keepName()
            }
        }
    }

    FormRow {
        label: qsTr("Sex")
        Segmented {
            objectName: "cardFormSex"
            tabs: ["male", "female", "unknown"]
            title: tab => tab === "male" ? qsTr("Male") : tab === "female" ? qsTr("Female") : qsTr("Not Sure")
            selection: form.store.sex
            Accessible.name: qsTr("Sex")
            onActivated: tab => form.store.setSex(tab)
        }
    }

    FormRow {
        label: qsTr("Birthday")
        Segmented {
            objectName: "cardFormBirth"
            tabs: ["unknown", "date", "age"]
            title: tab => tab === "unknown" ? qsTr("Don't Know") : tab === "date" ? qsTr("Date") : qsTr("Roughly")
            selection: form.store.birth
            Accessible.name: qsTr("Birthday")
            onActivated: tab => form.store.chooseBirth(tab)
        }
    }

    FormRow {
        visible: form.store.birth === "date"
        label: qsTr("Born")
        DayPicker {
            objectName: "cardFormBorn"
            date: form.store.born
            last: form.store.today
            Accessible.name: qsTr("Born")
            onPicked: day => form.store.setBorn(day)
        }
    }

    FormRow {
        visible: form.store.birth === "age"
        label: ""
        // The age box is named so.
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: form.store.ageLabel; font.pixelSize: 13; color: DS.color.text; Accessible.ignored: true }
        SpinBox {
            objectName: "cardFormAge"
            from: 0
            to: 40
            value: form.store.age
            Accessible.name: form.store.ageLabel
            onValueModified: form.store.setAge(value)
        }
    }

    FormRow {
        label: ""
        DSSwitch {
            objectName: "cardFormCameHomeKnown"
            text: qsTr("I know when it came home")
            checked: form.store.cameHomeKnown
            onToggled: form.store.setCameHomeKnown(checked)
        }
    }

    FormRow {
        visible: form.store.cameHomeKnown
        label: qsTr("Came home")
        DayPicker {
            objectName: "cardFormCameHome"
            date: form.store.cameHome
            last: form.store.today
            Accessible.name: qsTr("Came home")
            onPicked: day => form.store.setCameHome(day)
        }
    }
}
