#pragma once

// The app's language: the user's choice is stored as a one-element list under "AppleLanguages" in
// the app's settings file (nothing stored: the system's languages). Before the QML engine loads
// anything the app installs the translator for that choice and makes it QLocale's default, so a
// new choice takes effect at the next start; the picker offers to start the app again at once.
//
// The languages offered: English (the texts' own language) and each language with a translation
// shipped as ":/i18n/tarvelpet_<code>.qm", named in their own language and sorted by those names
// for the user's locale (QCollator: numbers by value, case-insensitive).
//
// LanguagePickerModel serves LanguagePicker.qml; everything runs on the main thread.

#include "base/AppLanguage.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QCoreApplication;
class Settings;

namespace languages {

inline const QString key = QStringLiteral("AppleLanguages");
inline const QString translationFolder = QStringLiteral(":/i18n");

// The first code stored under "AppleLanguages"; "" (the system language) when nothing, an empty
// list or an empty text is stored.
QString currentChoice(const Settings& settings);
// Stores [code]; the empty code removes the key instead.
void apply(Settings& settings, const QString& code);
// "System Language" for ""; else the language's own name for itself, its first letter upper-cased
// by that language's rules ("Español"); the code itself when no language goes by it.
QString displayName(const QString& code);
// The codes without duplicates and "Base", ordered by `nameOf` of each for `locale`.
QStringList sortedByName(const QStringList& codes, const std::function<QString(const QString&)>& nameOf,
                         const QLocale& locale);
// English and the codes of the translations in `folder` ("tarvelpet_de.qm" → "de").
QStringList shippedCodes(const QString& folder = translationFolder);
// The shipped languages sorted by their names for the user's locale; computed once per run.
const QStringList& supported();
// The choice the running app started with: the first answer of currentChoice in this run.
QString launchChoice(const Settings& settings);

// Installs the translator of the stored choice (or of the system's languages) and sets QLocale's
// default to it. Call before any window is made.
void installTranslator(QCoreApplication& app, const Settings& settings);

} // namespace languages

// Starts the app again: closes the single-instance socket (so the next start does not hand itself
// back to this one), starts the program anew with the same options, then quits, whether or not the
// start worked. No shell is involved.
struct Relauncher {
    std::function<void()> closeInstance;
    // Starts `program` with `arguments`, detached; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    std::function<void()> quit;

    void relaunch() const;
    // The app's: the running program's file and options (without tarvelpet:// links, which this
    // start has handled already), QProcess::startDetached and QCoreApplication::quit.
    static Relauncher& app();
};

class LanguagePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The chosen code, "" for the system language.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageChanged)
    // The codes offered, the system language ("") first.
    Q_PROPERTY(QStringList choices READ choices CONSTANT)
    // The choice differs from the one the app started with.
    Q_PROPERTY(bool relaunchShown READ relaunchShown NOTIFY languageChanged)

public:
    explicit LanguagePickerModel(QObject* parent = nullptr);
    LanguagePickerModel(Settings& settings, QString launchChoice, QStringList supported, Relauncher relauncher,
                        QObject* parent = nullptr);

    QString language() const { return m_language; }
    QString languageName() const { return languages::displayName(m_language); }
    QStringList choices() const { return m_choices; }
    bool relaunchShown() const { return m_language != m_launchChoice; }

    Q_INVOKABLE QString nameOf(const QString& code) const { return languages::displayName(code); }
    // The user picked `code` from the menu: it becomes the choice and is stored (again, when it
    // already was).
    Q_INVOKABLE void pick(const QString& code);
    // "Relaunch".
    Q_INVOKABLE void relaunch();

signals:
    void languageChanged();

private:
    Settings& m_settings;
    QString m_launchChoice;
    QStringList m_choices;
    Relauncher m_relauncher;
    QString m_language;
};
