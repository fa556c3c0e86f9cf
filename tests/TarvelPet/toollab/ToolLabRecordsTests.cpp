// The records of the local tool service: strict decoding of the status reply and its parts, and
// the quick actions of a local tool's source file.

#include "HostileTexts.h"
#include "toollab/ToolLab.h"

#include <JSONValue.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Has no project_id key, which lets the tests below cover a draft without a project: projectID
// must come out empty, exactly as it does for an explicit null.
const char* draftA = R"({"id":"d1","name":"Clock","words":"a clock","status":"working","message":"Building"})";

// Adds only the outer braces, so a case can append members to base with a leading comma, as in
// base + ,"queue":[1,2].
QByteArray status(const QByteArray& members) { return "{" + members + "}"; }

struct StatusCase {
    const char* name;
    QByteArray body;
    bool decodes;
};

class StatusDecoding : public testing::TestWithParam<StatusCase> {};

// A fault deep inside one entry must fail the whole status: a project with version 3.5 throws
// DecodeError and is not just left out of the list. The body is printed on failure because the
// case name alone does not show it.
TEST_P(StatusDecoding, DecodesOrFailsAsAWhole)
{
    const auto& c = GetParam();
    if (c.decodes)
        EXPECT_NO_THROW(decodeJSON<ToolStatus>(c.body)) << c.body.constData();
    else
        EXPECT_THROW(decodeJSON<ToolStatus>(c.body), DecodeError) << c.body.constData();
}

// The three lists a status must have, all empty. Removing one of them makes the decode fail, so
// this is also the smallest body that decodes.
const QByteArray base = R"("projects":[],"drafts":[],"inspections":[])";

// Three rules are covered. A required list may be neither missing nor null, while null in an
// optional member counts as absent. Unknown keys are ignored. Numbers are strict by field: updated
// takes 1.5, but version takes 3 and refuses both 3.5 and the text "3".
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusDecoding,
    testing::Values(
        StatusCase{"minimal", status(base), true},
        StatusCase{"noDrafts", status(R"("projects":[],"inspections":[])"), false},
        StatusCase{"noInspections", status(R"("projects":[],"drafts":[])"), false},
        StatusCase{"noProjects", status(R"("drafts":[],"inspections":[])"), false},
        StatusCase{"nullDrafts", status(R"("projects":[],"drafts":null,"inspections":[])"), false},
        StatusCase{"nullOptionals", status(base + R"(,"discarded_drafts":null,"runtime_packages":null,"active":null)"), true},
        StatusCase{"unknownKey", status(base + R"(,"queue":[1,2])"), true},
        StatusCase{"wholeVersion", status(R"("projects":[{"id":"p","version":3,"updated":1}],"drafts":[],"inspections":[])"), true},
        StatusCase{"realUpdated", status(R"("projects":[{"id":"p","version":3,"updated":1.5}],"drafts":[],"inspections":[])"), true},
        StatusCase{"fractionalVersion", status(R"("projects":[{"id":"p","version":3.5,"updated":1}],"drafts":[],"inspections":[])"), false},
        StatusCase{"versionAsText", status(R"("projects":[{"id":"p","version":"3","updated":1}],"drafts":[],"inspections":[])"), false},
        StatusCase{"projectWithoutUpdated", status(R"("projects":[{"id":"p","version":3}],"drafts":[],"inspections":[])"), false},
        StatusCase{"draftWithoutMessage", status(R"("projects":[],"drafts":[{"id":"d","name":"n","words":"w","status":"s"}],"inspections":[])"), false},
        StatusCase{"inspectionSizeAsText", status(R"("projects":[],"drafts":[],"inspections":[{"id":"i","width":"3","height":2}])"), false},
        StatusCase{"runtimeWithoutRoot", status(base + R"(,"runtime_packages":[{"id":"p","instance":"X"}])"), false},
        StatusCase{"notAnObject", "[]", false},
        StatusCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolLabRecords, StatusCarriesEveryPart)
{
    // Fills the required and the optional members at once. The discarded draft names a project and
    // the live one does not, so both forms of projectID are decoded in one pass.
    const QByteArray body = R"({
        "projects": [{"id": "clock", "version": 7, "updated": 1712.25}],
        "drafts": [)" + QByteArray(draftA) + R"(],
        "discarded_drafts": [{"id":"d2","name":"Old","words":"w","status":"editing","message":"","project_id":"clock"}],
        "inspections": [{"id": "i1", "width": 320, "height": 180.5}],
        "runtime_packages": [{"id": "clock", "instance": "0E6E2C1A-1111-4222-8333-444455556666", "root": "/d/ToolLab/projects/clock/runtime/a"}],
        "active": "job-1"
    })";
    const auto s = decodeJSON<ToolStatus>(body);
    // The size is asserted before the element is read, because an ASSERT leaves the test at once
    // and indexing an empty vector would be undefined.
    ASSERT_EQ(s.projects.size(), 1u);
    EXPECT_EQ(s.projects[0], (ToolStatus::Project{"clock", 7, 1712.25}));
    ASSERT_EQ(s.drafts.size(), 1u);
    EXPECT_EQ(s.drafts[0].name, "Clock");
    EXPECT_FALSE(s.drafts[0].projectID.has_value());
    ASSERT_EQ(s.discardedDrafts.size(), 1u);
    EXPECT_EQ(s.discardedDrafts[0].projectID, std::optional<QString>("clock"));
    ASSERT_EQ(s.inspections.size(), 1u);
    // Sizes are read as real numbers: the height 180.5 must arrive unrounded.
    EXPECT_EQ(s.inspections[0], (ToolStatus::Inspection{"i1", 320, 180.5}));
    ASSERT_EQ(s.runtimePackages.size(), 1u);
    EXPECT_EQ(s.runtimePackages[0].root, "/d/ToolLab/projects/clock/runtime/a");
    // Only the presence of a job matters here: "job-1" reads as true, and the bare status below,
    // which has no such key, reads as false.
    EXPECT_TRUE(s.active);

    // Optional lists that are absent decode to empty vectors, so callers can loop over them
    // without a check.
    const auto bare = decodeJSON<ToolStatus>(status(base));
    EXPECT_TRUE(bare.discardedDrafts.empty());
    EXPECT_TRUE(bare.runtimePackages.empty());
    EXPECT_FALSE(bare.active);
}

TEST(ToolLabRecords, DraftEqualityCoversEveryField)
{
    const auto a = decodeJSON<ToolDraft>(QByteArray(draftA));
    const auto withNullProject = decodeJSON<ToolDraft>(
        R"({"id":"d1","name":"Clock","words":"a clock","status":"working","message":"Building","project_id":null})");
    EXPECT_EQ(a, withNullProject);
    // Each copy differs from the original in a single field, so an inequality can only come from
    // that field.
    auto otherWords = a;
    otherWords.words = "a big clock";
    EXPECT_NE(a, otherWords);
    auto withProject = a;
    withProject.projectID = QString("clock");
    EXPECT_NE(a, withProject);
}

// The service's texts are folded as they are read: a draft's name and message as one clean line,
// its words keeping their lines, all within toolTextLimit.
TEST(ToolLabRecords, ADraftsTextsAreFoldedAsTheyAreRead)
{
    // The same text goes into three fields of one draft, which shows that the folding depends on
    // the field: name and message must equal the case's label, words its paragraphs.
    for (const HostileTexts::Case& c : HostileTexts::cases(toolTextLimit)) {
        SCOPED_TRACE(c.name);
        const JSONValue text(c.text);
        // Built as a value and then serialized, so that quotes, control characters and line breaks
        // in the text are escaped by the writer and reach the decoder as valid JSON.
        const JSONValue draft(JSONValue::Object{{"id", "d1"}, {"name", text}, {"words", text}, {"status", "working"},
                                                {"message", text}});
        const ToolDraft read = decodeJSON<ToolDraft>(draft.serialized());
        EXPECT_EQ(read.name, c.label);
        EXPECT_EQ(read.message, c.label);
        EXPECT_EQ(read.words, c.paragraphs);
    }
}

struct ActionsCase {
    const char* name;
    QByteArray source;
    std::vector<ToolQuickAction> expected;
};

class QuickActions : public testing::TestWithParam<ActionsCase> {};

// The function under test takes a path, so the source is first written to a file in a temporary
// folder, which is removed when the test ends.
TEST_P(QuickActions, ReadFromTheSourceFile)
{
    const auto& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("source.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.source);
    // Closing flushes the buffered bytes; without it the reader could find an empty or partial
    // file.
    file.close();
    EXPECT_EQ(toolQuickActionsOfFile(path), c.expected);
}

// Bad input never throws here; it only gives fewer actions. In skipsIncomplete, the first entry
// lacks a label, the third lacks an id, the fourth has a number as its id and the last is no
// object, so only b remains. The file's order is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickActions,
    testing::Values(
        ActionsCase{"inOrder",
                    R"({"settings":{"actions":[{"id":"reset","label":"Reset"},{"id":"next","label":"Next"}]}})",
                    {{"reset", "Reset"}, {"next", "Next"}}},
        ActionsCase{"skipsIncomplete",
                    R"({"settings":{"actions":[{"id":"a"},{"id":"b","label":"B"},{"label":"C"},{"id":1,"label":"D"},"x"]}})",
                    {{"b", "B"}}},
        ActionsCase{"noActions", R"({"settings":{}})", {}},
        ActionsCase{"actionsNotAList", R"({"settings":{"actions":{"id":"a","label":"A"}}})", {}},
        ActionsCase{"settingsNotAnObject", R"({"settings":[]})", {}},
        ActionsCase{"unreadable", "{settings", {}},
        ActionsCase{"array", "[]", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolLabRecords, MissingSourceFileGivesNoActions)
{
    // A file that cannot be opened is treated like one that cannot be parsed: an empty list and no
    // exception.
    EXPECT_TRUE(toolQuickActionsOfFile("/nonexistent/source.json").empty());
}

} // namespace
