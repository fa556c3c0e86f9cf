// Switching to the Market page with 100 works listed, 60 starter templates and 150 materials (10
// shipped, 40 of the user's, 100 online textures from the cached listing): the time from making
// the page (its model included) to its first frame, drawn offscreen with the software renderer in a
// 980 × 900 window as the main window shows it. Goal: at most 200 ms. The stores live over the
// test backend on 127.0.0.1, signed in, as the page's tests use them. Prints one line per run and
// the median.
//
// Usage: MarketPageBench [runs, default 10]. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "FrameWait.h"
#include "SheetRig.h"

#include "market/view/MarketPageModel.h"
#include "ui/QmlEngineSetup.h"
#include "ui/TarvelIconProvider.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char* const kMarketPage = R"(
import QtQuick
import TarvelPet
MarketPage { width: 980; height: 900; model: benchModel }
)";

QByteArray benchPhoto(int i)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 120, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

std::vector<CloudWork> benchWorks()
{
    static const QStringList kinds{"animal", "plant", "ornament", "abstract", "widget", "gizmo"};
    std::vector<CloudWork> works;
    for (int i = 0; i < 100; ++i) {
        CloudWork work;
        work.id = QStringLiteral("w%1").arg(i);
        work.name = QStringLiteral("Work %1").arg(i);
        work.category = kinds[i % kinds.size()];
        work.author.official = i % 4 == 0;
        work.author.name = QStringLiteral("Maker %1").arg(i % 9);
        work.stats.installs = i * 3;
        works.push_back(work);
    }
    return works;
}

// 100 textures as the online listing's cache holds them; their thumbnails point nowhere.
void writeOnlineCache(const QString& file)
{
    static const QStringList categories{"Wood", "Rock", "Bricks", "Metal", "Fabric", "Ground", "Grass", "Plastic", "Odd"};
    QJsonArray items;
    for (int i = 0; i < 100; ++i) {
        items.append(QJsonObject{{"assetId", QStringLiteral("Tex%1").arg(i, 3, 10, QLatin1Char('0'))},
                                 {"name", QStringLiteral("Texture %1").arg(i)},
                                 {"category", categories[i % categories.size()]},
                                 {"thumbnail", QStringLiteral("http://127.0.0.1:9/t%1.png").arg(i)},
                                 {"download", QStringLiteral("http://127.0.0.1:9/d%1.zip").arg(i)},
                                 {"page", QStringLiteral("http://127.0.0.1:9/a/%1").arg(i)}});
    }
    writeTestFile(file, QJsonDocument(items).toJson());
}

// The cards made under `item` (the market's cards are named "card_<id>").
int benchCardsMade(QQuickItem* item)
{
    int made = item->objectName().startsWith(QLatin1String("card_")) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        made += benchCardsMade(child);
    return made;
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenSoftwareUnlessTold();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    SheetRig sheets;
    sheets.market.signIn();
    static const QStringList tags{"pet", "plant", "ornament", "abstract", "clock"};
    for (int i = 1; i < 60; ++i) {
        const QString name = QStringLiteral("piece%1").arg(i);
        writeTestPackage(sheets.market.starter + QStringLiteral("/tarvel__") + name, QStringLiteral("tarvel/") + name,
                         QStringLiteral("Piece %1").arg(i), {tags[i % tags.size()]});
    }
    sheets.shelf().reloadTemplates();
    sheets.market.store->loadFixtures(benchWorks(), {}, {});

    TempFolder folder;
    MaterialLibrary library(folder.file("materials"), MaterialLibrary::resourceMaterialsFolder(),
                            sheets.market.account.settings);
    static const QStringList sections{"wood", "stone", "brick", "metal", "fabric", "earth", "plants", "made"};
    for (int i = 0; i < 40; ++i) {
        MaterialMeta meta;
        meta.id = QStringLiteral("mine%1").arg(i);
        meta.name = {{QStringLiteral("en"), QStringLiteral("Material %1").arg(i)}};
        meta.section = sections[i % sections.size()];
        meta.tint = {1, 1, 1};
        meta.average = {0.5, 0.4, 0.3};
        library.add(meta.id, benchPhoto(i), meta);
    }
    const QString cache = folder.file("online.json");
    writeOnlineCache(cache);
    QNetworkAccessManager network;
    OnlineMaterials online(network, OnlineMaterials::Hosts{}, cache, library);

    MarketSheetEnvironment::replaceApp(sheets.services());
    MarketPageEnvironment services;
    services.sheets = sheets.services();
    services.materials = &library;
    services.online = &online;
    services.languages = [] { return QStringList{QStringLiteral("en")}; };

    QQmlEngine engine;
    prepareEngine(engine);
    registerIconProvider(engine);
    std::vector<double> firstFrame;
    for (int run = 0; run < runs; ++run) {
        // The page of the run before asked for the listing, which the test backend answers with
        // none: let that answer land, then list the hundred works again.
        QElapsedTimer settle;
        settle.start();
        while (sheets.market.store->loading() && settle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sheets.market.store->loadFixtures(benchWorks(), {}, {});
        QQuickWindow window;
        window.resize(980, 900);
        QElapsedTimer timer;
        timer.start();
        auto model = std::make_unique<MarketPageModel>(services);
        engine.rootContext()->setContextProperty("benchModel", model.get());
        QQmlComponent component(&engine);
        component.setData(kMarketPage, QUrl(QStringLiteral("qrc:/bench/MarketPage.qml")));
        std::unique_ptr<QObject> root = showFirstFrame(component, window, 20000);
        if (!root)
            return 1;
        auto* page = qobject_cast<QQuickItem*>(root.get());
        firstFrame.push_back(double(timer.nsecsElapsed()) / 1e6);
        const int cardsAtFirstFrame = benchCardsMade(page);
        const QVariantList pills = model->pills();
        std::printf("run %d: first frame %.1f ms, %d cards made; %d works, %d templates, %d materials (%d online); %d pills\n",
                    run, firstFrame.back(), cardsAtFirstFrame, int(sheets.market.store->works().size()), int(sheets.shelf().templates().size()),
                    int(library.materials().size() + online.items().size()), int(online.items().size()),
                    int(pills.size()));
        root.reset();
        model.reset();
    }
    MarketSheetEnvironment::replaceApp(std::nullopt);
    std::printf("median first frame %.1f ms (goal: at most 200 ms)\n", median(firstFrame));
    return 0;
}
