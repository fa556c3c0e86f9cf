// The author's view of their shared works and the words editor, without a window: bar heights
// against the busiest day, the listing state by status, the series tile counting packs the
// studio loaded itself, listing changes, and the editor's save rules, what it sends and how a
// refusal keeps the texts.

#include "SheetRig.h"

#include "market/view/AuthorStudioModel.h"
#include "market/view/WorkTextEditorModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

std::vector<CloudDashboardDay> studioDays(std::initializer_list<qint64> installs)
{
    std::vector<CloudDashboardDay> out;
    for (const qint64 count : installs) {
        CloudDashboardDay day;
        day.day = QStringLiteral("2026-12-%1").arg(out.size() + 1, 2, 10, QLatin1Char('0'));
        day.installs = count;
        out.push_back(day);
    }
    return out;
}

struct StudioRig {
    SheetRig sheet;
    QString me;

    StudioRig()
    {
        sheet.market.signIn();
        me = sheet.market.account.userId();
    }

    void addWork(const QString& id, const QString& status, const QString& authorId = {})
    {
        FakeMarketBackend::Work work;
        work.id = id;
        work.name = QStringLiteral("Work ") + id;
        work.description = QStringLiteral("About ") + id;
        work.status = status;
        work.authorId = authorId.isEmpty() ? me : authorId;
        work.versionId = id + QStringLiteral("-v1");
        sheet.market.market.addWork(work);
    }

    CloudMarket& market() { return *sheet.market.store; }
};

} // namespace

TEST(AuthorStudio, BarHeights)
{
    struct Case {
        const char* name;
        std::vector<CloudDashboardDay> days;
        std::vector<double> heights;
    };
    const Case cases[] = {
        {"no days", {}, {}},
        {"peak 0", studioDays({0, 0}), {2, 2}},
        {"peak 1", studioDays({0, 1, 1}), {2, 40, 40}},
        {"peak 8", studioDays({3, 8, 0, 1}), {15, 40, 2, 5}},
        {"peak 2", studioDays({1, 2}), {20, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthorStudioModel::barHeights(c.days), c.heights) << c.name;
}

TEST(AuthorStudio, ListingByStatus)
{
    using L = AuthorStudioModel::Listing;
    const std::pair<const char*, L> cases[] = {
        {"listed", L{"", "Hide"}},
        {"disabled", L{"Switched off", ""}},
        {"hidden", L{"Hidden", "List Again"}},
        {"Listed", L{"Hidden", "List Again"}},
        {"", L{"Hidden", "List Again"}},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(AuthorStudioModel::listing(QString::fromUtf8(status)), expected) << status;
}

// The studio loads the series packs before counting the author's own, and writes its numbers
// without grouping.
TEST(AuthorStudio, LoadCountsTheSeriesAndTheRows)
{
    StudioRig rig;
    rig.addWork("w-1", "listed");
    rig.addWork("w-2", "hidden");
    rig.addWork("w-3", "listed", "someone-else");
    rig.sheet.market.market.work("w-1").installs = 1234;
    FakeMarketBackend::Series mine;
    mine.id = QStringLiteral("s-1");
    mine.name = QStringLiteral("Mine");
    mine.authorId = rig.me;
    rig.sheet.market.market.addSeries(mine);
    FakeMarketBackend::Series theirs;
    theirs.id = QStringLiteral("s-2");
    theirs.name = QStringLiteral("Theirs");
    rig.sheet.market.market.addSeries(theirs);
    ASSERT_FALSE(rig.sheet.series->loaded());

    AuthorStudioModel model(rig.sheet.services());
    EXPECT_FALSE(model.hasDashboard());
    model.load();
    ASSERT_TRUE(waitFor([&] { return model.hasDashboard(); }));
    EXPECT_EQ(model.seriesCount(), 1);
    const QVariantList tiles = model.tilesForQml();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0].toMap().value("label").toString(), "Installs");
    EXPECT_EQ(tiles[0].toMap().value("value").toString(), "1234");
    EXPECT_EQ(tiles[2].toMap().value("label").toString(), "Series");
    EXPECT_EQ(tiles[2].toMap().value("value").toString(), "1");

    const QVariantList rows = model.rowsForQml();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].toMap().value("first").toBool());
    EXPECT_FALSE(rows[1].toMap().value("first").toBool());
    EXPECT_EQ(rows[0].toMap().value("counts").toString(), "1234 installs · 0 favourites · 0 comments");
}

// Signed out, the numbers stay away and the rows are what the store held.
TEST(AuthorStudio, SignedOutShowsNoNumbers)
{
    SheetRig sheet;
    AuthorStudioModel model(sheet.services());
    model.load();
    ASSERT_TRUE(waitFor([&] { return !model.loading(); }));
    EXPECT_FALSE(model.hasDashboard());
    EXPECT_TRUE(model.tilesForQml().isEmpty());
    EXPECT_TRUE(model.rowsForQml().isEmpty());
    EXPECT_EQ(model.seriesCount(), 0);
}

// "Hide" unlists a listed work and "List Again" lists a hidden one; the rows follow the reload.
TEST(AuthorStudio, ListingButtons)
{
    StudioRig rig;
    rig.addWork("w-1", "listed");
    rig.addWork("w-2", "hidden");
    AuthorStudioModel model(rig.sheet.services());
    model.load();
    ASSERT_TRUE(waitFor([&] { return model.hasDashboard() && model.rowsForQml().size() == 2; }));
    model.toggleListing(QStringLiteral("w-1"));
    model.toggleListing(QStringLiteral("w-2"));
    ASSERT_TRUE(waitFor([&] {
        return rig.sheet.market.market.work("w-1").status == "hidden" &&
               rig.sheet.market.market.work("w-2").status == "listed";
    }));
    ASSERT_TRUE(waitFor([&] {
        const QVariantList rows = model.rowsForQml();
        return rows.size() == 2 && rows[0].toMap().value("listing") != rows[1].toMap().value("listing") &&
               std::all_of(rows.begin(), rows.end(), [](const QVariant& row) {
                   const QVariantMap map = row.toMap();
                   return map.value("id") == "w-1" ? map.value("listing") == "List Again" : map.value("listing") == "Hide";
               });
    }));
}

// "Save" needs a change and a name that is more than spaces and tabs.
TEST(WorkTextEditor, SaveRules)
{
    SheetRig sheet;
    WorkTextEditorModel model(sheet.services());
    CloudWork work;
    work.id = QStringLiteral("w-1");
    work.name = QStringLiteral("Lamp");
    work.description = QStringLiteral("Glows.");
    model.setWork(work);
    struct Case {
        const char* name;
        const char* details;
        bool allowed;
    };
    const Case cases[] = {
        {"Lamp", "Glows.", false},     // unchanged
        {"Lamp ", "Glows.", true},     // a trailing space is a change
        {" \t ", "Other", false},      // a blank name
        {"Lamp", "", true},            // an emptied description
        {"\nLamp", "Glows.", true},    // a line break is no blank
        {"Lamp", "Glows.\n", true},
    };
    for (const Case& c : cases) {
        model.setName(QString::fromUtf8(c.name));
        model.setDetails(QString::fromUtf8(c.details));
        EXPECT_EQ(model.canSave(), c.allowed) << c.name << " / " << c.details;
    }
}

// A refused save keeps the typed texts with the sentence; the next one sends the name trimmed of
// spaces and tabs and the description as typed, and closes.
TEST(WorkTextEditor, FailureKeepsTheTextsThenSaves)
{
    StudioRig rig;
    rig.addWork("w-1", "listed");
    run(rig.market().loadMine());
    ASSERT_EQ(rig.market().mine().size(), 1u);
    WorkTextEditorModel model(rig.sheet.services());
    model.setWork(rig.market().mine().front());
    QSignalSpy finished(&model, &WorkTextEditorModel::finished);

    model.setName(QStringLiteral("Work w-1 "));
    model.setDetails(QStringLiteral("\nNew words\n"));
    rig.sheet.cloud().script("rest/v1/rpc/update_work_text", {.status = 500, .body = "{}", .times = 1});
    model.save();
    EXPECT_TRUE(model.saving());
    EXPECT_FALSE(model.canSave());
    ASSERT_TRUE(waitFor([&] { return !model.saving(); }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(model.problem().isEmpty());
    EXPECT_EQ(model.name(), "Work w-1 ");
    EXPECT_EQ(model.details(), "\nNew words\n");

    model.save();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(model.problem(), "");
    EXPECT_EQ(rig.sheet.market.market.work("w-1").name, "Work w-1");
    EXPECT_EQ(rig.sheet.market.market.work("w-1").description, "\nNew words\n");
    EXPECT_EQ(rig.sheet.market.market.translated, std::vector<QString>{"w-1"});
}

// An earlier failure's sentence does not show when the editor opens.
TEST(WorkTextEditor, OpeningClearsAnEarlierProblem)
{
    StudioRig rig;
    rig.addWork("w-1", "listed");
    run(rig.market().loadMine());
    rig.sheet.cloud().script("rest/v1/rpc/set_work_listed", {.status = 500, .body = "{}", .times = 1});
    run(rig.market().setListed(rig.market().mine().front(), false));
    ASSERT_FALSE(rig.market().problem().value_or(QString()).isEmpty());
    WorkTextEditorModel model(rig.sheet.services());
    model.setWork(rig.market().mine().front());
    EXPECT_FALSE(model.problem().isEmpty());
    model.opened();
    EXPECT_EQ(model.problem(), "");
}
