import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// A date field that opens a month of days to pick from: the shown month steps back and forth,
// days after `last` cannot be picked. Hands the chosen day to `picked`; shows `date` otherwise.
Button {
    id: field

    property date date
    property date last
    signal picked(date day)

    text: Qt.formatDate(field.date, Qt.locale(), Locale.ShortFormat)
    contentItem: Text {
        textFormat: Text.PlainText
        text: field.text
        font: field.font
        color: field.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    onClicked: {
        grid.month = field.date.getMonth()
        grid.year = field.date.getFullYear()
        popup.open()
    }

    Popup {
        id: popup
        objectName: "dayPickerPopup"
        // Named by what it picks: the field's own name ("Born", …).
        PopupName { popup: popup; name: field.Accessible.name }
        y: field.height + 4
        padding: 12
        background: Rectangle { radius: 12; color: DS.color.card; border.color: DS.color.separator }

        Column {
            spacing: 8
            Row {
                spacing: 8
                ToolButton {
                    text: "‹"
                    Accessible.name: qsTr("Previous Month")
                    onClicked: { if (grid.month === 0) { grid.month = 11; grid.year -= 1 } else grid.month -= 1 }
                }
                Text {
                    textFormat: Text.PlainText
                    width: 140
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: Qt.locale().standaloneMonthName(grid.month) + " " + grid.year
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: DS.color.text
                }
                ToolButton {
                    text: "›"
                    Accessible.name: qsTr("Next Month")
                    enabled: grid.year < field.last.getFullYear() || (grid.year === field.last.getFullYear() && grid.month < field.last.getMonth())
                    onClicked: { if (grid.month === 11) { grid.month = 0; grid.year += 1 } else grid.month += 1 }
                }
            }
            DayOfWeekRow { locale: grid.locale; width: grid.width }
            // Not in a bound component: MonthGrid marks each day's context at completion, and a
            // day made in a bound component has an internal context that refuses it (Qt then warns
            // once per day, 42 times per grid).
            MonthGrid {
                id: grid
                objectName: "dayPickerGrid"
                delegate: Text {
                    textFormat: Text.PlainText
                    required property var model
                    readonly property bool future: model.date > field.last
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: model.day
                    font.pixelSize: 12
                    opacity: model.month === grid.month ? (future ? 0.3 : 1) : 0.35
                    color: DS.color.text
                }
                onClicked: day => {
                    if (day > field.last)
                        return
                    field.picked(day)
                    popup.close()
                }
            }
        }
    }
}
