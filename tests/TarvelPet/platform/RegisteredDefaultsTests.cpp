// The settings' registration domain (defaults in memory that never beat a stored value and never
// reach the file), the QML binding of one key, and whether the dock layer can make a snapshot.
#include "QmlHarness.h"
#include "TempFolder.h"
#include "platform/DockAccess.h"
#include "platform/FakeDockSource.h"
#include "platform/Settings.h"
#include "platform/StoredSetting.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, which would satisfy a check that something is
// absent. The check below that the stored false is in the file rules that out.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(RegisteredDefaults, NeverBeatStoredValuesAndNeverReachTheFile)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.conf"));
    {
        // The block destroys this object before the next one opens the same path, so the stored
        // values checked below have come through the file.
        Settings earlier(path);
        earlier.setValue(QStringLiteral("sharesUsageStatistics"), false);
        earlier.setValue(QStringLiteral("page"), QStringLiteral("market"));
    }
    Settings settings(path);
    // Connected before the registration, so that its announcements are caught. Two of the four
    // keys registered are already stored and must stay silent.
    QStringList changed;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { changed << key; });
    settings.registerDefaults({{QStringLiteral("sharesUsageStatistics"), true},
                               {QStringLiteral("page"), QStringLiteral("ledge")},
                               {QStringLiteral("enabled"), true},
                               {QStringLiteral("weather"), QStringLiteral("rain")}});

    // Stored values win, through every reader.
    EXPECT_FALSE(settings.boolean(QStringLiteral("sharesUsageStatistics"), true));
    EXPECT_EQ(settings.string(QStringLiteral("page")), QStringLiteral("market"));
    EXPECT_EQ(settings.value(QStringLiteral("page")).toString(), QStringLiteral("market"));
    // Registered ones fill the gaps, before any caller's fallback.
    EXPECT_TRUE(settings.boolean(QStringLiteral("enabled"), false));
    EXPECT_EQ(settings.string(QStringLiteral("weather")), QStringLiteral("rain"));
    // The fallback differs from the registered value, so the answer tells which of the two was
    // used: "rain" is the registration, "clear" would be the caller's.
    EXPECT_EQ(settings.value(QStringLiteral("weather"), QStringLiteral("clear")).toString(), QStringLiteral("rain"));
    // A registered key can be read but is not contained: contains() answers for stored values
    // alone.
    EXPECT_FALSE(settings.contains(QStringLiteral("weather")));
    // Only the keys whose readable value changed were announced.
    EXPECT_EQ(changed, (QStringList{"enabled", "weather"}));

    // A write elsewhere puts nothing registered into the file.
    settings.setValue(QStringLiteral("other"), 1);
    // Read from the disk, not through Settings, which would answer with the registered values as
    // well.
    const QByteArray onDisk = fileBytes(path);
    EXPECT_FALSE(onDisk.contains("enabled")) << onDisk.constData();
    EXPECT_FALSE(onDisk.contains("weather")) << onDisk.constData();
    EXPECT_TRUE(onDisk.contains("sharesUsageStatistics=false")) << onDisk.constData();

    // Removing the stored choice brings the registered default back; registering again is harmless.
    settings.remove(QStringLiteral("sharesUsageStatistics"));
    settings.registerDefaults({{QStringLiteral("sharesUsageStatistics"), true}});
    // The stored false is gone and the fallback is false too, so true can come from the
    // registration alone.
    EXPECT_TRUE(settings.boolean(QStringLiteral("sharesUsageStatistics"), false));
    // A fresh object over the same file knows nothing of the registration.
    Settings reopened(path);
    EXPECT_FALSE(reopened.value(QStringLiteral("enabled")).isValid());
}

TEST(StoredSetting, FollowsEveryWriterAndFallsBackToTheRegisteredDefault)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    settings.registerDefaults({{QStringLiteral("page"), QStringLiteral("ledge")}});
    StoredSetting page(settings);
    page.setKey(QStringLiteral("page"));
    // Attached after setKey(), so the counts below start at zero whatever choosing the key
    // announces.
    QSignalSpy spy(&page, &StoredSetting::valueChanged);

    EXPECT_EQ(page.value().toString(), QStringLiteral("ledge"));
    // The value is readable without being stored; stored() is what tells a default from a choice.
    EXPECT_FALSE(page.stored());

    settings.setValue(QStringLiteral("page"), QStringLiteral("market")); // e.g. a URL handler
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(page.value().toString(), QStringLiteral("market"));
    settings.setValue(QStringLiteral("other"), 1);
    EXPECT_EQ(spy.count(), 1) << "another key is not this one's change";

    // Writing through the binding lands in the same Settings, where its other readers see it.
    page.setValue(QStringLiteral("settings"));
    EXPECT_EQ(settings.string(QStringLiteral("page")), QStringLiteral("settings"));
    // Resetting removes the key instead of storing the default's value, so "ledge" is readable
    // again while contains() is false.
    page.reset();
    EXPECT_EQ(page.value().toString(), QStringLiteral("ledge"));
    EXPECT_FALSE(settings.contains(QStringLiteral("page")));
}

TEST(StoredSetting, BindsInQml)
{
    QmlHarness harness;
    // The QML element gets no Settings object and works on the shared one. The alias puts its
    // value on the root item, where setProperty() can write it from here.
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            width: 10; height: 10
            property alias page: stored.value
            StoredSetting { id: stored; key: "qmlStoredSetting.page" }
            Text { objectName: "shown"; text: String(stored.value) }
        }
    )")) << harness.errors().toStdString();
    // The shared settings outlive this test, so it uses a key of its own and clears it both before
    // the first write and at the end.
    Settings::shared().remove(QStringLiteral("qmlStoredSetting.page"));
    Settings::shared().setValue(QStringLiteral("qmlStoredSetting.page"), QStringLiteral("friends"));
    // From C++ to QML: the write must reach the text through the binding, with no reload.
    EXPECT_EQ(harness.find(QStringLiteral("shown"))->property("text").toString(), QStringLiteral("friends"));
    // And back: setting the alias must store the value under the element's key.
    harness.root()->setProperty("page", QStringLiteral("inbox"));
    EXPECT_EQ(Settings::shared().string(QStringLiteral("qmlStoredSetting.page")), QStringLiteral("inbox"));
    Settings::shared().remove(QStringLiteral("qmlStoredSetting.page"));
}

TEST(DockAccess, TrustedWhenTheDockLayerCanMakeASnapshot)
{
    struct Case {
        const char* name;
        bool usable;
        // What the source answers when asked for the dock: a window number, 0 when there is no
        // dock, or a failure. Zero is a valid answer, not an error.
        std::variant<quint32, DockFailure> dock;
        bool trusted;
    };
    // The second and third cases have the same dock, 0, and differ in usable alone, so that flag
    // decides between them. The last is usable but its dock is a failure, which is enough to
    // refuse.
    const Case cases[] = {
        {.name = "a dock window", .usable = true, .dock = quint32(0x400001), .trusted = true},
        {.name = "no dock: the work area stands in", .usable = true, .dock = quint32(0), .trusted = true},
        {.name = "no display", .usable = false, .dock = quint32(0), .trusted = false},
        {.name = "nothing to stand in", .usable = true, .dock = DockFailure{QStringLiteral("dock_not_running"), {}},
         .trusted = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case, so no setting carries over from the one before.
        FakeDockSource source;
        source.setUsable(c.usable);
        source.setDock(c.dock);
        EXPECT_EQ(DockAccess::canSnapshot(source), c.trusted);
    }
}
