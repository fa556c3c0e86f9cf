// The report card sheet drawn offscreen in light and dark (PNGs under the tests folder's
// "report-sheet"): dimmed until the year has loaded, then the full card; a save that fails says
// so in the sheet; Close and Escape close it.

#include "CardFixtures.h"
#include "QmlHarness.h"
#include "life/ObjectArt.h"
#include "UiProbes.h"
#include "pets/view/ReportSheetModel.h"
#include "platform/Clock.h"
#include "platform/FakeSharePicker.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QCoro/QCoroSignal>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ReportPageGate : public QObject {
    Q_OBJECT
signals:
    // The page's account year waits for this signal, so a test can look at the loading state for
    // as long as it needs.
    void opened();
};

// Sets the shared design system's appearance for one scope. The destructor puts it back to light
// even when an ASSERT leaves the test early, so a dark run does not colour the tests after it.
struct ReportPageAppearance {
    explicit ReportPageAppearance(bool dark) { DS::shared().setDark(dark); }
    ~ReportPageAppearance() { DS::shared().setDark(false); }
};

// Holds the page and what its sheet depends on. The harness is declared last and so destroyed
// first, while the clock, picker and gate that the sheet uses are still there.
struct ReportPageRig {
    TempFolder folder;
    TarvelKit::ObjectPackage miso = cardtest::pet(folder.file(QStringLiteral("Objects")), QStringLiteral("miso"),
                                                  QStringLiteral("Miso"));
    ManualClock clock{QDateTime(QDate(2026, 7, 1), QTime(12, 0))};
    FakeSharePicker picker;
    ReportPageGate gate;
    std::optional<QString> chosen;
    QStringList events;
    QmlHarness harness;

    ReportPageRig()
    {
        // QML creates the sheet's model, so the test cannot hand it an environment directly and
        // installs this function to supply one instead. That has to happen before load(). The
        // function captures the rig, which is why the destructor takes it away again.
        ReportSheetEnvironment::setStarting([this] {
            ReportSheetEnvironment e;
            e.package = [this](const QString&) -> std::optional<TarvelKit::ObjectPackage> { return miso; };
            e.clock = &clock;
            e.diary = [](const QString&, int) { return PetDiary::Year{5400, 12600, 12}; };
            e.loadYear = [this]() -> QCoro::Task<std::optional<CloudYear>> {
                // Waits on every load, unlike a store that answers at once, so the page stays
                // dimmed until the test emits.
                co_await qCoro(&gate, &ReportPageGate::opened);
                CloudYear year;
                year.visitsMade = 3;
                // One kitten is enough for the seventh row: three from the diary, three from the
                // account and this one.
                year.kittens = 1;
                year.bestFriend = QStringLiteral("Bo");
                co_return year;
            };
            e.chooseLocation = [this](const QString&) { return chosen; };
            e.writeTemporary = [](const QString&, const QByteArray&) { return std::optional<QString>(); };
            e.hasActiveWindow = [] { return true; };
            e.pointer = [] { return QPoint(); };
            e.picker = &picker;
            e.capture = [this](const QString& event) { events << event; };
            e.languages = [] { return QStringList{QStringLiteral("en")}; };
            e.locale = QLocale(QLocale::English, QLocale::UnitedStates);
            return e;
        });
    }
    ~ReportPageRig() { ReportSheetEnvironment::setStarting({}); }

    bool load()
    {
        // Registered before the text is loaded, so the icons can be found as soon as the sheet
        // asks for them. The root's closings property counts the closed signals for the test to
        // read.
        registerIconProvider(harness.engine());
        return harness.loadText(R"(import QtQuick
import TarvelPet
ReportSheet {
    petId: "tarvel/miso"
    height: implicitHeight
    property int closings: 0
    onClosed: closings += 1
})");
    }
    ReportSheetModel* report() const { return harness.root()->property("report").value<ReportSheetModel*>(); }
    QImage shot(const char* name, bool dark)
    {
        return harness.grab(UiProbes::shotPath(QStringLiteral("report-sheet"),
                                               QStringLiteral("%1-%2").arg(QString::fromLatin1(name), dark ? "dark" : "light")));
    }
    // The near-white pixels in the band of the preview where the fourth to seventh rows stand.
    int lowerRowInk(const QImage& image) const
    {
        QQuickItem* preview = harness.item(QStringLiteral("reportPreview"));
        // On a card 1350 high this band would run from 837 to 1026, as a share of the preview's
        // height so that it holds at whatever size the sheet draws it.
        const QRectF band = preview->mapRectToScene(QRectF(0, preview->height() * 0.62, preview->width(), preview->height() * 0.14));
        // Scene positions are multiplied by this to reach the image's pixels: at a ratio of 2, a
        // scene y of 100 is read at 200.
        const double ratio = image.width() / harness.window()->width();
        int count = 0;
        for (int y = int(band.top() * ratio); y < int(band.bottom() * ratio); ++y)
            for (int x = int(band.left() * ratio); x < int(band.right() * ratio); ++x)
                if (qGray(image.pixel(x, y)) > 200)
                    ++count;
        return count;
    }
    // A pixel of the preview, by default in its top-left corner area where the card shows its
    // indigo; a negative coordinate counts from the far edge.
    QColor previewPixel(const QImage& image, QPointF point = QPointF(20, 20)) const
    {
        QQuickItem* preview = harness.item(QStringLiteral("reportPreview"));
        // With a preview 400 wide, an x of -5 is read at 395.
        const QPointF at = preview->mapToScene(QPointF(point.x() < 0 ? preview->width() + point.x() : point.x(),
                                                       point.y() < 0 ? preview->height() + point.y() : point.y()));
        const double ratio = image.width() / harness.window()->width();
        return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
    }
};

} // namespace

TEST(ReportSheetPage, DimmedUntilLoadedThenTheFullCard)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Declared before the rig so that it goes last, and the appearance holds for the page's
        // whole life.
        ReportPageAppearance appearance(dark);
        ReportPageRig rig;
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        ReportSheetModel* report = rig.report();
        ASSERT_TRUE(report);
        // The pet's still comes from the pictures' worker and moves the rows down when it has: the
        // card is looked at once it is in.
        const QString still = *rig.miso.url(rig.miso.manifest.look.still);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ObjectArt::image(still).isNull(); }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.harness.item(QStringLiteral("reportSheet"))->width(), 608);
        EXPECT_EQ(rig.harness.item(QStringLiteral("sheetTitle"))->property("text").toString(),
                  QStringLiteral("Miso's Year"));

        const QColor surface = UiProbes::token(ds::ColorToken::surface, dark);
        const QColor indigo(90, 102, 207);
        const QImage before = rig.shot("loading", dark);
        EXPECT_FALSE(report->loaded());
        // While loading, the preview is seen at an opacity of 0.4, so its corner is two fifths
        // indigo and three fifths the sheet's surface colour.
        EXPECT_TRUE(UiProbes::near(rig.previewPixel(before), UiProbes::over(indigo, surface, 0.4), 8));
        // Dimming does not block saving; the card can be saved before the year is in.
        EXPECT_TRUE(rig.harness.item(QStringLiteral("reportSave"))->isEnabled());

        emit rig.gate.opened();
        ASSERT_TRUE(QTest::qWaitFor([&] { return report->loaded(); }, 60000));
        const QImage after = rig.shot("loaded", dark);
        EXPECT_TRUE(UiProbes::near(rig.previewPixel(after), indigo, 8));
        // Its corners are rounded at a radius of 12: the sheet shows in each corner's tip, the
        // card just inside the curve and along the edges next to it.
        const struct {
            // With a radius of 12 the curve's centre is at (12, 12). The tip (1, 1) is about 15.6
            // away and so outside, (5, 5) is about 9.9 away and inside, and (14, 1) is past the
            // curve on the straight edge. A new radius needs new points.
            QPointF tip, inside, edge;
        } corners[] = {{{1, 1}, {5, 5}, {14, 1}},
                       {{-1, 1}, {-5, 5}, {-14, 1}},
                       {{1, -1}, {5, -5}, {14, -1}},
                       {{-1, -1}, {-5, -5}, {-14, -1}}};
        for (const auto& corner : corners) {
            SCOPED_TRACE(QStringLiteral("corner %1,%2").arg(corner.tip.x()).arg(corner.tip.y()).toStdString());
            EXPECT_TRUE(UiProbes::near(rig.previewPixel(after, corner.tip), surface, 6));
            // Checked as not being the surface colour, because the card's wash has a different
            // colour in each corner.
            EXPECT_FALSE(UiProbes::near(rig.previewPixel(after, corner.inside), surface, 6));
            EXPECT_FALSE(UiProbes::near(rig.previewPixel(after, corner.edge), surface, 6));
        }
        // The preview is drawn again with the account's rows.
        EXPECT_GT(rig.lowerRowInk(after), rig.lowerRowInk(before) + 100);
        EXPECT_EQ(report->rowList().size(), 7);
        EXPECT_TRUE(report->accessibleDescription().contains(QStringLiteral("Best friend: Bo")));
    }
}

TEST(ReportSheetPage, AFailedSaveSaysSoInTheSheet)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ReportPageAppearance appearance(dark);
        ReportPageRig rig;
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        EXPECT_FALSE(rig.harness.item(QStringLiteral("reportProblem"))->isVisible());
        // The path lies beneath a plain file, so writing there must fail.
        rig.chosen = rig.folder.write(QStringLiteral("blocker"), "x") + QStringLiteral("/year.png");
        ASSERT_TRUE(rig.harness.click(QStringLiteral("reportSave")));
        // The gate stays closed in this test, so the failure is reported while the year is still
        // loading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.harness.item(QStringLiteral("reportProblem"))->isVisible(); }, 60000));
        EXPECT_EQ(rig.harness.item(QStringLiteral("reportProblemText"))->property("text").toString(),
                  QStringLiteral("The picture could not be saved. Try another location."));
        EXPECT_TRUE(rig.events.isEmpty());
        rig.shot("save-failed", dark);
    }
}

TEST(ReportSheetPage, CloseAndEscapeClose)
{
    ReportPageRig rig;
    ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
    ASSERT_TRUE(rig.harness.click(QStringLiteral("sheetClose")));
    // The handler only counts and leaves the page up, so the same page can be closed a second time
    // with the key.
    EXPECT_EQ(rig.harness.root()->property("closings").toInt(), 1);
    // The window is made active before the key is sent, so that Escape arrives at a page with
    // keyboard focus.
    rig.harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.harness.window()));
    QTest::keyClick(rig.harness.window(), Qt::Key_Escape);
    // The count is cumulative: one from the button and one from Escape.
    EXPECT_EQ(rig.harness.root()->property("closings").toInt(), 2);
}

#include "ReportSheetPageTests.moc"
