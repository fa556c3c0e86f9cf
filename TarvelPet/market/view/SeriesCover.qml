// The tile of a series pack: its cover work's art, or the layers icon when it has none listed.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Rectangle {
    id: cover
    property var series
    width: 48
    height: 48
    radius: 8
    color: DS.color.card
    clip: true
    SeriesDetailModel {
        id: coverModel
        series: cover.series
    }
    WorkArt {
        anchors.fill: parent
        visible: coverModel.coverWork !== undefined
        work: coverModel.coverWork
    }
    MarketIcon {
        anchors.centerIn: parent
        visible: coverModel.coverWork === undefined
        name: "layers"
        size: 20
        color: DS.color.accent
    }
}
