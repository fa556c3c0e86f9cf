// Which live package folders reported by the service the app agrees to load.

#include "toollab/ToolLab.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct RootCase {
    const char* name;
    QString id;
    QString root; // relative to the data folder, or absolute when it starts with "/"
    bool accepted;
};

class RuntimeRoot : public testing::TestWithParam<RootCase> {};

// Lays out a project, a sibling whose name begins the same way, and a folder outside the data
// folder. All of them really exist, so a refusal is about the place and not about a missing
// folder, except in missingFolder.
TEST_P(RuntimeRoot, OnlyInsideTheProjectsOwnFolder)
{
    const auto& c = GetParam();
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(data + "/ToolLab/projects/proj/runtime/r1"));
    ASSERT_TRUE(QDir().mkpath(data + "/ToolLab/projects/proj-x/runtime/r1"));
    ASSERT_TRUE(QDir().mkpath(outside + "/r1"));
    // Makes projects/proj/escape a link to the outside folder. The path escape/r1 looks as if it
    // were inside the project; only resolving the link shows otherwise.
    ASSERT_TRUE(QFile::link(outside, data + "/ToolLab/projects/proj/escape"));

    // A leading slash means a path below the temporary folder, so "/outside/r1" never touches the
    // real root of the file system.
    const QString root = c.root.startsWith('/') ? dir.path() + c.root : data + "/" + c.root;
    const QString accepted = ToolLab::acceptedRuntimeRoot(data, {c.id, "0E6E2C1A-1111-4222-8333-444455556666", root});
    // An accepted root comes back resolved, with links and dot-dot parts gone; a refused one comes
    // back as an empty string.
    if (c.accepted)
        EXPECT_EQ(accepted, QFileInfo(root).canonicalFilePath());
    else
        EXPECT_EQ(accepted, "");
}

// The id cases use a root that is fine for proj, so only the id can cause the refusal. With
// proj/runtime as the id, r1 would even lie inside the folder so named. In the sibling case, a
// plain comparison of text prefixes would wrongly match proj with proj-x.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeRoot,
    testing::Values(RootCase{"inside", "proj", "ToolLab/projects/proj/runtime/r1", true},
                    RootCase{"withDotDotStillInside", "proj", "ToolLab/projects/proj/runtime/../runtime/r1", true},
                    RootCase{"theProjectFolderItself", "proj", "ToolLab/projects/proj", false},
                    RootCase{"aSiblingSharingItsPrefix", "proj", "ToolLab/projects/proj-x/runtime/r1", false},
                    RootCase{"aSymlinkOut", "proj", "ToolLab/projects/proj/escape/r1", false},
                    RootCase{"dotDotOut", "proj", "ToolLab/projects/proj/../proj-x/runtime/r1", false},
                    RootCase{"outsideEntirely", "proj", "/outside/r1", false},
                    RootCase{"missingFolder", "proj", "ToolLab/projects/proj/runtime/none", false},
                    RootCase{"idWithNewline", "proj\n", "ToolLab/projects/proj/runtime/r1", false},
                    RootCase{"idClimbing", "..", "ToolLab/projects/proj/runtime/r1", false},
                    RootCase{"idWithSlash", "proj/runtime", "ToolLab/projects/proj/runtime/r1", false},
                    RootCase{"idUpperCase", "Proj", "ToolLab/projects/proj/runtime/r1", false},
                    RootCase{"idEmpty", "", "ToolLab/projects/proj/runtime/r1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolLabProjectID, IsAnchoredAtBothEnds)
{
    EXPECT_TRUE(ToolLab::isProjectID("abc"));
    EXPECT_TRUE(ToolLab::isProjectID("a-1"));
    EXPECT_TRUE(ToolLab::isProjectID(QString(80, 'a')));
    // The longest id has 80 characters; 81 is one too many.
    EXPECT_FALSE(ToolLab::isProjectID(QString(81, 'a')));
    // In many regular expression dialects a dollar sign also matches before a final line break, so
    // this case needs a true end anchor.
    EXPECT_FALSE(ToolLab::isProjectID("abc\n"));
    EXPECT_FALSE(ToolLab::isProjectID("\nabc"));
    EXPECT_FALSE(ToolLab::isProjectID("a_b"));
}

} // namespace
