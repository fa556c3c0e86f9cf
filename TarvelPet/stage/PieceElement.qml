import QtQuick

// What assistive technologies see of one piece on the ledge: a button named after the piece whose
// press runs the piece's primary action. It draws nothing and takes no pointer.
Item {
    id: element

    property string label

    signal pressed

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: element.pressed()
}
