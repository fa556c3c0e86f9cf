/*
 * Checks how Markdown prompt files are split into named sections, loaded into a GenerationProfile
 * and joined into finished prompts. The read tests write files to a TempFolder, run read() on a
 * profile from sampleProfile(), then look at the filled fields and at the returned list of
 * sections that found no place. The names in that profile and in sharedMD and posesMD must agree,
 * or an unexpected report appears. PosePrompt and MotionPrompt set the texts directly, while the
 * last test runs the whole path from files to prompt.
 */
#include "Error.h"
#include "GenerationProfile.h"
#include "PromptBook.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>

using namespace TarvelKit;
using Sections = std::map<QString, QString>;

namespace {

// "wave" appears twice so that a test can show which move of a repeated name receives the text.
// "nap" has block set, which selects the block frame text in motionPrompt(). The background comes
// from this JSON and read() must leave it alone.
GenerationProfile sampleProfile()
{
    return decodeJSON<GenerationProfile>(R"({
      "prompts": {"background": "soft grey"},
      "basePose": {"id": "stand"},
      "poses": [{"id": "sit"}, {"id": "lie"}],
      "moves": [
        {"name": "wave", "kind": "once", "pose": "stand", "seconds": 2},
        {"name": "nap", "kind": "loop", "pose": "lie", "seconds": 4, "block": true},
        {"name": "wave", "kind": "once", "pose": "sit", "seconds": 2}
      ],
      "packs": []
    })");
}

// The "kitten" section has no field checked here, yet read() must accept it without a report. A
// "background" section would be reported, so none belongs in this text.
const QByteArray sharedMD = "# Shared prompts\n"
                            "> edit with care\n"
                            "## look\nDraw the pet {pose}.\n"
                            "## pose\nThe same pet, {pose}.\n"
                            "## motionStyle\nStyle.\n"
                            "## motionQuality\nQuality.\n"
                            "## motionFrame\nFrame on {bg}.\n"
                            "## motionFrameBlock\nBlock frame.\n"
                            "## kitten\nA kitten.\n";

// One section for the base pose and for each pose id of sampleProfile(), so reading it reports
// nothing.
const QByteArray posesMD = "## stand\nstanding tall\n## sit\nsitting\n## lie\nlying down\n";

} // namespace

// ---- sections ----

TEST(PromptBookTest, Sections)
{
    const struct {
        const char* text;
        Sections expected;
    } cases[] = {
        {"# Prompts\n> read me\n## look\nDraw {pose}.\n\nMore.\n## pose\nPose {pose}.",
         {{"look", "Draw {pose}.\n\nMore."}, {"pose", "Pose {pose}."}}},
        // The first word names the section; backquotes around it are dropped.
        {"## `walk` (slow)\nstep", {{"walk", "step"}}},
        {"##    walk  \nstep", {{"walk", "step"}}},
        {"## ``a`b``\nx", {{"a`b", "x"}}},
        // "## " alone names nothing: its body is dropped, as is text before the first section.
        {"before\n## \ndropped\n## a\nkept", {{"a", "kept"}}},
        // A later section of the same name replaces the earlier.
        {"## look\nfirst\n## look\nsecond", {{"look", "second"}}},
        // Only blank lines: the key is present with the empty text.
        {"## empty\n\n   \n\t\n## b\nx", {{"empty", ""}, {"b", "x"}}},
        // "### " and "#Title" are body lines; "# " and ">" lines are skipped anywhere.
        {"## a\n### Detail\n#Title\n# skipped\n> note\nend", {{"a", "### Detail\n#Title\nend"}}},
        // "##" without a space is a body line too.
        {"## a\n##b\n", {{"a", "##b"}}},
        // A tab after "##" does not open a section; only a space separates words.
        {"## a\tb c\nx", {{"a\tb", "x"}}},
        // Carriage returns before line feeds are part of the line end.
        {"## look\r\nDraw.\r\nMore.\r\n## pose\r\nPose.\r\n", {{"look", "Draw.\nMore."}, {"pose", "Pose."}}},
        {"no sections at all", {}},
        {"", {}},
    };
    // Whole maps are compared, so a section too many fails just as a missing one does.
    for (const auto& c : cases)
        EXPECT_EQ(PromptBook::sections(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// ---- read ----

TEST(PromptBookTest, ReadFillsThePromptTexts)
{
    TempFolder folder;
    folder.write("shared.md", sharedMD);
    folder.write("poses.md", posesMD);
    folder.write("moves/cat.md", "## wave\nraises a paw\n## nap\ncurls up\n");
    folder.write("moves/any.md", "## wave\nwaves\n");
    // This file and the next two each hold a "nap" section, so reading one by mistake would add a
    // second key to the texts of moves[1], which must end up with "cat" alone.
    folder.write("moves/notes.txt", "## nap\nnot read\n");
    folder.write("moves/upper.MD", "## nap\nnot read either\n");
    folder.write("moves/deeper/dog.md", "## nap\nnot read: a subfolder\n");

    auto p = sampleProfile();
    const QStringList reports = p.read(folder.path());
    EXPECT_EQ(reports, QStringList{});

    EXPECT_EQ(p.prompts.look, "Draw the pet {pose}.");
    EXPECT_EQ(p.prompts.pose, "The same pet, {pose}.");
    EXPECT_EQ(p.prompts.motionStyle, "Style.");
    EXPECT_EQ(p.prompts.motionQuality, "Quality.");
    EXPECT_EQ(p.prompts.motionFrame, "Frame on {bg}.");
    EXPECT_EQ(p.prompts.motionFrameBlock, "Block frame.");
    EXPECT_EQ(p.prompts.background, "soft grey");
    EXPECT_EQ(p.basePose.prompt, "standing tall");
    EXPECT_EQ(p.poses[0].prompt, "sitting");
    EXPECT_EQ(p.poses[1].prompt, "lying down");
    // The key is the move file's name without its ending, so two files with a "wave" section give
    // one move two texts.
    EXPECT_EQ(p.moves[0].prompt.values, (Sections{{"cat", "raises a paw"}, {"any", "waves"}}));
    EXPECT_EQ(p.moves[1].prompt.values, (Sections{{"cat", "curls up"}}));
    EXPECT_TRUE(p.moves[2].prompt.values.empty()); // only the first move of a name
}

TEST(PromptBookTest, ReadReportsSectionsThatFindNoPlaceSorted)
{
    TempFolder folder;
    folder.write("shared.md", "## look\nL\n## pose\nP\n## kitten\nK\n## background\nB\n## zebra\nZ\n");
    folder.write("poses.md", "## stand\ns\n## jump\nj\n");
    folder.write("moves/cat.md", "## hop\nh\n## wave\nw\n");

    auto p = sampleProfile();
    const QStringList reports = p.read(folder.path());
    // The sorting runs over the finished list, not per file: the move file is read last, yet its
    // line comes first. "kitten" is absent because it is a known section.
    EXPECT_EQ(reports, (QStringList{"moves/cat.md: hop", "poses.md: jump", "shared.md: background", "shared.md: zebra"}));

    // Missing sections leave empty texts; the background is not touched.
    EXPECT_EQ(p.prompts.look, "L");
    EXPECT_EQ(p.prompts.pose, "P");
    EXPECT_EQ(p.prompts.motionStyle, "");
    EXPECT_EQ(p.prompts.motionFrameBlock, "");
    EXPECT_EQ(p.prompts.background, "soft grey");
    // A pose without a section gets an empty text and no report; reports name only sections
    // without a place, not places without a section.
    EXPECT_EQ(p.poses[0].prompt, "");
}

TEST(PromptBookTest, ReadAgainOverwritesSharedAndPoseTextsAndMergesMoveTexts)
{
    TempFolder first;
    first.write("shared.md", sharedMD);
    first.write("poses.md", posesMD);
    first.write("moves/cat.md", "## wave\ncat wave\n");
    TempFolder second;
    // Only "look" is given, so the second read must blank the pose text that the first one filled.
    second.write("shared.md", "## look\nOther look\n");
    second.write("poses.md", "## sit\nperched\n");
    second.write("moves/dog.md", "## wave\ndog wave\n");

    auto p = sampleProfile();
    p.read(first.path());
    p.read(second.path());
    EXPECT_EQ(p.prompts.look, "Other look");
    EXPECT_EQ(p.prompts.pose, "");
    EXPECT_EQ(p.basePose.prompt, "");
    EXPECT_EQ(p.poses[0].prompt, "perched");
    // The second folder has no cat.md, yet the cat text survives: a read adds or replaces the keys
    // of the files it finds and removes no others.
    EXPECT_EQ(p.moves[0].prompt.values, (Sections{{"cat", "cat wave"}, {"dog", "dog wave"}}));
}

// read() takes shared.md, then poses.md, then the move files, and applies each before opening the
// next. Nothing is rolled back on failure, so each block below checks how far the profile got.
TEST(PromptBookTest, ReadFailuresKeepWhatWasLoadedBefore)
{
    {
        // No poses.md: the shared texts are in, the pose texts untouched.
        TempFolder folder;
        folder.write("shared.md", sharedMD);
        // The folder exists, if empty, so that the absent poses.md is the only cause of the
        // failure.
        QDir().mkpath(folder.file("moves"));
        auto p = sampleProfile();
        EXPECT_THROW(p.read(folder.path()), FileError);
        EXPECT_EQ(p.prompts.look, "Draw the pet {pose}.");
        EXPECT_EQ(p.basePose.prompt, "");
    }
    {
        // No moves folder.
        TempFolder folder;
        folder.write("shared.md", sharedMD);
        folder.write("poses.md", posesMD);
        auto p = sampleProfile();
        EXPECT_THROW(p.read(folder.path()), FileError);
        EXPECT_EQ(p.poses[0].prompt, "sitting");
    }
    {
        // A move file that is not UTF-8: files read before it (in name order) stay loaded.
        TempFolder folder;
        folder.write("shared.md", sharedMD);
        folder.write("poses.md", posesMD);
        folder.write("moves/any.md", "## wave\nwaves\n");
        // \xC3 opens a two-byte sequence, but \x28 is a plain "(" and no continuation byte, so
        // decoding fails. The "cat" key must then be missing altogether, not present with a
        // damaged text.
        folder.write("moves/cat.md", "## wave\nbad \xC3\x28 byte\n");
        auto p = sampleProfile();
        try {
            p.read(folder.path());
            FAIL() << "a file that is not UTF-8 must fail";
        } catch (const FileError& e) {
            EXPECT_EQ(e.errorNumber(), EILSEQ);
        }
        EXPECT_EQ(p.moves[0].prompt.values, (Sections{{"any", "waves"}}));
    }
    {
        // shared.md with a stray byte fails before anything changes.
        TempFolder folder;
        // The byte \xFF occurs nowhere in valid UTF-8. The other files are in order, so only this
        // one can cause the failure.
        folder.write("shared.md", "## look\n\xFF\n");
        folder.write("poses.md", posesMD);
        QDir().mkpath(folder.file("moves"));
        auto p = sampleProfile();
        const auto before = p;
        EXPECT_THROW(p.read(folder.path()), FileError);
        EXPECT_EQ(p, before);
    }
}

TEST(PromptBookTest, ReadSkipsAByteOrderMark)
{
    TempFolder folder;
    // Left in place, the mark would stand before "## look", the line would not open a section, and
    // "L" would be dropped as text before the first one.
    folder.write("shared.md", "\xEF\xBB\xBF## look\nL\n");
    folder.write("poses.md", posesMD);
    QDir().mkpath(folder.file("moves"));
    auto p = sampleProfile();
    EXPECT_EQ(p.read(folder.path()), QStringList{});
    EXPECT_EQ(p.prompts.look, "L");
}

// ---- assembled prompts ----

TEST(PromptBookTest, PosePrompt)
{
    auto p = sampleProfile();
    p.prompts.look = "Draw {pose}; again {pose}.";
    p.prompts.pose = "Same pet {pose} on {bg}.";
    p.basePose.prompt = "standing";
    p.poses[0].prompt = "sitting";
    // The base pose is built from the look text, the other poses from the pose text; every {pose}
    // is replaced, not just the first.
    EXPECT_EQ(p.posePrompt("stand"), "Draw standing; again standing.");
    EXPECT_EQ(p.posePrompt("sit"), "Same pet sitting on {bg}."); // "{bg}" stays in pose prompts
    // "lie" is a known pose with no text yet, so {pose} becomes nothing and two spaces remain.
    // Only an unknown id gives no prompt.
    EXPECT_EQ(p.posePrompt("lie"), "Same pet  on {bg}.");
    EXPECT_EQ(p.posePrompt("hop"), std::nullopt);
}

TEST(PromptBookTest, MotionPrompt)
{
    auto p = sampleProfile();
    p.prompts.motionStyle = "Style on {bg}.";
    p.prompts.motionQuality = "Quality {pose}.";
    p.prompts.motionFrame = "Frame.";
    p.prompts.motionFrameBlock = "Block.";
    // A copy: motionPrompt() takes the move's text and block flag from its argument, so changing
    // the copy is enough.
    auto wave = p.moves[0];
    wave.prompt.values = {{"cat", "waves on {bg}"}};

    // Style, move text, quality and frame are joined by blank lines in this order. {bg} is filled
    // in, also inside the move's text, while {pose} stays as written.
    EXPECT_EQ(p.motionPrompt(wave, "cat"), "Style on soft grey.\n\nwaves on soft grey\n\nQuality {pose}.\n\nFrame.");
    // Neither a "dog" nor an "any" text exists, so there is no prompt; the "cat" text is not
    // borrowed.
    EXPECT_EQ(p.motionPrompt(wave, "dog"), std::nullopt);
    wave.prompt.values["any"] = "moves";
    EXPECT_EQ(p.motionPrompt(wave, "dog"), "Style on soft grey.\n\nmoves\n\nQuality {pose}.\n\nFrame.");

    wave.block = true;
    EXPECT_EQ(p.motionPrompt(wave, "dog"), "Style on soft grey.\n\nmoves\n\nQuality {pose}.\n\nBlock.");

    p.prompts.motionStyle.clear();
    // An empty part keeps its separator, so the prompt opens with the blank line that would follow
    // the style.
    EXPECT_TRUE(p.motionPrompt(wave, "dog")->startsWith("\n\nmoves"));
}

TEST(PromptBookTest, MotionPromptForSpeciesAfterReadingAnyFile)
{
    TempFolder folder;
    folder.write("shared.md", sharedMD);
    folder.write("poses.md", posesMD);
    folder.write("moves/cat.md", "## nap\ncurls up\n");
    auto p = sampleProfile();
    p.read(folder.path());
    EXPECT_EQ(p.motionPrompt(p.moves[1], "dog"), std::nullopt);
    folder.write("moves/any.md", "## nap\nsleeps\n");
    p.read(folder.path());
    // The dog falls back on the "any" text, while the cat keeps its own below. "nap" has block
    // set, hence the block frame at the end.
    EXPECT_EQ(p.motionPrompt(p.moves[1], "dog"), "Style.\n\nsleeps\n\nQuality.\n\nBlock frame.");
    EXPECT_EQ(p.motionPrompt(p.moves[1], "cat"), "Style.\n\ncurls up\n\nQuality.\n\nBlock frame.");
}
