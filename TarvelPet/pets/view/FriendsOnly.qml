// The note a pet's profile and parent cards show instead of its photos and papers when those are
// for its person's friends only: a small lock, then the quiet line.
import QtQuick
import TarvelPet.Base
import TarvelPet.Papers.View
import TarvelPet.Pets.View
import TarvelPet.Ui
Row {
    id: friendsOnly
    objectName: "friendsOnly"

    property bool compact: false

    spacing: 8

    Image {
        readonly property int size: 14
        y: Math.max(0, (note.implicitHeight / Math.max(1, note.lineCount) - size) / 2)
        width: size
        height: size
        sourceSize.width: size
        sourceSize.height: size
        source: "image://icon/lock?color=" + encodeURIComponent(DS.color.textTertiary.toString()) + "&size=" + size
        Accessible.ignored: true
    }
    QuietLine {
        id: note
        width: Math.max(0, friendsOnly.width - 14 - friendsOnly.spacing)
        compact: friendsOnly.compact
        text: qsTr("Its photos and papers are for its person's friends.")
    }
}
