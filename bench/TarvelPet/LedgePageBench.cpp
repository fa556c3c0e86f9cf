// Switching to the My Tarvel page with 60 installed pieces, 40 of them placed, and the built-in
// materials: the time from loading the page to its first frame (software renderer, offscreen, a
// 900 × 1100 window, as the main window shows it), and how many material photos were decoded
// against how many distinct photos the tiles show (each should be decoded once per process,
// however often the page is shown). Goal: the first frame under 150 ms. Prints one line per run
// and the median.
//
// Usage: LedgePageBench [runs, default 10]. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "FrameWait.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "ledgepage/LedgePageEnvironment.h"
#include "ui/QmlEngineSetup.h"
#include "world/MaterialSwatch.h"
#include "ui/TarvelIconProvider.h"
#include "world/MaterialLibrary.h"
#include "world/Shelf.h"
#include "world/World.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace TarvelKit;

namespace {

const char* const kPage = R"(
import QtQuick
import TarvelPet
LedgePage { width: 900; height: 1100 }
)";

// 60 of the user's own pieces in data/Objects, each with a small still, and world.json with 40 of
// them placed.
void writeWorld(const QString& data, const QDateTime& now)
{
    QImage still(160, 160, QImage::Format_ARGB32_Premultiplied);
    still.fill(Qt::transparent);
    QPainter painter(&still);
    painter.setBrush(QColor(0xd9, 0x6a, 0x2b));
    painter.drawEllipse(QRectF(30, 30, 100, 100));
    painter.end();
    std::vector<Instance> placed;
    for (int i = 0; i < 60; ++i) {
        const ObjectID id(QStringLiteral("me/piece-%1").arg(i, 2, 10, QLatin1Char('0')));
        ObjectManifest m = ObjectManifest::pet(id, LocalizedText{{QStringLiteral("en"), QStringLiteral("Piece %1").arg(i)}},
                                               QStringLiteral("stand"), 1, 0);
        m.tags = {};
        const QString root = data + QStringLiteral("/Objects/") + id.folderName();
        QDir().mkpath(root + QStringLiteral("/look"));
        ObjectPackage(root, m).save();
        still.save(root + u'/' + m.look.still, "PNG");
        if (i < 40)
            placed.emplace_back(QUuid::createUuid(), id, Placement(0.02 + i * 0.024, Placement::Layer::ledge, 1, false),
                                std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, now);
    }
    WorldStore(data + QStringLiteral("/world.json")).save(WorldDocument(placed));
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenSoftwareUnlessTold();
    // Everything in a folder of the run's own: the app's shared stores (as the page and its
    // preview use them) read their files from there.
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    qputenv("TARVEL_DATA_DIR", data.toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("xdg-data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("xdg-config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("xdg-cache")).toUtf8());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    writeWorld(data, QDateTime::currentDateTimeUtc());
    Shelf& shelf = Shelf::shared();
    World::shared().setWeather(Weather::rain);
    MaterialLibrary& materials = MaterialLibrary::shared();
    QSet<QString> photos;
    for (const LedgeMaterial& m : materials.materials())
        if (m.photo && !m.isGlass)
            photos.insert(*m.photo);

    QQmlEngine engine;
    prepareEngine(engine);
    registerIconProvider(engine);
    std::vector<double> firstFrame;
    for (int run = 0; run < runs; ++run) {
        QQuickWindow window;
        window.resize(900, 1100);
        QElapsedTimer timer;
        timer.start();
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl(QStringLiteral("qrc:/bench/LedgePage.qml")));
        const std::unique_ptr<QObject> root = showFirstFrame(component, window);
        if (!root)
            return 1;
        firstFrame.push_back(double(timer.nsecsElapsed()) / 1e6);
        std::printf("run %d: first frame %.1f ms; %d templates, %d placed; photos decoded %d for %d distinct photos\n",
                    run, firstFrame.back(), int(shelf.templates().size()), int(shelf.instances().size()),
                    MaterialThumbnails::shared().decodes(), int(photos.size()));
    }
    std::printf("median first frame %.1f ms (goal: under 150 ms); photos decoded %d for %d distinct photos\n",
                median(firstFrame), MaterialThumbnails::shared().decodes(), int(photos.size()));
    return 0;
}
