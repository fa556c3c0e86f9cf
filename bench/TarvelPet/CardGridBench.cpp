// A card grid of 1,000 pieces in a 980 × 700 window, drawn with the software renderer (as the app
// draws): how many cards it makes, the time from loading it to its first frame, and the time to
// scroll from top to bottom a page at a time. Prints one line per run and the medians.
//
// Usage: CardGridBench [runs, default 10]. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "FrameWait.h"
#include "ui/QmlEngineSetup.h"
#include "ui/TarvelIconProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char* const kGrid = R"(
import QtQuick
import TarvelPet
CardGrid {
    width: 980; height: 700
    items: Array.from({ length: 1000 }, (_, i) => ({ name: "Piece " + i, likes: i * 37 }))
    card: ShelfCard {
        required property var modelData
        title: modelData.name; subtitle: "Animal"; owned: modelData.likes % 3 === 0
        cardState: modelData.likes % 2 ? ShelfCard.Add : ShelfCard.Added
        counts: [{ symbol: "heart", value: modelData.likes, spoken: "likes" }]
        Image {
            anchors.centerIn: parent
            source: "image://icon/paw-print?size=40&color=%23888888"
            sourceSize: Qt.size(40, 40)
        }
    }
}
)";

int countCards(QQuickItem* item)
{
    int n = item->objectName() == QLatin1String("shelfCard") ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countCards(child);
    return n;
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenSoftwareUnlessTold();
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    std::vector<double> firstFrame, scroll;
    std::vector<int> made, maxMade;
    for (int run = 0; run < runs; ++run) {
        QQmlEngine engine;
        prepareEngine(engine);
        registerIconProvider(engine);
        QQuickWindow window;
        window.resize(980, 700);

        QElapsedTimer timer;
        timer.start();
        QQmlComponent component(&engine);
        component.setData(kGrid, QUrl(QStringLiteral("qrc:/bench/CardGrid.qml")));
        const std::unique_ptr<QObject> root = showFirstFrame(component, window);
        if (!root)
            return 1;
        QObject* grid = root.get();
        firstFrame.push_back(double(timer.nsecsElapsed()) / 1e6);
        made.push_back(countCards(window.contentItem()));

        // Page by page to the bottom, a frame each.
        int most = made.back();
        timer.restart();
        const double end = grid->property("contentHeight").toDouble() - 700;
        for (double y = 0; y < end;) {
            y = std::min(end, y + 700);
            grid->setProperty("contentY", y);
            window.update();
            waitForFrame(window);
            // Rows scrolled away are deleted later; count what is alive.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            most = std::max(most, countCards(window.contentItem()));
        }
        scroll.push_back(double(timer.nsecsElapsed()) / 1e6);
        maxMade.push_back(most);
        std::printf("run %d: %d cards made, first frame %.1f ms, scrolled to the end in %.1f ms (at most %d cards)\n",
                    run, made.back(), firstFrame.back(), scroll.back(), most);
    }
    std::printf("median: first frame %.1f ms, scroll %.1f ms; cards made %d of 1000, at most %d while scrolling\n",
                median(firstFrame), median(scroll), made.front(), *std::max_element(maxMade.begin(), maxMade.end()));
    return 0;
}
