/*
 * Pins how an identifier is made from a platform ID, cached and fed from machine-id files. A
 * DeviceIdentifier holds a reader callback; value() turns its answer into a hex digest, or into
 * nothing when there is no usable ID. Fixed readers check the digests and counting readers the
 * caching; then the file reader is tried alone, and last the real deviceIdentifier() is compared
 * with this machine's own files.
 */
#include "TempFolder.h"
#include "platform/DeviceIdentifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(DeviceIdentifierTest, DigestOfThePrefixedPlatformID)
{
    struct Case {
        const char* name;
        std::optional<QString> platformID;
        std::optional<QString> identifier;
    };
    // An empty ID must give no identifier, just as an unreadable one does: a digest of it would be
    // the same on every machine without an ID.
    const Case cases[] = {
        {"zero UUID", QStringLiteral("00000000-0000-0000-0000-000000000000"),
         QStringLiteral("a8a3de2e463cbaae927f55844d6159a4bfad11ade0d39d9f25cdd8696e99b444")},
        {"machine id", QStringLiteral("0123456789abcdef0123456789abcdef"),
         QStringLiteral("771279e28255da0e7c6211cb28c0433339f8881d01c57c970747eb4fb16919ed")},
        {"empty", QString(), std::nullopt},
        {"unreadable", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceIdentifier identifier([&] { return c.platformID; });
        EXPECT_EQ(identifier.value(), c.identifier);
    }
}

TEST(DeviceIdentifierTest, TheReaderIsAskedOnceEvenByManyThreads)
{
    std::atomic<int> reads = 0;
    const DeviceIdentifier identifier([&]() -> std::optional<QString> {
        ++reads;
        // Keeps the first read open for 20 ms, so that other threads call value() while it is
        // still running and a second read would show in the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return QStringLiteral("0123456789abcdef0123456789abcdef");
    });
    // Sized before the threads start: each writes its own slot, so the vector neither grows nor
    // needs a lock.
    std::vector<std::optional<QString>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = identifier.value(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(identifier.value(), seen[0]);
    EXPECT_EQ(reads.load(), 1);
    for (const auto& value : seen)
        EXPECT_EQ(value, QStringLiteral("771279e28255da0e7c6211cb28c0433339f8881d01c57c970747eb4fb16919ed"));

    // None is kept as well: a computer without a machine id is not asked again.
    int misses = 0;
    const DeviceIdentifier without([&]() -> std::optional<QString> {
        ++misses;
        return std::nullopt;
    });
    EXPECT_FALSE(without.value());
    EXPECT_FALSE(without.value());
    EXPECT_EQ(misses, 1);
}

TEST(DeviceIdentifierTest, MachineIDFilesAreTriedInOrderAndTrimmed)
{
    TempFolder folder;
    const QString etc = folder.file(QStringLiteral("etc-machine-id"));
    const QString dbus = folder.file(QStringLiteral("dbus-machine-id"));
    struct Case {
        const char* name;
        std::optional<QByteArray> etcBytes;
        std::optional<QByteArray> dbusBytes;
        std::optional<QString> read;
    };
    const Case cases[] = {
        {"first file, newline trimmed", "0123456789abcdef0123456789abcdef\n", "ffff\n",
         QStringLiteral("0123456789abcdef0123456789abcdef")},
        {"first missing", std::nullopt, " abc\n", QStringLiteral("abc")},
        {"first empty", "\n", "abc", QStringLiteral("abc")},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"both empty", "", "  \n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder serves all the cases, so a file left by the one before would stand in for a
        // missing one.
        QFile::remove(etc);
        QFile::remove(dbus);
        if (c.etcBytes)
            writeTestFile(etc, *c.etcBytes);
        if (c.dbusBytes)
            writeTestFile(dbus, *c.dbusBytes);
        EXPECT_EQ(DeviceIdentifier::machineIDFiles({etc, dbus})(), c.read);
    }
}

TEST(DeviceIdentifierTest, TheAppsIdentifierComesFromTheMachineID)
{
    const std::optional<QString> first = deviceIdentifier();
    EXPECT_EQ(deviceIdentifier(), first);
    const std::optional<QString> machineID = DeviceIdentifier::machineIDFiles()();
    // A machine without a readable ID passes too, as long as both sides have none.
    EXPECT_EQ(first.has_value(), machineID.has_value());
    if (first) {
        EXPECT_EQ(*first, DeviceIdentifier::of(*machineID));
    }
}
