import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The sheet that brings one picture, animated picture or short video onto the Tarvel: a preview
// (a small spinner while the file is read), its name, its category and whether it breathes, then
// "Put it on the Tarvel". It reads the file once when it opens; closing it stops the reading.
// Cancel, Escape, an unreadable file and a piece put on the Tarvel all emit `done`; the landing
// page then lets the sheet go. Return, in the name field too, puts the piece on the Tarvel.
DSSheet {
    id: sheet
    objectName: "uploadSheet"
    title: qsTr("Bring a picture")
    panelName: "uploadSheetBackground"
    defaultButton: putButton

    // The file to bring in, the page's note function, and what the page does once the sheet is
    // done (given with the others when the sheet is made: the reading may end, and the sheet be
    // done, before whoever made it could connect to `done`).
    property url url
    property var say
    property var finish
    readonly property UploadSheetModel model: store

    signal done()
    onDone: if (sheet.finish) sheet.finish()

    UploadSheetModel {
        id: store
        onCloseRequested: sheet.done()
    }

    width: DS.size.sheetWidth
    onClosed: sheet.done()
    Component.onCompleted: {
        sheet.open()
        store.open(sheet.url, sheet.say)
    }

    contentItem: Column {
        objectName: "uploadSheetColumn"

        SheetHeader {
            id: uploadHeader
            width: parent.width
            topRadius: sheet.innerRadius
            cancelKey: false
            title: sheet.title
            closeTitle: qsTr("Cancel")
            onCloseRequested: sheet.done()
        }

        Column {
            x: DS.space.xl2
            width: parent.width - 2 * DS.space.xl2
            topPadding: DS.space.xl2
            bottomPadding: DS.space.xl2
            spacing: DS.space.xl

            Rectangle {
                objectName: "uploadPreview"
                width: parent.width
                height: 80
                radius: DS.radius.xl
                color: DS.color.surfaceSunken
                BusyIndicator {
                    objectName: "uploadLoading"
                    anchors.centerIn: parent
                    width: DS.size.controlSM
                    height: DS.size.controlSM
                    visible: !store.loaded
                    running: visible
                }
                StudioPicture {
                    objectName: "uploadPicture"
                    anchors.fill: parent
                    anchors.margins: DS.space.lg
                    visible: store.loaded
                    image: store.preview
                    Accessible.ignored: true
                }
            }

            Column {
                width: parent.width
                spacing: DS.space.xs
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Name")
                    font: DS.font.captionMedium
                    color: DS.color.text
                }
                DSFormField {
                    objectName: "uploadName"
                    width: parent.width
                    text: store.name
                    onTextEdited: store.name = text
                    // Return here puts the piece on the Tarvel, as the sheet's button does.
                    onAccepted: if (putButton.enabled) putButton.clicked()
                    Accessible.name: qsTr("Name")
                }
            }

            Column {
                spacing: DS.space.sm
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Category")
                    font: DS.font.captionMedium
                    color: DS.color.text
                }
                Segmented {
                    objectName: "uploadKind"
                    tabs: store.kinds
                    selection: store.kind
                    title: tab => store.kindTitle(tab)
                    onActivated: tab => store.kind = tab
                }
            }

            DSSwitch {
                objectName: "uploadBreathes"
                text: qsTr("Breathes gently")
                font: DS.font.body
                checked: store.breathes
                onToggled: store.breathes = checked
            }
        }

        Rectangle {
            width: parent.width
            height: DS.size.hairline
            color: DS.color.separator
        }

        DSSheetStrip {
            objectName: "uploadActions"
            width: parent.width
            height: putButton.implicitHeight + 2 * DS.space.lg
            color: DS.color.surface
            bottomRadius: sheet.innerRadius
            DSButton {
                id: putButton
                objectName: "uploadPut"
                anchors.right: parent.right
                anchors.rightMargin: DS.space.lg
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Primary
                text: qsTr("Put it on the Tarvel")
                enabled: store.canPut
                onClicked: store.put(sheet.say)
            }
        }
    }
}
