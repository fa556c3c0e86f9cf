/*
 * Checks that fileSHA256 reads a file to its end at sizes around 1 MiB and reports a failed read
 * as a FileError. Files are written into a TempFolder, hashed from disk and compared with
 * sha256Hex over the same bytes in memory. The empty file is held to a fixed digest instead.
 */
#include "Crypto.h"
#include "Error.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Bytes that differ along the file, so a chunk hashed twice, skipped or cut short changes the sum.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The first term alone repeats every 256 bytes, and 1 MiB is a multiple of 256, so all chunks
    // would be equal. Adding i / 4093 shifts the sequence by one every 4093 bytes, which makes
    // them differ.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4093) & 0xff);
    return bytes;
}

} // namespace

TEST(FileHash, HashesTheWholeFileWhateverItsSizeAgainstTheChunkSize)
{
    TempFolder folder;
    const QString empty = folder.write("empty", QByteArray());
    EXPECT_EQ(fileSHA256(empty), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    struct Case {
        const char* name;
        qsizetype size;
    } cases[] = {
        {"one byte", 1},
        {"one byte short of a chunk", 1024 * 1024 - 1},
        {"exactly one chunk", 1024 * 1024},
        {"one chunk and one byte", 1024 * 1024 + 1},
        {"several chunks and a tail", 3 * 1024 * 1024 + 4097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = pattern(c.size);
        const QString path = folder.write(QString::fromLatin1(c.name), bytes);
        const QString hash = fileSHA256(path);
        EXPECT_EQ(hash, sha256Hex(bytes));
        EXPECT_EQ(hash.size(), 64);
        EXPECT_EQ(hash, hash.toLower());
    }
    // A file one byte longer hashes differently: nothing past the chunk is dropped.
    EXPECT_NE(fileSHA256(folder.write("a", pattern(1024 * 1024))), fileSHA256(folder.write("b", pattern(1024 * 1024 + 1))));
}

TEST(FileHash, AFileThatCannotBeReadThrowsWithItsErrorNumber)
{
    TempFolder folder;
    struct Case {
        const char* name;
        QString path;
        int error;
    } cases[] = {
        {"missing", folder.file("missing"), ENOENT},
        {"a folder", folder.path(), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Must throw: ADD_FAILURE records a missing error without leaving the loop, so the
            // next case still runs.
            fileSHA256(c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.errorNumber(), c.error);
            EXPECT_EQ(error.path(), c.path);
        }
    }
}
