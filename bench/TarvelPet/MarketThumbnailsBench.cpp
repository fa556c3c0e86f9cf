// The Market page with sixty pieces whose stills are 512 × 512 pictures: the time from making the
// page until all sixty pieces are drawn with their stills while the page scrolls through them
// (offscreen, software renderer, 980 × 900 as the main window shows it), and the number of
// pictures decoded on the main thread meanwhile (goal: 0; each still comes from its worker while
// the card shows its placeholder). Every run evicts the stills first, so each is decoded again.
//
// Usage: MarketThumbnailsBench [Google Benchmark flags]. Runs offscreen unless QT_QPA_PLATFORM says
// otherwise.

#include "FrameWait.h"
#include "SheetRig.h"

#include "life/ObjectArt.h"
#include "market/view/MarketPageModel.h"
#include "pictures/Raster.h"
#include "ui/QmlEngineSetup.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int pieces = 60;

const char* const kMarketPage = R"(
import QtQuick
import TarvelPet
MarketPage { width: 980; height: 900; model: benchModel }
)";

// A still as a maker draws one: a soft figure on a transparent ground, with some grain.
QByteArray stillPicture(int i)
{
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(256, 300), 220);
    fill.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
    fill.setColorAt(1, QColor::fromHsv((i * 37 + 40) % 360, 200, 120));
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(56, 80, 400, 420));
    painter.end();
    quint32 seed = quint32(i + 1);
    for (int y = 80; y < 500; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 56; x < 456; ++x) {
            seed = seed * 1664525u + 1013904223u;
            if (qAlpha(line[x]) == 255)
                line[x] ^= (seed >> 28) & 0x0F0F0Fu;
        }
    }
    return pngBytes(image);
}

struct Rig {
    SheetRig sheets;
    TempFolder folder;
    std::unique_ptr<MaterialLibrary> library;
    QNetworkAccessManager network;
    std::unique_ptr<OnlineMaterials> online;
    MarketPageEnvironment services;
    QQmlEngine engine;
    QStringList stills;

    Rig()
    {
        sheets.market.signIn();
        for (int i = 0; i < pieces; ++i) {
            const QString root = sheets.market.starter + QStringLiteral("/tarvel__bench%1").arg(i);
            static const QStringList tags{"pet", "plant", "ornament", "abstract", "clock"};
            writeTestPackage(root, QStringLiteral("tarvel/bench%1").arg(i), QStringLiteral("Piece %1").arg(i),
                             {tags[i % tags.size()]});
            writeTestFile(root + QStringLiteral("/still.png"), stillPicture(i));
            stills << root + QStringLiteral("/still.png");
        }
        sheets.shelf().reloadTemplates();
        library = std::make_unique<MaterialLibrary>(folder.file("materials"), MaterialLibrary::resourceMaterialsFolder(),
                                                    sheets.market.account.settings);
        writeTestFile(folder.file("online.json"), "[]");
        online = std::make_unique<OnlineMaterials>(network, OnlineMaterials::Hosts{}, folder.file("online.json"), *library);
        MarketSheetEnvironment::replaceApp(sheets.services());
        services.sheets = sheets.services();
        services.materials = library.get();
        services.online = online.get();
        services.languages = [] { return QStringList{QStringLiteral("en")}; };
        prepareEngine(engine);
    }
    ~Rig() { MarketSheetEnvironment::replaceApp(std::nullopt); }

};

// The items under `item` that `wanted` picks.
void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, QList<QQuickItem*>& into)
{
    if (wanted(item))
        into << item;
    for (QQuickItem* child : item->childItems())
        collect(child, wanted, into);
}

// The bench pieces' cards the page has made, and how many of them show their still.
std::pair<int, int> piecesShown(QQuickItem* page)
{
    QList<QQuickItem*> thumbs;
    collect(page, [](QQuickItem* item) {
        return QString::fromLatin1(item->metaObject()->className()) == u"LiveThumb"
               && item->property("folder").toString().contains(u"tarvel__bench");
    }, thumbs);
    int arrived = 0;
    for (QQuickItem* thumb : thumbs)
        arrived += ObjectArt::image(thumb->property("folder").toString() + QStringLiteral("/still.png")).isNull() ? 0 : 1;
    return {int(thumbs.size()), arrived};
}

Rig* rig = nullptr;

void MarketPageOfSixtyStills(benchmark::State& state)
{
    double decodesOnMain = 0, shownAll = 0, frames = 0, cards = 0;
    for (auto _ : state) {
        ObjectArt::evict(rig->sheets.market.starter);
        QQuickWindow window;
        window.resize(980, 900);
        const int mainBefore = Raster::mainThreadDecodes();
        QElapsedTimer timer;
        timer.start();
        auto model = std::make_unique<MarketPageModel>(rig->services);
        rig->engine.rootContext()->setContextProperty("benchModel", model.get());
        QQmlComponent component(&rig->engine);
        component.setData(kMarketPage, QUrl(QStringLiteral("qrc:/bench/MarketThumbnails.qml")));
        std::unique_ptr<QObject> root = showFirstFrame(component, window, 20000);
        if (!root) {
            state.SkipWithError("the page did not show");
            return;
        }
        auto* page = qobject_cast<QQuickItem*>(root.get());
        QList<QQuickItem*> scrollers;
        collect(page, [](QQuickItem* item) { return item->objectName() == QLatin1String("marketScroll"); }, scrollers);
        QQuickItem* scroller = scrollers.value(0);
        if (!scroller) {
            state.SkipWithError("no scroller");
            return;
        }
        // Scroll down half a view a frame until the bottom, then hold until every still is there.
        const double most = std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height());
        double y = 0;
        int framesShown = 0;
        std::pair<int, int> shown{0, 0};
        while ((shown = piecesShown(page)).second < shown.first || shown.first == 0 || y < most) {
            y = std::min(most, y + scroller->height() / 2);
            scroller->setProperty("contentY", y);
            window.update();
            waitForFrame(window, 2000);
            ++framesShown;
            if (timer.elapsed() > 60000) {
                state.SkipWithError("the stills did not all come");
                return;
            }
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        shownAll += ms;
        frames += framesShown;
        cards += shown.first;
        decodesOnMain += Raster::mainThreadDecodes() - mainBefore;
        root.reset();
        model.reset();
    }
    const double runs = double(state.iterations());
    state.counters["all_shown_ms"] = shownAll / runs;
    state.counters["piece_cards"] = cards / runs;
    state.counters["frames"] = frames / runs;
    state.counters["main_thread_decodes"] = decodesOnMain / runs;
    std::printf("%.0f piece cards shown with their stills in %.1f ms (%.0f frames while scrolling), %.0f decodes on "
                "the main thread (goal: 0)\n",
                cards / runs, shownAll / runs, frames / runs, decodesOnMain / runs);
}
BENCHMARK(MarketPageOfSixtyStills)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    offscreenSoftwareUnlessTold();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Rig made;
    rig = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
