import QtQuick
import TarvelPet.Ui
// A band across a sheet, such as its action bar or its problem line, on a fill of its own whose
// outer corners follow the sheet's rounded frame: `bottomRadius` (a band at the bottom of the
// sheet) or `topRadius` (one at the top) is the sheet's `innerRadius`, 0 for square corners. The
// band's content goes inside it as children.
//
//   DSSheetStrip { width: parent.width; height: 64; color: DS.color.surface
//                  bottomRadius: sheet.innerRadius; DSButton { … } }
Item {
    id: strip

    property color color: DS.color.surface
    property real topRadius: 0
    property real bottomRadius: 0

    // One rounded fill, taller than the band by the radius of the corners it must not round, those
    // corners cut off by the band's edge.
    Item {
        anchors.fill: parent
        clip: strip.topRadius === 0 || strip.bottomRadius === 0
        Rectangle {
            objectName: "stripFill"
            readonly property real r: Math.max(strip.topRadius, strip.bottomRadius)
            y: strip.topRadius > 0 ? 0 : -r
            width: parent.width
            height: parent.height + (strip.topRadius > 0 ? 0 : r) + (strip.bottomRadius > 0 ? 0 : r)
            radius: r
            color: strip.color
        }
    }
}
