// A work downloaded from the Market page, from end to end: the fake backend on 127.0.0.1 offers
// two works packed from small piece folders; a signed-in user with a world in a temporary data
// folder searches the page drawn offscreen, opens the vase's card and presses "Download and put
// it out". The note says it is on the Tarvel, the piece stands on the ledge once, the world file
// lists it, the installed-works record names the work and the backend counted the install.

#include "SheetRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include "life/InstalledWorks.h"
#include "market/view/MarketPageModel.h"
#include "ui/TarvelIconProvider.h"

#include <QJsonDocument>
#include <QQmlContext>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace UiProbes;

namespace {

struct DownloadPageRig {
    SheetRig sheets;
    std::unique_ptr<MarketPageModel> model;
    QmlHarness harness;

    DownloadPageRig()
    {
        MarketSheetEnvironment::replaceApp(sheets.services());
        MarketPageEnvironment services;
        services.sheets = sheets.services();
        services.languages = [] { return QStringList{QStringLiteral("en")}; };
        model = std::make_unique<MarketPageModel>(services);
    }
    ~DownloadPageRig() { MarketSheetEnvironment::replaceApp(std::nullopt); }

    bool load()
    {
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty("marketModel", model.get());
        harness.engine().rootContext()->setContextProperty("marketNotes", &sheets.notes);
        return harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 980; height: 760
                MarketPage {
                    anchors.fill: parent
                    model: marketModel
                    notes: marketNotes
                }
            })");
    }

    // An item of the page or of a sheet over it (delegates and popups are no QObject children).
    QQuickItem* drawn(const QString& name)
    {
        QQuickItem* item = findItem(qobject_cast<QQuickItem*>(harness.root()), name);
        if (!item && harness.window())
            item = findItem(harness.window()->contentItem(), name);
        return item;
    }

    bool shown(const QString& name)
    {
        QQuickItem* item = drawn(name);
        if (!item)
            return false;
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (!up->isVisible())
                return false;
        }
        return true;
    }

    // Types into the page's search field as a person does, key by key.
    void type(const QString& text)
    {
        QQuickItem* input = harness.item(QStringLiteral("searchInput"));
        ASSERT_TRUE(input);
        input->forceActiveFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, 60000));
        for (const QChar c : text)
            QTest::keyClick(harness.window(), c.toLatin1());
    }
};

} // namespace

TEST(MarketPageDownload, SearchOpenTheCardAndPutTheWorkOut)
{
    DownloadPageRig rig;
    SheetRig& sheets = rig.sheets;
    FakeMarketBackend::Work vase;
    vase.category = QStringLiteral("ornament");
    const QString vaseFolder = writeTestPackage(sheets.market.home.file(QStringLiteral("packages/vase")), "bo/vase",
                                                "Blue Vase", {QStringLiteral("ornament")});
    vase.name = QStringLiteral("Blue Vase");
    sheets.market.offer(QStringLiteral("w-vase"), vaseFolder, vase);
    FakeMarketBackend::Work fern;
    fern.category = QStringLiteral("plant");
    const QString fernFolder = writeTestPackage(sheets.market.home.file(QStringLiteral("packages/fern")), "bo/fern",
                                                "Window Fern", {QStringLiteral("plant")});
    fern.name = QStringLiteral("Window Fern");
    sheets.market.offer(QStringLiteral("w-fern"), fernFolder, fern);
    sheets.market.signIn();

    ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_work.w-vase") && rig.shown("card_work.w-fern"); }, 60000))
        << "the listing arrives once the page is shown: " << sheets.market.requestsTo(QStringLiteral("market_list"))
        << " listings, " << sheets.market.store->works().size() << " works";

    rig.type(QStringLiteral("vase"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("card_work.w-fern"); }, 60000));
    EXPECT_EQ(rig.model->search(), QStringLiteral("vase"));
    ASSERT_TRUE(rig.shown("card_work.w-vase"));

    QQuickItem* vaseCard = rig.drawn(QStringLiteral("card_work.w-vase"));
    ASSERT_TRUE(vaseCard);
    QTest::mouseClick(rig.harness.window(), Qt::LeftButton, Qt::NoModifier,
                      vaseCard->mapToScene(QPointF(vaseCard->width() / 2, 30)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("downloadAndPlaceButton"); }, 60000)) << "the work's sheet";
    EXPECT_EQ(rig.model->sheetID(), QStringLiteral("work-w-vase"));
    QQuickItem* download = rig.drawn(QStringLiteral("downloadAndPlaceButton"));
    ASSERT_TRUE(download);
    QTest::mouseClick(rig.harness.window(), Qt::LeftButton, Qt::NoModifier,
                      download->mapToScene(QPointF(download->width() / 2, download->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("onLedgeRow"); }, 60000)) << "the sheet says it is on the Tarvel";
    // The row follows the installed works as they are written; the note comes as the install ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheets.said.empty(); }, 60000)) << "the note after the download";

    std::vector<QString> said;
    for (const Note& note : sheets.said)
        said.push_back(note.text);
    EXPECT_EQ(said, std::vector<QString>{QStringLiteral("Blue Vase is on the Tarvel.")});

    const TarvelKit::ObjectID id(QStringLiteral("bo/vase"));
    EXPECT_TRUE(sheets.shelf().templateFor(id).has_value());
    EXPECT_EQ(sheets.placed(QStringLiteral("bo/vase")), 1u);
    const QJsonDocument world = QJsonDocument::fromJson(
        TarvelKit::readFile(sheets.market.data + QStringLiteral("/world.json")));
    EXPECT_TRUE(world.toJson(QJsonDocument::Compact).contains("bo/vase")) << "the world file lists the piece";
    const auto record = InstalledWorks::record(sheets.market.account.settings, id);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->work, QStringLiteral("w-vase"));
    EXPECT_EQ(record->version, QStringLiteral("w-vase-v1"));
    EXPECT_EQ(sheets.market.market.recordedInstalls(), std::vector<QString>{QStringLiteral("w-vase-v1")});
    EXPECT_EQ(sheets.market.requestsTo(QStringLiteral("record_install")), 1);
    EXPECT_EQ(sheets.placed(QStringLiteral("bo/fern")), 0u) << "nothing else came down";
}

// A work's sheet opened by a click on its card's download arrow while the backend is out of reach
// closes on Escape wherever the keyboard focus stands in it: the key is a real key press in the
// page's window, the pointer stays where it clicked, and Tab puts the focus on each of the sheet's
// stops in turn (the sheet opened afresh for each). The app's main window does the same with the
// pointer resting long enough for the card's tooltip (SheetKeys).
TEST(MarketPageDownload, EscapeClosesTheWorkSheetFromEveryStopWithTheBackendStopped)
{
    DownloadPageRig rig;
    SheetRig& sheets = rig.sheets;
    FakeMarketBackend::Work duck;
    duck.name = QStringLiteral("Bo's Duck");
    duck.description = QStringLiteral("A duck for the ledge.");
    sheets.offerPackage(QStringLiteral("w-duck"), QStringLiteral("bo/duck"), duck.name, duck);
    sheets.market.signIn();
    ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
    QQuickWindow* window = rig.harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_work.w-duck"); }, 60000));
    sheets.cloud().stopListening();

    const QString sheetName = QStringLiteral("work-w-duck");
    // The pop-up's item, which holds the sheet's frame and content.
    const auto sheetItem = [&]() -> QQuickItem* {
        QQuickItem* content = rig.drawn(sheetName);
        return content ? content->parentItem() : nullptr;
    };
    const auto holdsTheKeys = [&] {
        QQuickItem* focused = window->activeFocusItem();
        QQuickItem* sheet = sheetItem();
        return focused && sheet && (focused == sheet || sheet->isAncestorOf(focused));
    };
    // Opens the sheet as a person does: the pointer moves onto the card's arrow and clicks there.
    const auto openFromTheArrow = [&]() -> ::testing::AssertionResult {
        QQuickItem* card = rig.drawn(QStringLiteral("card_work.w-duck"));
        QQuickItem* badge = card ? findItem(card, QStringLiteral("badge")) : nullptr;
        if (!badge || !badge->isVisible())
            return ::testing::AssertionFailure() << "no download arrow on the card";
        // Where the arrow stands still (the grid settles as the listing comes in).
        const std::optional<QRectF> still = stillSceneRect(badge, 5, 60000);
        if (!still)
            return ::testing::AssertionFailure() << "the card never stands still";
        const QPoint arrow = still->center().toPoint();
        QTest::mouseMove(window, arrow);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, arrow);
        if (!QTest::qWaitFor([&] { return rig.shown(sheetName) && rig.model->sheetID() == sheetName; }, 60000))
            return ::testing::AssertionFailure() << "the arrow opened no sheet (now \""
                                                 << rig.model->sheetID().toStdString() << "\")";
        if (!QTest::qWaitFor([&] { return holdsTheKeys(); }, 60000))
            return ::testing::AssertionFailure() << "the sheet never took the keys (they are on "
                                                 << describeItem(window->activeFocusItem()).toStdString() << ")";
        return ::testing::AssertionSuccess();
    };

    // The stops, as Tab finds them from where the sheet puts the focus, once round.
    ASSERT_TRUE(openFromTheArrow());
    QStringList stops;
    ASSERT_TRUE(tabRound(window, holdsTheKeys, stops));
    ASSERT_GE(stops.size(), 3) << stops.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](const QString& s) { return s.contains(QStringLiteral("sheetClose")); }))
        << "Tab never reaches Close: " << stops.join(QStringLiteral(", ")).toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.model->sheetID().isEmpty(); }, 60000)) << "Escape left the sheet open";

    // Escape from each stop, the sheet as it stands at the time (its first loads refused).
    escapeFromEveryStop(
        window, stops, openFromTheArrow,
        [&] { return QTest::qWaitFor([&] { return rig.model->sheetID().isEmpty() && !rig.shown(sheetName); }, 60000); },
        [&] {
            if (!rig.model->sheetID().isEmpty())
                rig.model->closeSheet();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown(sheetName); }, 60000));
        });
}
