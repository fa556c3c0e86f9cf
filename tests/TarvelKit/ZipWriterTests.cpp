/*
 * Checks the archive writer against three readers: the project's own unzipper, the fixture's
 * record parser and the unzip command, which must be installed for the round trip to pass. Apart
 * from the name test, which adds data directly, each test builds a small tree below pkg in its own
 * temporary folder and writes it to an archive. The first tests compare names, methods, modes or
 * bytes; the last three provoke failures and check both the error number and what is left on disk.
 */
#include "Error.h"
#include "Files.h"
#include "TempFolder.h"
#include "Unzip.h"
#include "ZipFixture.h"
#include "ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace TarvelKit;

namespace {

// The same seed gives the same bytes on every call, so a test can call it again instead of keeping
// a copy. Random bytes do not shrink under deflate.
QByteArray noise(qsizetype size, unsigned seed = 7)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

// Info-ZIP's own test of every entry: exit status 0 means every CRC and size checked out.
int infoZipTest(const QString& archive, QByteArray* output = nullptr)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    // Also false when unzip could not be started. The -1 keeps that apart from the command's own
    // exit codes.
    if (!unzip.waitForFinished(60000))
        return -1;
    if (output)
        *output = unzip.readAllStandardOutput() + unzip.readAllStandardError();
    return unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
}

QStringList names(const std::vector<ZipFixture::Record>& records)
{
    QStringList out;
    for (const auto& r : records)
        out << QString::fromUtf8(r.name);
    return out;
}

// A void function because ASSERT_EQ returns without a value. On failure it leaves this helper,
// while the calling test runs on.
void symlinkAt(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

TEST(ZipWriter, FolderRoundTripsThroughUnzipAndInfoZip)
{
    TempFolder tmp;
    const std::map<QString, QByteArray> files{
        {"manifest.json", "{\"schema\": 2}\n"},
        {"look/still.png", noise(300 * 1024)},
        {"look/sheet.txt", QByteArray(200 * 1024, 'a')},
        {"look/empty", {}},
        {".hidden", "h"},
        {"töne/päw.txt", "unicode names travel as UTF-8"},
    };
    for (const auto& [name, bytes] : files)
        tmp.write("pkg/" + name, bytes);
    // An empty folder gets no entry: it is absent from the expected names below.
    QDir().mkpath(tmp.file("pkg/empty-folder"));
    symlinkAt(tmp.file("pkg/manifest.json"), tmp.file("pkg/link-to-file"));
    symlinkAt(tmp.file("pkg/look"), tmp.file("pkg/link-to-folder"));

    const auto written = ZipWriter::writeFolder(tmp.file("pkg"), tmp.file("a.zip"));
    const QByteArray archive = readFile(tmp.file("a.zip"));
    EXPECT_EQ(written.bytes, archive.size());
    // Regular files only, in byte order of their paths.
    const QStringList expected{".hidden",       "look/empty",   "look/sheet.txt",
                               "look/still.png", "manifest.json", "töne/päw.txt"};
    EXPECT_EQ(written.names, expected);
    EXPECT_EQ(names(ZipFixture::records(archive)), expected);

    Unzip::extract(tmp.file("a.zip"), tmp.file("out"), Unzip::Limits::shared);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readFile(tmp.file("out/" + name)), bytes) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out/link-to-file")));
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out/link-to-folder")));

    QByteArray report;
    EXPECT_EQ(infoZipTest(tmp.file("a.zip"), &report), 0) << report.toStdString();
}

TEST(ZipWriter, RecordsMethodModeAndUTF8Flag)
{
    TempFolder tmp;
    tmp.write("pkg/compressible", QByteArray(100000, 'x'));
    ::chmod(QFile::encodeName(tmp.file("pkg/compressible")).constData(), 0640);
    tmp.write("pkg/noise", noise(100000));
    tmp.write("pkg/tool.sh", "#!/bin/sh\n");
    ::chmod(QFile::encodeName(tmp.file("pkg/tool.sh")).constData(), 0755);
    ZipWriter::writeFolder(tmp.file("pkg"), tmp.file("a.zip"));

    const auto records = ZipFixture::records(readFile(tmp.file("a.zip")));
    // Records come in path order, so the indexes below are 0 for compressible, 1 for noise and 2
    // for tool.sh.
    ASSERT_EQ(records.size(), 3u);
    // Deflate where it pays, stored where it does not.
    EXPECT_EQ(records[0].method, 8);
    EXPECT_LT(records[0].compressedSize, 1000u);
    EXPECT_EQ(records[1].method, 0);
    EXPECT_EQ(records[1].compressedSize, 100000u);
    EXPECT_EQ(records[1].crc, ZipFixture::crcOf(noise(100000)));
    for (const auto& r : records) {
        EXPECT_EQ(r.flags & 0x0800, 0x0800);
        EXPECT_EQ(r.madeBy >> 8, 3); // Unix
    }
    // 0100000 for a regular file plus the 0640 set above. The explicit chmod makes the value
    // independent of the umask.
    EXPECT_EQ(records[0].attributes >> 16, 0100640u);
    EXPECT_EQ(records[2].attributes >> 16, 0100755u);
}

TEST(ZipWriter, SameFolderGivesTheSameBytes)
{
    TempFolder tmp;
    // Made in reverse order: the archive order does not follow the folder's listing.
    for (const char* name : {"z", "m/b", "m/a", "a"})
        tmp.write(QStringLiteral("pkg/") + name, name);
    ZipWriter::writeFolder(tmp.file("pkg"), tmp.file("1.zip"));
    ZipWriter::writeFolder(tmp.file("pkg"), tmp.file("2.zip"));
    EXPECT_EQ(readFile(tmp.file("1.zip")), readFile(tmp.file("2.zip")));
    EXPECT_EQ(names(ZipFixture::records(readFile(tmp.file("1.zip")))), (QStringList{"a", "m/a", "m/b", "z"}));
}

TEST(ZipWriter, SkipLeavesOutAWholeSubtree)
{
    TempFolder tmp;
    // sources/kept shares the first letters and look/source the last name; both must stay.
    for (const char* name : {"source/photo.jpg", "source/cloud.json", "sources/kept", "look/source", "a"})
        tmp.write(QStringLiteral("pkg/") + name, "x");
    // The predicate answers false for source/photo.jpg, so its absence shows that skipping a
    // folder skips what lies in it.
    const auto written = ZipWriter::writeFolder(tmp.file("pkg"), tmp.file("a.zip"),
                                                [](const QString& path) { return path == u"source"; });
    EXPECT_EQ(written.names, (QStringList{"a", "look/source", "sources/kept"}));
}

TEST(ZipWriter, RefusesNamesTheReaderWouldRefuse)
{
    TempFolder tmp;
    // Joined from parts so that the zero character stays inside the string: five characters, not a
    // string that ends at "nul".
    const QString nul = QStringLiteral("nul") + QChar(0) + QStringLiteral("x");
    for (const QString& text : {QString(), QStringLiteral("/etc/x"), QStringLiteral("a/../b"), QStringLiteral("./a"),
                                QStringLiteral("a//b"), QStringLiteral("a\\b"), QStringLiteral("a/"),
                                QStringLiteral("tab\there"), nul, QStringLiteral("del\x7f")}) {
        // A new writer for each name: it is destroyed, unfinished, at the end of the pass, which
        // frees the path for the next one.
        ZipWriter writer(tmp.file("a.zip"));
        try {
            writer.addData(text, "x");
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.errorNumber(), EILSEQ);
        }
        // An unfinished archive does not stay behind.
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.file("a.zip")));
}

TEST(ZipWriter, NeverReplacesAnExistingFile)
{
    TempFolder tmp;
    tmp.write("pkg/a", "a");
    const QString existing = tmp.write("a.zip", "precious");
    try {
        ZipWriter::writeFolder(tmp.file("pkg"), existing);
        FAIL() << "wrote over an existing file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), EEXIST);
    }
    // A failed write must not clean up a file it did not create.
    EXPECT_EQ(readFile(existing), QByteArray("precious"));
}

TEST(ZipWriter, FailedFolderWriteLeavesNoArchive)
{
    TempFolder tmp;
    tmp.write("pkg/a", "a");
    // A file name that is not UTF-8 cannot be stored as a UTF-8 name.
    const QByteArray bad = QFile::encodeName(tmp.file("pkg/")) + QByteArray("b\xff");
    // Created through the system call because the byte 0xFF has no place in a QString's UTF-8
    // encoding.
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    try {
        ZipWriter::writeFolder(tmp.file("pkg"), tmp.file("a.zip"));
        FAIL() << "stored a name that is not UTF-8";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), EILSEQ);
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.file("a.zip")));
    ::unlink(bad.constData()); // a name the temporary folder's cleanup cannot spell
}
