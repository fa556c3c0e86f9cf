import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Shapes
// A hand-drawn arrow pointing right, from the lower left up to a tip on the right, with a two-stroke
// head: the door artwork's "becomes". It fills whatever rectangle it is given; stroked 1.5 px with
// round ends in the secondary text colour at 65 %.
Shape {
    id: arrow

    Accessible.ignored: true
    opacity: 0.65
    antialiasing: true

    ShapePath {
        strokeColor: DS.color.textSecondary
        strokeWidth: 1.5
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        miterLimit: 10
        startX: 0.12 * arrow.width
        startY: 0.74 * arrow.height
        PathCubic {
            x: 0.87 * arrow.width; y: 0.39 * arrow.height
            control1X: 0.32 * arrow.width; control1Y: 0.08 * arrow.height
            control2X: 0.62 * arrow.width; control2Y: 0.12 * arrow.height
        }
        PathMove { x: 0.65 * arrow.width; y: 0.33 * arrow.height }
        PathLine { x: 0.87 * arrow.width; y: 0.39 * arrow.height }
        PathLine { x: 0.86 * arrow.width; y: 0.08 * arrow.height }
    }
}
