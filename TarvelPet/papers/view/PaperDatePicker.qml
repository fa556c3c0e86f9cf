// A date field for the day printed on a paper: the chosen day as text, and a click opens a month
// of days to pick from, with the previous and next month a click away. Days after `latest` are
// shown but cannot be picked, and the next-month arrow stops at the latest month. Picking a day
// fires `picked(date)` with that day; the caller keeps the date.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
import QtQuick.Controls
DSButton {
    id: field

    // The chosen day.
    property date date
    // The latest day that can be picked.
    property date latest
    // The month the grid shows; follows the chosen day each time the grid opens.
    property int shownYear: field.date.getFullYear()
    property int shownMonth: field.date.getMonth()

    signal picked(date date)

    function dayKey(d) { return d.getFullYear() * 10000 + d.getMonth() * 100 + d.getDate() }
    // Days are compared by their year, month (0-based) and day, never by moments.
    function isAfterLatest(year, month, day) { return year * 10000 + month * 100 + day > field.dayKey(field.latest) }
    function pick(year, month, day) {
        if (field.isAfterLatest(year, month, day))
            return
        field.picked(new Date(year, month, day))
        calendar.close()
    }
    function showMonth(delta) {
        const first = new Date(field.shownYear, field.shownMonth + delta, 1)
        field.shownYear = first.getFullYear()
        field.shownMonth = first.getMonth()
    }

    kind: DSButton.Secondary
    text: field.date.toLocaleDateString(Qt.locale(), Locale.LongFormat)
    onClicked: {
        field.shownYear = field.date.getFullYear()
        field.shownMonth = field.date.getMonth()
        calendar.open()
    }

    Popup {
        id: calendar
        objectName: "datePopup"
        // Named by what it picks: the field's own name ("Born", …).
        PopupName { popup: calendar; name: field.Accessible.name }
        y: field.height + DS.space.xs
        padding: DS.space.md
        background: Rectangle {
            radius: DS.radius.lg
            color: DS.color.surfaceRaised
            border.width: DS.size.hairline
            border.color: DS.color.border
        }

        Column {
            spacing: DS.space.sm
            Row {
                width: grid.width
                DSButton {
                    objectName: "earlierMonth"
                    kind: DSButton.Ghost
                    text: "‹"
                    Accessible.name: qsTr("Previous Month")
                    onClicked: field.showMonth(-1)
                }
                Text {
                    textFormat: Text.PlainText
                    width: grid.width - 2 * 28
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: new Date(field.shownYear, field.shownMonth, 1).toLocaleDateString(Qt.locale(), "MMMM yyyy")
                    font: DS.font.bodyMedium
                    color: DS.color.text
                }
                DSButton {
                    objectName: "laterMonth"
                    kind: DSButton.Ghost
                    text: "›"
                    Accessible.name: qsTr("Next Month")
                    enabled: field.shownYear * 12 + field.shownMonth < field.latest.getFullYear() * 12 + field.latest.getMonth()
                    onClicked: field.showMonth(1)
                }
            }
            DayOfWeekRow {
                width: grid.width
                locale: grid.locale
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string shortName
                    text: shortName
                    font: DS.font.footnote
                    color: DS.color.textTertiary
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            MonthGrid {
                id: grid
                objectName: "monthGrid"
                width: 7 * 32
                height: 6 * 28
                month: field.shownMonth
                year: field.shownYear
                locale: Qt.locale()
                delegate: Rectangle {
                    id: day
                    required property var model
                    readonly property bool later: field.isAfterLatest(day.model.year, day.model.month, day.model.day)
                    readonly property bool chosen: day.model.year * 10000 + day.model.month * 100 + day.model.day === field.dayKey(field.date)
                    objectName: "day_" + day.model.year + "_" + (day.model.month + 1) + "_" + day.model.day
                    radius: DS.radius.md
                    color: day.chosen ? DS.color.accentFill : "transparent"
                    enabled: !day.later
                    Accessible.role: Accessible.Button
                    Accessible.name: day.model.date.toLocaleDateString(Qt.locale(), Locale.LongFormat)
                    Accessible.onPressAction: field.pick(day.model.year, day.model.month, day.model.day)
                    MouseArea {
                        anchors.fill: parent
                        enabled: !day.later
                        onClicked: field.pick(day.model.year, day.model.month, day.model.day)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: day.model.day
                        font: DS.font.caption
                        color: day.chosen ? DS.color.onAccent
                             : day.later || day.model.month !== grid.month ? DS.color.textFaint : DS.color.text
                    }
                }
            }
        }
    }
}
