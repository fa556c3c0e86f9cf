// A pet's report card: its rows and numbers, its picture, and the sheet's load, save and share
// against a world, a clock, a diary and a social store the test holds.

#include "CardFixtures.h"
#include "UiProbes.h"
#include "pets/ReportCard.h"
#include "pets/view/ReportSheetModel.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/FakeSharePicker.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// Builds a year whose counts differ from one another, so a row that reads the wrong field shows a
// wrong number. Pats, treats and paw prints share one row: 10 + 20 + 3 gives the 33 expected
// there. Kittens are the parameter because their count decides whether a kittens row appears at
// all.
CloudYear reportYear(qint64 kittens, std::optional<QString> bestFriend = std::nullopt)
{
    CloudYear year;
    year.visitsMade = 4;
    year.visitsHosted = 7;
    year.pats = 10;
    year.treats = 20;
    year.pawprints = 3;
    year.kittens = kittens;
    year.bestFriend = std::move(bestFriend);
    year.friends = 99; // never shown
    // No expected row carries this number either, so a card that began to list postcards would
    // fail the label comparison.
    year.postcards = 98;
    return year;
}

// Keeps the order of the rows, so comparing the result with a list checks the order of the card as
// well as its wording.
std::vector<QString> reportLabels(const std::vector<ReportCard::Row>& rows)
{
    std::vector<QString> labels;
    for (const ReportCard::Row& row : rows)
        labels.push_back(row.label);
    return labels;
}

// Opens when the test says so: a social store whose answer the test holds back.
class ReportGate : public QObject {
    Q_OBJECT
signals:
    // Wakes only a load that is already waiting on it. A test therefore calls load() first and
    // emits afterwards; an emission with nobody waiting is lost.
    void opened();
};

} // namespace

TEST(ReportCardRows, WhatTheCardCountsByCase)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QString asleep = QStringLiteral("hours asleep on the Dock");
    const QString awake = QStringLiteral("hours awake, keeping you company");
    const QString strokes = QStringLiteral("times you stroked it");
    const QString visits = QStringLiteral("visits to friends");
    const QString hosted = QStringLiteral("friends' pets who came to stay");
    const QString gifts = QStringLiteral("pats, treats and paw prints from friends");
    const QString kittens = QStringLiteral("kittens born");
    // An empty friends value stands for having no account year, which leaves the three rows that
    // come from the diary. An account year adds three more, and a seventh when its kittens are
    // above zero. An empty bestFriend means the line is expected to be empty.
    struct Case {
        const char* name;
        std::optional<CloudYear> friends;
        std::vector<QString> labels;
        std::vector<QString> values;
        QString bestFriend;
    } cases[] = {
        {"signed out", std::nullopt, {asleep, awake, strokes}, {"2", "4", "12"}, {}},
        {"no kittens", reportYear(0), {asleep, awake, strokes, visits, hosted, gifts}, {"2", "4", "12", "4", "7", "33"}, {}},
        {"one kitten and a best friend", reportYear(1, QStringLiteral("Bo")),
         {asleep, awake, strokes, visits, hosted, gifts, kittens}, {"2", "4", "12", "4", "7", "33", "1"},
         QStringLiteral("Best friend: Bo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The diary's sleeping and waking times are in seconds: 5400 is 1.5 hours and shows as 2,
        // 12600 is 3.5 hours and shows as 4. The 12 strokes are shown as they are.
        ReportCard card{QStringLiteral("Miso"), 2026, QImage(), PetDiary::Year{5400, 12600, 12}, c.friends};
        const std::vector<ReportCard::Row> rows = card.rows(us);
        EXPECT_EQ(reportLabels(rows), c.labels);
        std::vector<QString> values;
        for (const ReportCard::Row& row : rows)
            values.push_back(row.value);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(card.bestFriendLine(), c.bestFriend);
        EXPECT_EQ(card.title(), QStringLiteral("Miso's 2026 on the Tarvel"));
    }
}

TEST(ReportCardRows, HoursRoundHalvesToEvenAndGroupLikeTheLocale)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The 2.5 and 0.5 hour cases tell half-to-even from ordinary rounding, which would give 3 and
    // 1. With 5401 seconds the value is just past the half and goes up to 2 by either rule. NaN
    // and infinity must come out as 0, not as text such as "nan" on the card.
    struct Case {
        double seconds;
        QLocale locale;
        QString expected;
    } cases[] = {
        {5400, us, QStringLiteral("2")},   // 1.5
        {9000, us, QStringLiteral("2")},   // 2.5
        {12600, us, QStringLiteral("4")},  // 3.5
        {1800, us, QStringLiteral("0")},   // 0.5
        {5401, us, QStringLiteral("2")},
        {3'600'000, us, QStringLiteral("1,000")},
        {3'600'000, german, QStringLiteral("1.000")},
        {0, us, QStringLiteral("0")},
        {std::nan(""), us, QStringLiteral("0")},
        {std::numeric_limits<double>::infinity(), us, QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        // Both 3,600,000 second cases print the same trace, so on a failure the expected text,
        // "1,000" or "1.000", tells which locale it was.
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ReportCardText::hours(c.seconds, c.locale), c.expected);
    }
    // Counts are plain digits whatever the locale.
    ReportCard card{QStringLiteral("Miso"), 2026, QImage(), PetDiary::Year{0, 3'600'000, 1000}, reportYear(0)};
    // The card above was given a year, so friends holds a value and may be dereferenced here.
    card.friends->visitsMade = 12345;
    const std::vector<ReportCard::Row> rows = card.rows(us);
    // The indices follow the card's order: 0 asleep, 1 awake, 2 strokes, 3 visits. The waking time
    // is 3,600,000 / 3600 = 1000 hours and gets a group separator, while the count of 1000 strokes
    // in the next row gets none.
    EXPECT_EQ(rows[1].value, QStringLiteral("1,000"));
    EXPECT_EQ(rows[2].value, QStringLiteral("1000"));
    EXPECT_EQ(rows[3].value, QStringLiteral("12345"));
}

TEST(ReportCardRows, FileNameIsOneSafeComponent)
{
    // Leading dots go and slashes turn into dashes: "../../x" loses its first two dots, then its
    // two slashes become dashes, which leaves "-..-x". The dots in the middle stay, as they are
    // harmless once no slash is left to make them a folder of their own.
    struct Case {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("Miso"), QStringLiteral("Miso 2026 \u00B7 TarvelPet.png")},
        {QStringLiteral("../../x"), QStringLiteral("-..-x 2026 \u00B7 TarvelPet.png")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden 2026 \u00B7 TarvelPet.png")},
        {QString(), QStringLiteral("tarvel__miso 2026 \u00B7 TarvelPet.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The last argument is the fallback that takes the name's place when the name is empty, so
        // the file is still called after something.
        const QString name = ReportCardText::fileName(c.name, 2026, QStringLiteral("tarvel__miso"));
        EXPECT_EQ(name, c.expected);
        EXPECT_FALSE(name.contains(u'/'));
    }
}

TEST(ReportCardPicture, GradientStillRowsAndMark)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QColor orange(0xE0, 0x80, 0x30);
    ReportCard bare{QStringLiteral("Miso"), 2026, QImage(), PetDiary::Year{5400, 12600, 12}, std::nullopt};
    // A copy of the bare card, so any difference between the two pictures comes from the still and
    // the account year set below.
    ReportCard full = bare;
    full.still = disk(200, orange);
    full.friends = reportYear(1, QStringLiteral("Bo"));

    const QImage plain = bare.render(us);
    const QImage rich = full.render(us);
    // The two pictures are also kept as PNGs to look at; whether that saving worked is not part of
    // the test.
    plain.save(UiProbes::shotPath(QStringLiteral("report-card"), QStringLiteral("signed-out")));
    rich.save(UiProbes::shotPath(QStringLiteral("report-card"), QStringLiteral("loaded")));
    // A wrong size ends the test here, because the checks below read pixels at fixed places as far
    // out as (1078, 1348).
    ASSERT_EQ(plain.size(), QSize(1080, 1350));
    ASSERT_EQ(rich.size(), QSize(1080, 1350));

    // The wash runs from indigo at the top left to night blue at the bottom right.
    EXPECT_TRUE(UiProbes::near(plain.pixelColor(1, 1), QColor(90, 102, 207), 4));
    EXPECT_TRUE(UiProbes::near(plain.pixelColor(1078, 1348), QColor(13, 18, 46), 4));

    // Counts near-white pixels, which stand for text. The threshold of 200 leaves out the
    // background and the still: the wash's indigo has a grey value of about 114 and the orange
    // disk about 148. QRect's bottom() and right() are the last row and column inside the area,
    // hence the <= in both loops.
    auto brightIn = [](const QImage& image, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) > 200)
                    ++count;
        return count;
    };
    // Looks at one pixel in sixteen, every fourth in both directions, which is plenty for a large
    // disk. More than 100 hits thus stand for roughly 1600 orange pixels.
    auto orangeIn = [&](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (UiProbes::near(image.pixelColor(x, y), orange, 6))
                    ++count;
        return count;
    };
    // The still picture is drawn centred, only when there is one.
    EXPECT_EQ(orangeIn(plain), 0);
    EXPECT_GT(orangeIn(rich), 100);

    // The app's name stands at the bottom right on both; the best friend at the bottom left only
    // when the year names one.
    const QRect markArea(760, 1200, 248, 78);
    const QRect friendArea(72, 1200, 400, 78);
    EXPECT_GT(brightIn(plain, markArea), 50);
    EXPECT_GT(brightIn(rich, markArea), 50);
    EXPECT_EQ(brightIn(plain, friendArea), 0);
    EXPECT_GT(brightIn(rich, friendArea), 50);

    // Three rows leave the lower middle of the card empty; seven fill more of it.
    const QRect lowerMiddle(72, 800, 936, 380);
    EXPECT_GT(brightIn(rich, lowerMiddle), brightIn(plain, lowerMiddle) + 500);
}

namespace {

// Everything the sheet's environment reaches for, with a record of what it was asked. The
// environment's functions capture this rig and point at its clock and picker, so the rig must stay
// where it is and outlive the sheet; the tests declare the rig first for that reason.
struct ReportSheetRig {
    TempFolder folder;
    // Must stay below folder, since members are initialised in the order they are declared and
    // this one asks folder for a path.
    TarvelKit::ObjectPackage miso = pet(folder.file(QStringLiteral("Objects")), QStringLiteral("miso"), QStringLiteral("Miso"));
    ManualClock clock{QDateTime(QDate(2026, 7, 1), QTime(12, 0))};
    FakeSharePicker picker;
    QStringList proposed;
    // What the save dialog answers; empty means the user cancelled.
    std::optional<QString> chosen;
    QStringList events;
    std::vector<QString> temporary;
    std::vector<std::pair<QString, int>> diaryAsked;
    PetDiary::Year diary{5400, 12600, 12};
    std::optional<CloudYear> answer = reportYear(1, QStringLiteral("Bo"));
    ReportGate gate;
    // When false a load goes straight through to its answer; when true it waits for the gate to
    // open.
    bool gated = false;
    bool active = true;
    int answered = 0; // loads that came back from the store

    ReportSheetEnvironment environment()
    {
        ReportSheetEnvironment e;
        // Hands out a copy of the package as it is at the time of the call, so a test that changes
        // miso's manifest does so before it makes the sheet.
        e.package = [this](const QString& id) -> std::optional<TarvelKit::ObjectPackage> {
            if (id == miso.manifest.id.rawValue)
                return miso;
            return std::nullopt;
        };
        e.clock = &clock;
        e.diary = [this](const QString& id, int year) {
            diaryAsked.emplace_back(id, year);
            return diary;
        };
        e.loadYear = [this]() -> QCoro::Task<std::optional<CloudYear>> {
            if (gated)
                co_await qCoro(&gate, &ReportGate::opened);
            // Counted after the wait, so a load that is still held back at the gate does not show
            // up here.
            ++answered;
            co_return answer;
        };
        e.chooseLocation = [this](const QString& name) {
            proposed << name;
            return chosen;
        };
        // Records the bare name and writes the bytes under the rig's own folder; the path returned
        // is the one expected to reach the share picker.
        e.writeTemporary = [this](const QString& name, const QByteArray& bytes) -> std::optional<QString> {
            temporary.push_back(name);
            return folder.write(QStringLiteral("private/") + name, bytes);
        };
        e.hasActiveWindow = [this] { return active; };
        e.pointer = [] { return QPoint(300, 200); };
        e.picker = &picker;
        e.capture = [this](const QString& event) { events << event; };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        e.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return e;
    }

    // The environment goes in before the pet's id, so the package lookup is in place when the id
    // is set. The caller owns the sheet and can destroy it early, as the closing test does.
    std::unique_ptr<ReportSheetModel> sheet()
    {
        auto model = std::make_unique<ReportSheetModel>();
        model->setEnvironment(environment());
        model->setPetId(QStringLiteral("tarvel/miso"));
        return model;
    }
};

} // namespace

TEST(ReportSheet, LoadsTheYearOnceAndShowsItsRows)
{
    struct Case {
        const char* name;
        std::optional<CloudYear> answer;
        int rows;
    } cases[] = {
        {"signed out or failed", std::nullopt, 3},
        {"no kittens", reportYear(0), 6},
        {"a kitten", reportYear(1), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSheetRig rig;
        rig.answer = c.answer;
        rig.gated = true;
        auto sheet = rig.sheet();
        EXPECT_EQ(sheet->title(), QStringLiteral("Miso's Year"));
        sheet->load();
        EXPECT_FALSE(sheet->loaded());
        // Before the answer the sheet already shows the three rows of the diary; the account's
        // rows have to wait.
        EXPECT_EQ(sheet->rowList().size(), 3);
        emit rig.gate.opened();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->loaded(); }, 60000));
        EXPECT_EQ(sheet->rowList().size(), c.rows);
        // Nothing loads again while the sheet stays open.
        sheet->load();
        // The gate is opened again so that a second load, had one started, could get through and
        // raise the count to 2. Without this it would hang at the gate unnoticed.
        emit rig.gate.opened();
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.answered, 1);
    }
}

TEST(ReportSheet, ASheetClosedBeforeTheAnswerStoresNothing)
{
    ReportSheetRig rig;
    rig.gated = true;
    auto sheet = rig.sheet();
    sheet->load();
    sheet.reset();
    emit rig.gate.opened();
    // With the sheet gone, the rig's own count is what tells that the answer came back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.answered == 1; }, 60000));
}

TEST(ReportSheet, TheYearComesFromTheClock)
{
    ReportSheetRig rig;
    // Set before the sheet exists, and to a year other than the rig's usual 2026, so a fixed or
    // remembered year would show.
    rig.clock.set(QDateTime(QDate(2031, 2, 3), QTime(9, 0)));
    auto sheet = rig.sheet();
    const std::optional<ReportCard> card = sheet->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->year, 2031);
    EXPECT_EQ(sheet->fileName(), QStringLiteral("Miso 2031 \u00B7 TarvelPet.png"));
    ASSERT_FALSE(rig.diaryAsked.empty());
    // Looks at the latest request, as the diary may be asked more than once while the card and its
    // file name are worked out.
    EXPECT_EQ(rig.diaryAsked.back(), std::make_pair(QStringLiteral("tarvel/miso"), 2031));
}

// The pet's still comes from the pictures' worker, never decoded while the card is drawn: the card
// is drawn without it first, and again, with it, once it has arrived.
TEST(ReportSheet, TheStillArrivesFromThePicturesWorker)
{
    ReportSheetRig rig;
    const QColor orange(0xE0, 0x80, 0x30);
    const auto orangeIn = [&](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (UiProbes::near(image.pixelColor(x, y), orange, 6))
                    ++count;
        return count;
    };
    // The counter is shared beyond this test, so its value now is the baseline and an unchanged
    // count at the end is what matters.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    auto sheet = rig.sheet();
    // Attached before the first drawing, so a change announced soon after it is not missed.
    QSignalSpy changed(sheet.get(), &ReportSheetModel::cardChanged);
    EXPECT_EQ(orangeIn(sheet->cardImage()), 0) << "drawn before the still arrived";
    // Drawn again once the still is in (looked at only after the sheet said its card changed).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty() && orangeIn(sheet->cardImage()) > 100; }, 60000))
        << "the card was not drawn again with its still";
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
}

TEST(ReportSheet, SavingWritesThePictureOrSaysItCouldNot)
{
    ReportSheetRig rig;
    auto sheet = rig.sheet();

    // Cancelled: nothing written, nothing sent.
    sheet->saveImage();
    // The dialog was asked once with the proposed name, which shows that the save got that far
    // before it was cancelled.
    ASSERT_EQ(rig.proposed, QStringList{QStringLiteral("Miso 2026 \u00B7 TarvelPet.png")});
    EXPECT_TRUE(rig.events.isEmpty());

    // A place that cannot be written (under a plain file): the sentence, no event.
    const QString blocker = rig.folder.write(QStringLiteral("blocker"), "x");
    // A file cannot hold another file, so this path fails whatever rights the user running the
    // tests has.
    rig.chosen = blocker + QStringLiteral("/year.png");
    sheet->saveImage();
    EXPECT_EQ(sheet->problem(), QStringLiteral("The picture could not be saved. Try another location."));
    EXPECT_TRUE(rig.events.isEmpty());

    // Another place: written in full, the sentence gone, the event sent.
    rig.chosen = rig.folder.file(QStringLiteral("out/year.png"));
    sheet->saveImage();
    EXPECT_EQ(sheet->problem(), QString());
    EXPECT_EQ(rig.events, QStringList{QStringLiteral("report_card_saved")});
    QImageReader reader(*rig.chosen);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(1080, 1350));
}

TEST(ReportSheet, SharingWritesAPrivateFileNamedSafely)
{
    ReportSheetRig rig;
    // Changed before the sheet is made, so the file name is built from this hostile name.
    rig.miso.manifest.name = TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("../../x")}};
    auto sheet = rig.sheet();

    sheet->shareImage();
    sheet->shareImage();
    ASSERT_EQ(rig.temporary.size(), 2u);
    EXPECT_EQ(rig.temporary[0], QStringLiteral("-..-x 2026 \u00B7 TarvelPet.png"));
    // Sharing twice reuses the name, so the second picture replaces the first instead of piling up
    // beside it.
    EXPECT_EQ(rig.temporary[1], rig.temporary[0]); // the same file again
    ASSERT_EQ(rig.picker.shown.size(), 2u);
    EXPECT_EQ(rig.picker.shown[0].items.files,
              QStringList{rig.folder.file(QStringLiteral("private/-..-x 2026 \u00B7 TarvelPet.png"))});
    EXPECT_EQ(rig.picker.shown[0].at, QPoint(300, 200));
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("report_card_shared"), QStringLiteral("report_card_shared")}));

    // With no window of the app active the file is written but no menu opens and nothing is sent.
    rig.active = false;
    // The picture is written before the window is looked at: the temporary files go up to 3 while
    // the menus shown and the events stay at 2.
    sheet->shareImage();
    EXPECT_EQ(rig.temporary.size(), 3u);
    EXPECT_EQ(rig.picker.shown.size(), 2u);
    EXPECT_EQ(rig.events.size(), 2);
}

TEST(ReportSheet, APetThatIsNotInstalledHasNoCard)
{
    ReportSheetRig rig;
    auto sheet = rig.sheet();
    // The rig knows just tarvel/miso, so the lookup for this id comes back empty.
    sheet->setPetId(QStringLiteral("tarvel/gone"));
    EXPECT_FALSE(sheet->card());
    EXPECT_TRUE(sheet->cardImage().isNull());
    // Both must stop before they ask for a place or write a file, which the two empty lists below
    // confirm.
    sheet->saveImage();
    sheet->shareImage();
    EXPECT_TRUE(rig.proposed.isEmpty());
    EXPECT_TRUE(rig.temporary.empty());
}

#include "ReportCardTests.moc"
