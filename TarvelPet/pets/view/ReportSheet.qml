// A pet's year as a report card: the card scaled down (dimmed until the account's year has
// loaded), a note on where the numbers come from, "Save Image" and "Share". A save that fails
// says so under the buttons. The pet's home page shows it in a sheet:
//
//   ReportSheet { petId: "me/miso-1a2b3c"; onClosed: sheet.close() }
import QtQuick
import TarvelPet.Pets.View
import TarvelPet.Ui
import QtQuick.Layouts
Rectangle {
    id: sheet
    objectName: "reportSheet"

    property alias petId: report.petId
    readonly property ReportSheetModel report: report

    signal closed()

    implicitWidth: 608
    implicitHeight: column.implicitHeight
    width: 608
    color: DS.color.surface

    ReportSheetModel { id: report }

    Component.onCompleted: report.load()

    Column {
        id: column
        width: parent.width

        SheetHeader {
            width: parent.width
            // Rounded as the sheet is when it stands in the app's rounded sheet frame.
            topRadius: sheet.radius
            title: report.title
            closeTitle: qsTr("Close")
            onCloseRequested: sheet.closed()
        }

        Item {
            width: parent.width
            height: preview.height + 2 * 24

            Rectangle {
                id: preview
                objectName: "reportPreview"
                x: 24
                y: 24
                width: 428.8
                height: 536
                anchors.horizontalCenter: parent.horizontalCenter
                radius: 12
                color: "transparent"
                clip: true
                opacity: report.loaded ? 1 : 0.4

                ReportCardItem {
                    objectName: "reportCard"
                    sheet: report
                    radius: 12
                    width: 428.8
                    height: 536
                    Accessible.role: Accessible.Graphic
                    Accessible.name: report.title
                    Accessible.description: report.accessibleDescription
                }
            }
        }

        Item {
            width: parent.width
            height: actions.implicitHeight + 24

            ColumnLayout {
                id: actions
                x: 24
                width: parent.width - 48
                spacing: DS.space.md

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Text {
                        textFormat: Text.PlainText
                        objectName: "reportNote"
                        Layout.fillWidth: true
                        text: qsTr("Hours and strokes are counted on this computer. Visits and gifts come from your account.")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Item { Layout.minimumWidth: 12; Layout.preferredWidth: 12 }
                    DSButton {
                        objectName: "reportSave"
                        kind: DSButton.Secondary
                        text: qsTr("Save Image")
                        onClicked: report.saveImage()
                    }
                    DSButton {
                        objectName: "reportShare"
                        kind: DSButton.Primary
                        text: qsTr("Share")
                        onClicked: report.shareImage()
                    }
                }

                RowLayout {
                    objectName: "reportProblem"
                    visible: report.problem !== ""
                    spacing: DS.space.xs
                    Layout.fillWidth: true

                    Image {
                        Layout.alignment: Qt.AlignTop
                        sourceSize.width: 12
                        sourceSize.height: 12
                        source: parent.visible ? "image://icon/triangle-alert?size=12&color="
                                                 + encodeURIComponent(DS.color.danger.toString()) : ""
                        Accessible.ignored: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "reportProblemText"
                        Layout.fillWidth: true
                        text: report.problem
                        font: DS.font.caption
                        color: DS.color.danger
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
