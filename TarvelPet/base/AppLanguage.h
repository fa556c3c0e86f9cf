#pragma once

// Which language the app speaks, and which languages its user reads: the one answer every area asks.
//
// The user chooses the app's language in the settings (settings/LanguageChoices). At start, before
// any window, the app loads that translation (with no choice, the best one for the system's
// languages), records its code here (languages::setLoaded) and, when a language was chosen, makes it
// QLocale's default. From then on:
//  - appLanguageTag() is the language the app's texts are in: what requests to the backend send and
//    what the material names follow;
//  - appLanguages() is the list every name with translations (a piece's, a species', a material's)
//    is resolved by: the texts' language, then the chosen language's (else the system's). So the
//    names on a page follow the same choice as its texts and as what the backend was asked for.
// Both are read anew on each call; nothing changes them after start but tests.

#include <QString>
#include <QStringList>

namespace languages {

// The texts' own language.
inline const QString sourceLanguage = QStringLiteral("en");

// The code of the translation the app's texts are shown in ("de", "pt_BR"): the one the app loaded
// at start, else English. Tests set it to stand for a translation they do not ship.
QString loaded();
void setLoaded(const QString& code);

} // namespace languages

// The language the app's texts are in, as a tag: languages::loaded() with every "_" written "-"
// ("pt_BR" → "pt-BR", "zh_Hans" → "zh-Hans"); "en" while no translation is loaded.
QString appLanguageTag();

// The languages the user reads, first first, as BCP 47 tags: the loaded translation's tag (when
// one is loaded), then the languages of QLocale's default, which is the language chosen for the
// app, else the system's ("pt-BR", "pt-Latn-BR", "pt"). While the texts are in their own language
// the user's languages still name what has names in them.
QStringList appLanguages();
