#include "Crypto.h"
#include "Error.h"
#include "Files.h"
#include "TempFolder.h"
#include "TextKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace TarvelKit;

TEST(Files, AtomicWriteReplacesWholeAndKeepsMode)
{
    TempFolder tmp;
    const QString path = tmp.write("a.json", "old");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    writeFileAtomically(path, "new contents");
    EXPECT_EQ(readFile(path), QByteArray("new contents"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST(Files, FailedAtomicWriteLeavesTheOldFileWhole)
{
    // A write cut short by the file-size limit (works as root too, unlike folder permissions).
    TempFolder tmp;
    const QString path = tmp.write("a.json", "old contents");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        writeFileAtomically(path, QByteArray(64 * 1024, 'x'));
    } catch (const FileError& e) {
        threw = true;
        EXPECT_EQ(e.errorNumber(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(readFile(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // the temporary is gone
}

TEST(Files, AtomicWriteIntoAMissingFolderFailsWithItsPath)
{
    TempFolder tmp;
    try {
        writeFileAtomically(tmp.file("nope/a.json"), "x");
        FAIL() << "write succeeded";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_TRUE(e.describe().contains(tmp.file("nope")));
    }
}

TEST(Files, MoveWithoutReplacingRefusesAnExistingTarget)
{
    TempFolder tmp;
    const QString from = tmp.write("from", "1");
    const QString to = tmp.write("to", "2");
    try {
        moveWithoutReplacing(from, to);
        FAIL() << "moved over an existing file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), EEXIST);
    }
    EXPECT_EQ(readFile(to), QByteArray("2"));
    EXPECT_EQ(readFile(from), QByteArray("1"));
    moveWithoutReplacing(from, tmp.file("fresh"));
    EXPECT_EQ(readFile(tmp.file("fresh")), QByteArray("1"));
    EXPECT_FALSE(QFile::exists(from));
}

TEST(Files, ExchangeSwapsFolders)
{
    TempFolder tmp;
    tmp.write("a/x", "a");
    tmp.write("b/y", "b");
    exchangePaths(tmp.file("a"), tmp.file("b"));
    EXPECT_TRUE(QFile::exists(tmp.file("a/y")));
    EXPECT_TRUE(QFile::exists(tmp.file("b/x")));
    EXPECT_THROW(exchangePaths(tmp.file("a"), tmp.file("missing")), FileError);
}

TEST(Files, RemoveTreeNeverFollowsLinks)
{
    TempFolder outside;
    const QString kept = outside.write("keep/me", "precious");
    TempFolder tmp;
    tmp.write("tree/file", "x");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.file("keep")).constData(),
                        QFile::encodeName(tmp.file("tree/link")).constData()),
              0);
    removeTree(tmp.file("tree"));
    EXPECT_FALSE(QFile::exists(tmp.file("tree")));
    EXPECT_EQ(readFile(kept), QByteArray("precious"));
    EXPECT_NO_THROW(removeTree(tmp.file("never-was")));
}

TEST(Files, WorkFolderIsNamedAndRemoved)
{
    TempFolder tmp;
    QString path;
    {
        WorkFolder work(tmp.path(), QStringLiteral("tarvel-pack-"));
        path = work.path();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("/tarvel-pack-[0-9A-F-]{36}$")).match(path).hasMatch());
        QFile f(path + QStringLiteral("/x"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Files, StrictUTF8Reading)
{
    TempFolder tmp;
    EXPECT_EQ(readUTF8File(tmp.write("ok.md", "## Cat 猫")), QStringLiteral("## Cat 猫"));
    EXPECT_THROW(readUTF8File(tmp.write("bad.md", "ok \xff bad")), FileError);
    EXPECT_THROW(readFile(tmp.file("missing")), FileError);
}

TEST(Files, FileNameComponentsNeverLeaveTheirFolder)
{
    const QString fallback = QStringLiteral("tarvel__miso");
    // 199 "é" (2 bytes each) and one more: the cut falls before the character that would pass 200.
    const QString accents = QString(100, QChar(0xE9));
    const QString combining = QString(QStringLiteral("e\u0301")).repeated(67); // 3 bytes each
    struct Case {
        const char* name;
        QString input;
        QString expected;
    } cases[] = {
        {"a plain name", QStringLiteral("Miso"), QStringLiteral("Miso")},
        {"spaces and middle dots stay", QStringLiteral(" Miso · Tom"), QStringLiteral(" Miso · Tom")},
        {"a way up", QStringLiteral("../../x"), QStringLiteral("-..-x")},
        {"an absolute path", QStringLiteral("/etc/passwd"), QStringLiteral("-etc-passwd")},
        {"hidden", QStringLiteral("...profile"), QStringLiteral("profile")},
        {"control characters", QStringLiteral("a\nb\tc") + QChar(0) + QStringLiteral("d\u007f"), QStringLiteral("a-b-c-d-")},
        {"only dots", QStringLiteral(".."), fallback},
        {"empty", QString(), fallback},
        {"Chinese", QStringLiteral("小花"), QStringLiteral("小花")},
        {"200 bytes kept", accents, accents},
        {"201 bytes cut", accents + QStringLiteral("x"), accents},
        {"no accent lost at the cut", combining, QString(QStringLiteral("e\u0301")).repeated(66)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = fileNameComponent(c.input, fallback);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.toUtf8().size(), fileNameComponentLimit);
        EXPECT_FALSE(got.contains(u'/'));
    }
    EXPECT_EQ(fileNameComponent(QStringLiteral("."), QStringLiteral("../a")), QStringLiteral("-a"));
    EXPECT_EQ(fileNameComponent({}, {}), QStringLiteral("-"));
}

TEST(Crypto, UUIDsAreUpperCaseAndDigestsKnown)
{
    const QString id = newUUIDText();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_NE(newUUIDText(), id);
    EXPECT_EQ(sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(TextKit, GraphemesCountUserPerceivedCharacters)
{
    struct Case {
        QString text;
        qsizetype count;
    } cases[] = {
        {"", 0},
        {"cat", 3},
        {QStringLiteral("e\u0301"), 1},
        {QStringLiteral("👩‍👩‍👧"), 1}, // one family, joined
        {QStringLiteral("🇩🇪🇫🇷"), 2},     // two flags
        {QStringLiteral("猫🐈"), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
    EXPECT_EQ(graphemePrefix(QStringLiteral("a👩‍👩‍👧b"), 2), QStringLiteral("a👩‍👩‍👧"));
    EXPECT_EQ(graphemePrefix(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    EXPECT_EQ(graphemePrefix(QStringLiteral("ab"), 0), QString());
    EXPECT_EQ(trimmedText(QStringLiteral("\u00a0 a b\n\u3000")), QStringLiteral("a b"));
}

TEST(Files, CopyTreeCopiesFoldersAndRegularFilesOnly)
{
    TempFolder tmp;
    tmp.write("from/a/b/c.txt", "c");
    tmp.write("from/tool.sh", "#!/bin/sh\n");
    ::chmod(QFile::encodeName(tmp.file("from/tool.sh")).constData(), 0750);
    tmp.write("from/locked/inside", "i");
    ::chmod(QFile::encodeName(tmp.file("from/locked")).constData(), 0555);
    const QString outside = tmp.write("outside.txt", "private");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tmp.file("from/link")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.file("from/pipe")).constData(), 0600), 0);

    copyTree(tmp.file("from"), tmp.file("to"));
    EXPECT_EQ(readFile(tmp.file("to/a/b/c.txt")), QByteArray("c"));
    EXPECT_EQ(readFile(tmp.file("to/locked/inside")), QByteArray("i")); // a read-only folder is still filled
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tmp.file("to/tool.sh")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    ASSERT_EQ(::stat(QFile::encodeName(tmp.file("to/locked")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u);
    EXPECT_EQ(QDir(tmp.file("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"a", "locked", "tool.sh"}));
    ::chmod(QFile::encodeName(tmp.file("from/locked")).constData(), 0755);
    ::chmod(QFile::encodeName(tmp.file("to/locked")).constData(), 0755);

    try {
        copyTree(tmp.file("from"), tmp.file("to"));
        FAIL() << "copied over an existing folder";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), EEXIST);
    }
}

// A tree is measured and copied to a depth and no further: the walk stops at the first folder
// past it, before going into it. "a/x" is one folder down.
TEST(Files, FolderWalksStopAtTheirDepth)
{
    const qint64 unlimited = std::numeric_limits<qint64>::max();
    for (const int folders : {0, 8, 9, 40}) {
        SCOPED_TRACE(folders);
        TempFolder tmp;
        tmp.write(QStringLiteral("from") + QStringLiteral("/a").repeated(folders) + QStringLiteral("/x"), "x");
        tmp.write("from/b/y", "y"); // beside: the walk goes level by level
        const bool within = folders <= 8;
        EXPECT_EQ(folderDepthWithin(tmp.file("from"), 8), within);
        if (within) {
            copyTree(tmp.file("from"), tmp.file("to"), unlimited, unlimited, 8);
            EXPECT_EQ(readFile(tmp.file("to") + QStringLiteral("/a").repeated(folders) + QStringLiteral("/x")), "x");
            continue;
        }
        try {
            copyTree(tmp.file("from"), tmp.file("to"), unlimited, unlimited, 8);
            ADD_FAILURE() << "copied past the depth";
        } catch (const FileError& e) {
            EXPECT_EQ(e.errorNumber(), ELOOP);
        }
        EXPECT_FALSE(QFileInfo::exists(tmp.file("to") + QStringLiteral("/a").repeated(9)));
    }
    EXPECT_THROW(folderDepthWithin(QStringLiteral("/no/such/folder"), 8), FileError);
}

namespace {

// Sets a file's modification time `secondsAgo` seconds into the past.
void age(const QString& path, int secondsAgo)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec then{now.tv_sec - secondsAgo, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// A process id that no process has: a child that has already ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

QStringList hiddenAndPlainFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

// Every leftover of ours that nobody holds locked goes: old or written a moment ago, whatever
// process id its name carries (a killed writer's id may be taken by a new process, even by this
// one). A temporary held locked is a write in progress and stays, however old it looks.
TEST(Files, LeftoversOfKilledWritesGoAtTheNextWriteAndOnlyThose)
{
    const QString ended = QString::number(endedProcess());
    const QString running = QString::number(::getppid()); // the runner of this test is alive
    const QString self = QString::number(::getpid());
    struct Case {
        QString name;
        int secondsAgo;
        bool locked; // held by a writer that is still at work
        bool removed;
    };
    const std::vector<Case> cases = {
        {".w.json.tmp-a1B2c3", 3600, false, true},                  // older naming, long ago
        {".w.json.tmp-a1B2c4", 0, false, true},                     // older naming, just now
        {".w.json.tmp-" + ended + "-Zz09aa", 3600, false, true},    // writer gone
        {".w.json.tmp-" + ended + "-Zz09ab", 0, false, true},       // writer killed just before this start
        {".w.json.tmp-" + running + "-Zz09ac", 3600, false, true},  // its id now another process's
        {".w.json.tmp-" + self + "-Zz09ad", 0, false, true},        // its id now this process's
        {".w.json.tmp-a1B2c5", 0, true, false},                     // being written
        {".w.json.tmp-" + running + "-Zz09ae", 3600, true, false},  // being written, slowly
        {".w.json.tmp-" + self + "-Zz09af", 0, true, false},        // this process's own, being written
        // Other patterns: left alone, locked or not.
        {".w.json.tmp-a1B2c", 3600, false, false},
        {".w.json.tmp-a1B2c3d", 3600, false, false},
        {".w.json.tmp-a1B-c3", 3600, false, false},
        {".w.json.tmp-" + ended + "-Zz09a", 3600, false, false},
        {".w.json.tmp-" + ended + "x-Zz09aa", 3600, false, false},
        {".w.json.tmp-0" + ended + "-Zz09aa", 3600, false, false},
        {".w.json.tmp--Zz09aa", 3600, false, false},
        {"w.json.tmp-a1B2c3", 3600, false, false},
        {".w.jsonXtmp-a1B2c3", 3600, false, false},
        {".v.json.tmp-a1B2c3", 3600, false, false},
        {".w.json.tmp-a1B2c3.bak", 3600, false, false},
        {".w.json.corrupt-1.json", 3600, false, false},
    };
    TempFolder tmp;
    QStringList expected{"w.json"};
    std::vector<int> locks;
    for (const Case& c : cases) {
        const QString path = tmp.write(c.name, "leftover");
        age(path, c.secondsAgo);
        if (c.locked) {
            // Another open file description, as another writer's would be.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
        }
        if (!c.removed)
            expected << c.name;
    }
    // A folder of the pattern, and a link of it to a file, are no files of ours.
    ASSERT_TRUE(QDir(tmp.path()).mkdir(".w.json.tmp-q1w2e3"));
    age(tmp.file(".w.json.tmp-q1w2e3"), 3600);
    const QString target = tmp.write("target", "kept");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tmp.file(".w.json.tmp-l1n2k3")).constData()), 0);
    expected << "target" << ".w.json.tmp-l1n2k3";
    expected.sort();

    writeFileAtomically(tmp.file("w.json"), "new");
    EXPECT_EQ(hiddenAndPlainFiles(tmp.path()), expected);
    EXPECT_TRUE(QFileInfo(tmp.file(".w.json.tmp-q1w2e3")).isDir());
    EXPECT_EQ(readFile(target), QByteArray("kept"));
    EXPECT_EQ(readFile(tmp.file("w.json")), QByteArray("new"));
    EXPECT_EQ(removeStaleTemporaries(tmp.file("w.json")), 0); // nothing more to do

    // Once the writers let go, their temporaries are leftovers like any other.
    for (const int fd : locks)
        ::close(fd);
    EXPECT_EQ(removeStaleTemporaries(tmp.file("w.json")), 3);
}

TEST(Files, WriterKilledMidWriteLeavesATemporaryTheNextProcessRemoves)
{
    TempFolder tmp;
    const QString path = tmp.write("w.json", "old contents");
    const QByteArray big(256 * 1024, 'x');
    const pid_t child = ::fork();
    if (child == 0) {
        // Past the file-size limit the default action of SIGXFSZ kills the writer mid-write.
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            writeFileAtomically(path, big);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);

    const QStringList leftovers = QDir(tmp.path()).entryList({".w.json.tmp-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.w\\.json\\.tmp-%1-[A-Za-z0-9]{6}$").arg(child))
                    .match(leftovers[0])
                    .hasMatch())
        << leftovers[0].toStdString();
    EXPECT_EQ(readFile(path), QByteArray("old contents"));

    // The killed writer's lock died with it: the next write takes the leftover away, though it
    // was written a moment ago.
    writeFileAtomically(path, "second");
    EXPECT_EQ(hiddenAndPlainFiles(tmp.path()), QStringList{"w.json"});
    EXPECT_EQ(readFile(path), QByteArray("second"));
}

// A record is read within its bound from the opened file: one of exactly the limit reads, one a
// byte over it, a folder, a pipe nobody writes to (which would hold a blind reader forever) and a
// link to a large file do not, each with its own cause.
TEST(Files, ARecordIsReadWithinItsBound)
{
    TempFolder tmp;
    const qint64 limit = 4096;
    struct Case {
        const char* name;
        std::function<QString(TempFolder&)> make; // makes the file, answers its path
        std::optional<qint64> reads;              // the size read; none: refused
        int error = 0;                            // the refusal's errno
    };
    const auto fileOf = [](qint64 size) {
        return [size](TempFolder& t) {
            const QString path = t.file(QStringLiteral("record-%1.json").arg(size));
            writeFileAtomically(path, QByteArray(qsizetype(size), 'x'));
            return path;
        };
    };
    const Case cases[] = {
        {.name = "empty", .make = fileOf(0), .reads = 0},
        {.name = "small", .make = fileOf(100), .reads = 100},
        {.name = "exactly the limit", .make = fileOf(limit), .reads = limit},
        {.name = "one byte over", .make = fileOf(limit + 1), .error = EFBIG},
        {.name = "far over", .make = fileOf(20 * limit), .error = EFBIG},
        {.name = "a link to a file over the limit",
         .make =
             [&fileOf](TempFolder& t) {
                 const QString target = fileOf(8 * limit)(t);
                 const QString link = t.file(QStringLiteral("linked.json"));
                 EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
                 return link;
             },
         .error = EFBIG},
        {.name = "a folder",
         .make =
             [](TempFolder& t) {
                 const QString path = t.file(QStringLiteral("folder.json"));
                 QDir().mkpath(path);
                 return path;
             },
         .error = EINVAL},
        {.name = "a pipe nobody writes to",
         .make =
             [](TempFolder& t) {
                 const QString path = t.file(QStringLiteral("pipe.json"));
                 EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                 return path;
             },
         .error = EINVAL},
        {.name = "missing", .make = [](TempFolder& t) { return t.file(QStringLiteral("missing.json")); }, .error = ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make(tmp);
        if (c.reads) {
            EXPECT_EQ(readFileWithin(path, limit).size(), *c.reads);
            continue;
        }
        try {
            (void)readFileWithin(path, limit);
            ADD_FAILURE() << "read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.errorNumber(), c.error);
        }
    }
    // The package records' own bound: 64 KiB reads, a byte more does not.
    writeFileAtomically(tmp.file(QStringLiteral("at.json")), QByteArray(qsizetype(recordByteLimit), ' '));
    writeFileAtomically(tmp.file(QStringLiteral("over.json")), QByteArray(qsizetype(recordByteLimit) + 1, ' '));
    EXPECT_EQ(readFileWithin(tmp.file(QStringLiteral("at.json"))).size(), recordByteLimit);
    EXPECT_THROW(readFileWithin(tmp.file(QStringLiteral("over.json"))), FileError);
}
