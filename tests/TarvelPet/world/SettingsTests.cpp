/*
 * Checks the settings store in both directions: typed reads from a hand-written file, then writes
 * and removals compared with the change signal and the text on disk. The text and number getters
 * answer nothing when the key is absent or its value has another form, the list getter answers an
 * empty list for an absent key, and the switch getter takes a fallback.
 */
#include "TempFolder.h"
#include "platform/Settings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as an empty text, so a check for expected content then fails
// instead of stopping the test.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Settings, ReadsTextsSwitchesNumbersAndLists)
{
    TempFolder folder;
    // Written by hand, as an earlier version or the user might have left it.
    folder.write(QStringLiteral("settings.conf"), "[General]\n"
                                                  "text=oak\n"
                                                  "number=0.75\n"
                                                  "on=true\n"
                                                  "yes=YES\n"
                                                  "one=1\n"
                                                  "off=false\n"
                                                  "zero=0\n"
                                                  "word=maybe\n"
                                                  "list=a, b\n");
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    EXPECT_EQ(settings.string(QStringLiteral("text")), QStringLiteral("oak"));
    EXPECT_EQ(settings.string(QStringLiteral("missing")), std::nullopt);
    // The comma makes this value a list, and the single-text getter answers nothing instead of
    // joining it. The other way round, a single text reads as a list of one.
    EXPECT_EQ(settings.string(QStringLiteral("list")), std::nullopt);
    EXPECT_EQ(settings.stringList(QStringLiteral("list")), (QStringList{"a", "b"}));
    EXPECT_EQ(settings.stringList(QStringLiteral("text")), QStringList{"oak"});
    EXPECT_TRUE(settings.stringList(QStringLiteral("missing")).isEmpty());
    EXPECT_EQ(settings.number(QStringLiteral("number")), 0.75);
    EXPECT_EQ(settings.number(QStringLiteral("text")), std::nullopt);

    // Each fallback passed below is the opposite of the expected answer, so a row passes only if
    // the stored value decided. "maybe" is read with the fallback true and still gives false: an
    // unknown word is off, not absent.
    const std::pair<const char*, bool> switches[] = {{"on", true},   {"yes", true},   {"one", true},
                                                     {"off", false}, {"zero", false}, {"word", false}};
    for (const auto& [key, expected] : switches)
        EXPECT_EQ(settings.boolean(QString::fromLatin1(key), !expected), expected) << key;
    EXPECT_TRUE(settings.boolean(QStringLiteral("missing"), true));
    EXPECT_FALSE(settings.boolean(QStringLiteral("missing")));
}

TEST(Settings, EveryChangeIsSignalledAndOnDiskAtOnce)
{
    TempFolder folder;
    // No step here makes the Tarvel subfolder, so the store has to.
    const QString path = folder.file(QStringLiteral("Tarvel/settings.conf"));
    Settings settings(path);
    QStringList changed;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { changed << key; });

    settings.setValue(QStringLiteral("tarvel.world.weather"), QStringLiteral("snow"));
    settings.setValue(QStringLiteral("tarvel.world.weatherPluggedInOnly"), true);
    // Removing a key that was not there emits no signal, and the list at the end has no entry for
    // it.
    settings.remove(QStringLiteral("never.stored"));
    // The file holds both, with the dotted keys as they are.
    const QString text = fileText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("tarvel.world.weather=snow"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tarvel.world.weatherPluggedInOnly=true"))) << text.toStdString();

    settings.remove(QStringLiteral("tarvel.world.weather"));
    // The "=" matters: without it the text would also match weatherPluggedInOnly, which is still
    // in the file.
    EXPECT_FALSE(fileText(path).contains(QStringLiteral("tarvel.world.weather=")));
    EXPECT_EQ(changed, (QStringList{"tarvel.world.weather", "tarvel.world.weatherPluggedInOnly",
                                    "tarvel.world.weather"}));
}
