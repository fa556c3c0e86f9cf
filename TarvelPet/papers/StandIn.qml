// The picture of an invented pet: the still of the installed piece `look`, tinted with the coat
// colour `coat` (an index into the sample's five coat colours), fitted into the frame it is given.
// A look that is not installed leaves the frame empty. As on piece cards, the dark appearance
// lays a soft light glow around the picture so that a black cat stays visible.
//
//   StandIn { width: 64; height: 64; look: "tarvel/owl"; coat: 2 }
import QtQuick
import TarvelPet.Papers
import TarvelPet.Ui

StandInPicture {
    objectName: "standIn"
    enabled: false
    halo: DS.dark ? DS.color.skyMist : "transparent"
    Accessible.ignored: true
}
