// The records the market keeps in the settings (installed works, adaptations) and the licences.

#include "TempFolder.h"

#include "cloud/models/CloudWork.h"
#include "life/InstalledWorks.h"
#include "market/AdaptedFrom.h"
#include "market/CloudLicense.h"
#include "platform/Settings.h"
#include "platform/SettingsTable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using Record = InstalledWorks::Record;

namespace {

// Reads the raw JSON kept under a key, past the typed readers, so a test can see entries those
// readers skip and members that are absent. A missing key, text that does not parse and a
// top-level array all come back as an empty object, so a failed read shows up as missing keys and
// not as an error.
QJsonObject stored(const Settings& settings, const QString& key)
{
    return QJsonDocument::fromJson(settings.string(key).value_or(QString()).toUtf8()).object();
}

} // namespace

// `mine` is sticky: once true it stays through later installs; a false one is left out.
TEST(InstalledWorks, RememberKeepsMineOnceItWasTrue)
{
    // `before` is the record put in place first, none for a first install. The install that
    // follows is always work "w1" at "v2", so `after` differs between the cases in `mine` alone.
    struct Case {
        const char* name;
        std::optional<Record> before;
        bool mine;
        Record after;
    };
    const Case cases[] = {
        {"new, not mine", std::nullopt, false, {"w1", "v2", std::nullopt}},
        {"new, mine", std::nullopt, true, {"w1", "v2", true}},
        {"was mine", Record{"w1", "v1", true}, false, {"w1", "v2", true}},
        {"was written false", Record{"w1", "v1", false}, false, {"w1", "v2", std::nullopt}},
        {"was absent, now mine", Record{"w1", "v1", std::nullopt}, true, {"w1", "v2", true}},
    };
    // A new folder and settings file for each case, or a record from one case would be the
    // `before` of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Settings settings(folder.file("s.conf"));
        const ObjectID id(QStringLiteral("bo/vase"));
        if (c.before)
            InstalledWorks::setRecord(settings, id, *c.before);
        // In "was written false" the stored record holds an explicit false and `c.mine` is false:
        // the result is {"w1", "v2", none}, so the old false is dropped, not carried over.
        InstalledWorks::remember(settings, id, "w1", "v2", c.mine);
        // `mine` has three states, and an empty optional does not equal one holding false, so a
        // false kept in the record would fail here.
        EXPECT_EQ(InstalledWorks::record(settings, id), c.after);
        // "mine" is written only when true.
        EXPECT_EQ(stored(settings, InstalledWorks::settingsKey).value("bo/vase").toObject().contains("mine"),
                  c.after.mine.has_value());
    }
}

// The look-ups, marking and removing over one table.
TEST(InstalledWorks, LookUpsMarkingAndRemoving)
{
    TempFolder folder;
    Settings settings(folder.file("s.conf"));
    // Two ids share work "w1", and "bo/vase" goes in before "ann/vase". The look-up by work must
    // still answer "ann/vase", which insertion order could not give.
    InstalledWorks::remember(settings, ObjectID(QStringLiteral("bo/vase")), "w1", "v1", false);
    InstalledWorks::remember(settings, ObjectID(QStringLiteral("ann/vase")), "w1", "v1", false);
    InstalledWorks::remember(settings, ObjectID(QStringLiteral("bo/lamp")), "w2", "v2", false);

    EXPECT_TRUE(InstalledWorks::isInstalled(settings, "w1"));
    EXPECT_FALSE(InstalledWorks::isInstalled(settings, "w3"));
    EXPECT_EQ(InstalledWorks::localID(settings, "w1"), ObjectID(QStringLiteral("ann/vase"))) << "the first sorted key";
    EXPECT_EQ(InstalledWorks::localID(settings, "w3"), std::nullopt);

    // The spy starts after the three installs, so their writes are not counted and the counts
    // below belong to `markMine` alone.
    QSignalSpy writes(&settings, &Settings::changed);
    // Two ways of having nothing to mark: no works given, and a work that no record names.
    InstalledWorks::markMine(settings, {});
    InstalledWorks::markMine(settings, {"w9"});
    EXPECT_EQ(writes.count(), 0) << "nothing to mark writes nothing";
    InstalledWorks::markMine(settings, {"w2"});
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(InstalledWorks::record(settings, ObjectID(QStringLiteral("bo/lamp")))->mine, true);
    // The records of "w1" were not in the marked set, so theirs stays absent and does not become
    // false.
    EXPECT_EQ(InstalledWorks::record(settings, ObjectID(QStringLiteral("bo/vase")))->mine, std::nullopt);

    // With the first sorted key gone, "w1" is found under its other id. Removing an id that has no
    // record leaves the table as it was, so two of the three records remain.
    InstalledWorks::remove(settings, ObjectID(QStringLiteral("ann/vase")));
    InstalledWorks::remove(settings, ObjectID(QStringLiteral("no/such")));
    EXPECT_EQ(InstalledWorks::localID(settings, "w1"), ObjectID(QStringLiteral("bo/vase")));
    EXPECT_EQ(InstalledWorks::load(settings).size(), 2u);
}

// One entry that is not a record hides only itself and survives every write; a value that is no
// JSON object reads as empty and is set aside before the first write replaces it.
TEST(InstalledWorks, AnUnreadableEntryNeverTakesTheOthersWithIt)
{
    struct Case {
        const char* name;
        QVariant value;
        std::size_t readable;       // records read before the write
        bool setAside;              // the value is copied to "installedWorks.unreadable"
        QStringList keptKeys;       // entries stored after the write, besides the new one
    };
    // An object left open after a good entry and a comma; the first three cases append a second,
    // bad entry and the closing brace.
    const QString good = R"({"a/one": {"work": "w1", "version": "v1"}, )";
    const Case cases[] = {
        {"a record without a version", good + R"("a/two": {"work": "w2"}})", 1, false, {"a/one", "a/two"}},
        {"a record that is a number", good + R"("a/two": 7})", 1, false, {"a/one", "a/two"}},
        {"mine as text", good + R"("a/two": {"work": "w2", "version": "v2", "mine": "yes"}})", 1, false, {"a/one", "a/two"}},
        {"broken JSON", QStringLiteral("{\"a/one\": {"), 0, true, {}},
        {"an array", QStringLiteral("[1, 2]"), 0, true, {}},
        {"a list of texts", QStringList{"a", "b"}, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Settings settings(folder.file("s.conf"));
        // Stored directly, not through `setRecord`, since a typed record could not hold these
        // values.
        settings.setValue(InstalledWorks::settingsKey, c.value);
        EXPECT_EQ(InstalledWorks::load(settings).size(), c.readable);

        // This install is the write that must carry the bad entry along or set the whole value
        // aside, so what was readable is checked before it.
        InstalledWorks::remember(settings, ObjectID(QStringLiteral("b/new")), "w3", "v3", false);
        const QJsonObject after = stored(settings, InstalledWorks::settingsKey);
        QStringList expected = c.keptKeys;
        expected.append("b/new");
        // `QJsonObject::keys` returns its keys sorted, so the expected list is sorted too. A
        // number as the second record gives "a/one", "a/two", "b/new"; an array leaves "b/new"
        // alone.
        expected.sort();
        EXPECT_EQ(after.keys(), expected);
        if (c.keptKeys.contains("a/two")) {
            // Compared as raw JSON: the entry 7 must still be the number 7, and a "mine" of "yes"
            // must still be text.
            EXPECT_EQ(after.value("a/two"), QJsonDocument::fromJson(c.value.toString().toUtf8()).object().value("a/two"))
                << "written back as it was";
        }
        EXPECT_EQ(settings.contains(SettingsTable::unreadableKey(InstalledWorks::settingsKey)), c.setAside);
        if (c.setAside) {
            // The copy keeps the kind of value as well: the list of texts has to come back as a
            // list.
            EXPECT_EQ(settings.value(SettingsTable::unreadableKey(InstalledWorks::settingsKey)), c.value);
        }
    }
}

// Adaptation records: every member required, bad records kept, a work without a version writes
// nothing, two copies of one work give two records.
TEST(AdaptedFrom, RecordsAreAddedOneByOneAndBadOnesKept)
{
    TempFolder folder;
    Settings settings(folder.file("s.conf"));
    EXPECT_TRUE(AdaptedFrom::records(settings).empty());

    // A bad entry placed first, so the later writes have something they could lose.
    settings.setValue(AdaptedFrom::settingsKey,
                      QStringLiteral(R"({"local/copy-old": {"version": "v0", "work": "Old"}})")); // no licence
    EXPECT_TRUE(AdaptedFrom::records(settings).empty());

    CloudWork work;
    work.id = "w1";
    work.name = "Cushion";
    AdaptedFrom::remember(settings, ObjectID(QStringLiteral("local/copy-a")), work);
    EXPECT_TRUE(AdaptedFrom::records(settings).empty()) << "no version, no record";

    // The same call for "local/copy-a" wrote nothing above; the version is the one thing that
    // changes before it is repeated.
    work.version = CloudWork::Version{};
    work.version->id = "v1";
    work.version->license = "share_alike";
    AdaptedFrom::remember(settings, ObjectID(QStringLiteral("local/copy-a")), work);
    AdaptedFrom::remember(settings, ObjectID(QStringLiteral("local/copy-b")), work);
    // Renaming the work after the calls shows that a record holds the name from the moment of
    // copying: it still says "Cushion" below.
    work.name = "Renamed";
    const auto records = AdaptedFrom::records(settings);
    // Two, although the table holds three entries, because the one without a licence is not read.
    // Asserted, since `at` throws on a missing key.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.at("local/copy-a"), (AdaptedFrom::Record{"v1", "Cushion", "share_alike"}));
    EXPECT_EQ(records.at("local/copy-b"), records.at("local/copy-a"));
    EXPECT_TRUE(stored(settings, AdaptedFrom::settingsKey).contains("local/copy-old")) << "the bad record stays";
    EXPECT_EQ(AdaptedFrom::record(settings, ObjectID(QStringLiteral("local/copy-b")))->work, "Cushion");
}

// The order of the codes is part of what is checked, not just their presence. A look-up is exact:
// another letter case, an empty code and an unknown one all give none, so callers must handle an
// empty result.
TEST(CloudLicense, FourInOrderLookedUpByExactCode)
{
    const auto& all = CloudLicense::all();
    ASSERT_EQ(all.size(), 4u);
    QStringList codes;
    for (const CloudLicense& license : all)
        codes.append(license.code);
    EXPECT_EQ(codes, (QStringList{"open", "attribution", "share_alike", "no_adapt"}));
    EXPECT_EQ(CloudLicense::withCode("share_alike")->title, "Credit and share alike");
    EXPECT_EQ(CloudLicense::withCode("no_adapt")->summary, "Anyone may use it as it is, but not change or republish it.");
    for (const char* code : {"Share_Alike", "", "cc-by"})
        EXPECT_EQ(CloudLicense::withCode(code), std::nullopt) << code;
}
