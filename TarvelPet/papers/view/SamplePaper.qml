// The drawn stand-in for a page of a paper handed in without pictures (the sample papers): a
// 192 × 160 white sheet, scaled uniformly to fit the space it is given and centred in it, always
// in the light colours whatever the appearance. The kind's title in capitals with "Sample", a
// rule, the issuer, "Name" and up to four of the pet's facts, and at the bottom the number beside
// a seal. Every text stays on one line and is cut at its end.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Item {
    id: frame
    objectName: "samplePaper"

    // The paper (a `submission`).
    property var paper

    PaperPagesModel {
        id: look
        paper: frame.paper
    }

    Rectangle {
        id: sheet
        objectName: "sampleSheet"
        width: 192
        height: 160
        anchors.centerIn: parent
        scale: look.sheetScale(frame.width, frame.height)
        color: look.sheetSurface
        border.width: 1
        border.color: look.sheetBorder
        Accessible.ignored: true

        Column {
            x: 16
            y: 16
            width: sheet.width - 32
            // Above the bottom row.
            height: sheet.height - 32 - seal.height - 8
            clip: true
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, parent.width - sampleWord.implicitWidth - 8)
                    anchors.baseline: sampleWord.baseline
                    text: look.sheetHeading
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: look.sheetText
                    elide: Text.ElideRight
                }
                Item { width: Math.max(0, parent.width - parent.children[0].width - sampleWord.implicitWidth - 16); height: 1 }
                Text {
                    id: sampleWord
                    textFormat: Text.PlainText
                    text: qsTr("Sample")
                    font.pixelSize: 11
                    color: look.sheetTertiary
                }
            }
            Rectangle { width: parent.width; height: 1; color: look.sheetRule }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: frame.paper ? frame.paper.issuer : ""
                font.pixelSize: 11
                color: look.sheetSecondary
                elide: Text.ElideRight
            }
            Column {
              id: rows
              // The room left above the bottom row: a row that does not fit whole is left out.
              readonly property real room: parent.height - rows.y
              width: parent.width
              spacing: 4
              Repeater {
                model: look.sheetRows
                delegate: Item {
                    id: row
                    required property var modelData
                    width: parent ? parent.width : 0
                    height: value.implicitHeight
                    opacity: row.y + row.height <= rows.room ? 1 : 0
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        text: row.modelData.label
                        font.pixelSize: 11
                        color: look.sheetSecondary
                        width: Math.min(implicitWidth, row.width / 2)
                        elide: Text.ElideRight
                    }
                    Text {
                        id: value
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        width: Math.min(implicitWidth, row.width - label.width - 8)
                        horizontalAlignment: Text.AlignRight
                        text: row.modelData.value
                        font.pixelSize: 11
                        color: look.sheetText
                        elide: Text.ElideRight
                    }
                }
              }
            }
        }

        // The bottom row: the number and the seal, 16 in from the sheet's edges.
        Text {
            textFormat: Text.PlainText
            objectName: "sampleNumber"
            x: 16
            anchors.bottom: seal.bottom
            width: sheet.width - 32 - seal.width - 8
            text: look.numberLine
            font.pixelSize: 12
            font.family: DS.font.mono.family
            color: look.sheetText
            elide: Text.ElideRight
        }
        Rectangle {
            id: seal
            x: sheet.width - 16 - width
            y: sheet.height - 16 - height
            width: 40
            height: 40
            radius: 20
            color: "transparent"
            border.width: 1
            border.color: look.sheetAccent
            Image {
                anchors.centerIn: parent
                width: 20
                height: 20
                sourceSize.width: 20
                sourceSize.height: 20
                source: "image://icon/shield-check?size=20&color=" + encodeURIComponent(look.sheetAccent.toString())
            }
        }
    }
}
