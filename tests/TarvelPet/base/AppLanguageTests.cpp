#include "base/AppLanguage.h"

#include "LocalizedText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Puts QLocale's default back as it was, whatever a case made it.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale()
    {
        QLocale::setDefault(m_before);
        languages::setLoaded({});
    }

private:
    QLocale m_before;
};

} // namespace

// Whichever language the user chose, the language the texts are in, the language the backend is
// asked in and the language a piece's name is shown in are the same one: the names follow the
// choice, never the system's languages, and a regional translation finds its own names before
// the bare language's.
TEST(AppLanguage, NamesFollowTheChosenLanguageLikeTheTexts)
{
    const TarvelKit::LocalizedText name{
        {"en", "Cat"}, {"de", "Katze"}, {"fr", "Chat"}, {"pt", "Gato (PT)"}, {"pt-BR", "Gato"}, {"zh-Hans", "猫"}};
    struct Case {
        const char* name;
        const char* chosen; // QLocale's default: the language chosen for the app, else the system's
        const char* loaded; // the translation it loaded ("": none)
        const char* tag;
        const char* shown;
    };
    const Case cases[] = {
        {.name = "German", .chosen = "de", .loaded = "de", .tag = "de", .shown = "Katze"},
        {.name = "Brazilian Portuguese", .chosen = "pt_BR", .loaded = "pt_BR", .tag = "pt-BR", .shown = "Gato"},
        {.name = "Simplified Chinese", .chosen = "zh_Hans", .loaded = "zh_Hans", .tag = "zh-Hans", .shown = "猫"},
        {.name = "English", .chosen = "en", .loaded = "en", .tag = "en", .shown = "Cat"},
        // No translation for the user's language: the texts stay English, names the user can
        // read still show in their language.
        {.name = "French, not translated", .chosen = "fr", .loaded = "", .tag = "en", .shown = "Chat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultLocale chosen{QLocale(QString::fromLatin1(c.chosen))};
        languages::setLoaded(QString::fromLatin1(c.loaded));
        EXPECT_EQ(appLanguageTag(), QString::fromUtf8(c.tag));
        const QStringList read = appLanguages();
        EXPECT_EQ(name.resolved(read), QString::fromUtf8(c.shown)) << read.join(u',').toStdString();
    }
}

// No translation loaded: the texts are in their own language.
TEST(AppLanguage, EnglishWhileNoTranslationIsLoaded)
{
    languages::setLoaded({});
    EXPECT_EQ(languages::loaded(), languages::sourceLanguage);
    EXPECT_EQ(appLanguageTag(), QStringLiteral("en"));
}
