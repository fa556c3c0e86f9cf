#include "base/AppLanguage.h"

#include <QLocale>

namespace languages {

namespace {
QString& loadedCode()
{
    static QString code = sourceLanguage;
    return code;
}
} // namespace

QString loaded()
{
    return loadedCode();
}

void setLoaded(const QString& code)
{
    loadedCode() = code.isEmpty() ? sourceLanguage : code;
}

} // namespace languages

QString appLanguageTag()
{
    QString tag = languages::loaded();
    tag.replace(u'_', u'-');
    return tag;
}

QStringList appLanguages()
{
    // Qt spells a locale's languages in full first ("pt-Latn-BR", "pt-BR", "pt"), and a name is
    // looked up by shortening each tag in turn: without the translation's own tag in front,
    // "pt-Latn-BR" would find a plain "pt" name before the "pt-BR" one.
    QStringList languages = QLocale().uiLanguages();
    if (languages::loaded() != languages::sourceLanguage) {
        const QString tag = appLanguageTag();
        languages.removeAll(tag);
        languages.prepend(tag);
    }
    return languages;
}
