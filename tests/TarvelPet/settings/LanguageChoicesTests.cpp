// The language choice in a temporary settings file: what is read as the choice, "System
// Language" removing the key, names in their own language, the order of the menu for the user's
// locale, "Relaunch" only for a new choice, and a relaunch that quits even when the new start fails.
#include "TempFolder.h"
#include "platform/Settings.h"
#include "settings/LanguageChoices.h"
#include "world/LedgeMaterial.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

struct StoredCase {
    const char* name;
    std::optional<QVariant> stored;
    QString choice;
};

TEST(LanguageChoices, TheChoiceIsTheFirstStoredCode)
{
    const std::vector<StoredCase> cases = {
        {"nothing stored", std::nullopt, ""},
        {"one code", QStringList{"de"}, "de"},
        {"several codes", QStringList{"fr", "de"}, "fr"},
        {"a single text", QString("ja"), "ja"},
        {"an empty list", QStringList{}, ""},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Settings settings(folder.file("settings.conf"));
        if (c.stored)
            settings.setValue(languages::key, *c.stored);
        Settings reread(folder.file("settings.conf"));
        EXPECT_EQ(languages::currentChoice(reread), c.choice);
    }
}

TEST(LanguageChoices, SystemLanguageRemovesTheKey)
{
    TempFolder folder;
    Settings settings(folder.file("settings.conf"));
    languages::apply(settings, "de");
    EXPECT_EQ(settings.stringList(languages::key), QStringList{"de"});
    languages::apply(settings, "");
    EXPECT_FALSE(settings.contains(languages::key));
    EXPECT_EQ(languages::currentChoice(settings), "");
}

TEST(LanguageChoices, NamesAreTheLanguagesOwn)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"", "System Language"}, {"de", "Deutsch"}, {"es", "Español"}, {"fr", "Français"},
        {"ja", "日本語"},         {"en", "English"}, {"qq", "qq"},
    };
    for (const auto& [code, name] : cases) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(languages::displayName(code), name);
    }
}

// Names compared as people read them: case does not order "apple" after "Zebra", and numbers go
// by value; duplicates and "Base" are dropped.
TEST(LanguageChoices, ChoicesAreSortedByNameForTheUsersLocale)
{
    const QHash<QString, QString> names = {
        {"z", "Zebra"}, {"a", "apple"}, {"n10", "Name 10"}, {"n9", "Name 9"}, {"e", "Émile"}, {"f", "fig"}};
    const auto nameOf = [&names](const QString& code) { return names.value(code); };
    EXPECT_EQ(languages::sortedByName({"z", "n10", "a", "Base", "f", "n9", "e", "a"}, nameOf, QLocale(QLocale::English)),
              QStringList({"a", "e", "f", "n9", "n10", "z"}));

    // Real languages by their own names, not by code: de el es fi hu nl.
    EXPECT_EQ(languages::sortedByName({"nl", "hu", "fi", "es", "el", "de"}, languages::displayName,
                                      QLocale(QLocale::English)),
              QStringList({"de", "es", "hu", "nl", "fi", "el"}));
}

TEST(LanguageChoices, EnglishIsAlwaysOfferedAndEachShippedTranslation)
{
    TempFolder folder;
    writeTestFile(folder.file("tarvelpet_de.qm"), "x");
    writeTestFile(folder.file("tarvelpet_pt_BR.qm"), "x");
    writeTestFile(folder.file("other_fr.qm"), "x");
    QStringList codes = languages::shippedCodes(folder.path());
    codes.sort();
    EXPECT_EQ(codes, QStringList({"de", "en", "pt_BR"}));
}

struct PickerRig {
    TempFolder folder;
    Settings settings{folder.file("settings.conf")};
    QStringList steps;
    bool startWorks = true;

    Relauncher relauncher()
    {
        return {[this] { steps << "close instance"; },
                [this](const QString& program, const QStringList&) {
                    steps << (program == QCoreApplication::applicationFilePath() ? "start this program" : "start " + program);
                    return startWorks;
                },
                [this] { steps << "quit"; }};
    }
};

TEST(LanguagePickerModel, RelaunchShowsOnlyForAChoiceOtherThanTheLaunchOne)
{
    PickerRig rig;
    rig.settings.setValue(languages::key, QStringList{"de"});
    LanguagePickerModel model(rig.settings, "de", {"de", "en", "fr"}, rig.relauncher());
    EXPECT_EQ(model.choices(), QStringList({"", "de", "en", "fr"}));
    EXPECT_EQ(model.language(), "de");
    EXPECT_FALSE(model.relaunchShown());

    model.pick("fr");
    EXPECT_TRUE(model.relaunchShown());
    EXPECT_EQ(rig.settings.stringList(languages::key), QStringList{"fr"});

    model.pick("");
    EXPECT_TRUE(model.relaunchShown());
    EXPECT_FALSE(rig.settings.contains(languages::key));

    model.pick("de");
    EXPECT_FALSE(model.relaunchShown());
    EXPECT_EQ(rig.settings.stringList(languages::key), QStringList{"de"});
    EXPECT_TRUE(rig.steps.isEmpty());
}

TEST(LanguagePickerModel, RelaunchQuitsWhetherOrNotTheNewStartWorks)
{
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works ? "started" : "start failed");
        PickerRig rig;
        rig.startWorks = works;
        LanguagePickerModel model(rig.settings, "", {"en"}, rig.relauncher());
        model.pick("en");
        model.relaunch();
        EXPECT_EQ(rig.steps, QStringList({"close instance", "start this program", "quit"}));
    }
}

} // namespace

// The language of the loaded translation is the one the backend hears and the materials are
// named in: written with "-", and English while no translation is loaded.
TEST(AppLanguage, TheLoadedTranslationGivesTheTagEverywhere)
{
    struct Case {
        const char* loaded;
        const char* tag;
        const char* material; // the materials' own code for it
    };
    const Case cases[] = {
        {"", "en", "en"},
        {"en", "en", "en"},
        {"de", "de", "de"},
        {"pt_BR", "pt-BR", "pt-BR"},
        {"zh_Hans", "zh-Hans", "zh-Hans"},
        {"pt_PT", "pt-PT", "en"}, // a tag the material names have no entry for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        languages::setLoaded(QString::fromLatin1(c.loaded));
        EXPECT_EQ(appLanguageTag(), QString::fromLatin1(c.tag));
        EXPECT_EQ(currentAppLanguage(), QString::fromLatin1(c.material));
    }
    languages::setLoaded({});
}
