/*
 * Settles the language the app runs in, lists those it can offer and restarts it after a change.
 * installTranslator() takes the stored choice from launchChoice(), which fixes it for the run, so
 * LanguagePickerModel can compare a new pick with it. pick() only stores the code; the process
 * that relaunch() starts is the one to read it. supported() is built once from the shipped files,
 * with displayName() giving the names it sorts by.
 */
#include "settings/LanguageChoices.h"

#include "settings/SourcePlurals.h"

#include "platform/Settings.h"
#include "services/TarvelLink.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTranslator>
#include <algorithm>
#include <optional>

Q_LOGGING_CATEGORY(lcLanguage, "com.mivato.tarvel.language")

namespace languages {

namespace {
const QString filePrefix = QStringLiteral("tarvelpet_");
const QString fileSuffix = QStringLiteral(".qm");
} // namespace

QString currentChoice(const Settings& settings)
{
    const QStringList codes = settings.stringList(key);
    return codes.isEmpty() ? QString() : codes.first().trimmed();
}

void apply(Settings& settings, const QString& code)
{
    if (code.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, QStringList{code});
}

QString displayName(const QString& code)
{
    if (code.isEmpty())
        return QCoreApplication::translate("LanguagePicker", "System Language");
    // Qt names the bare "en" after its default territory ("American English").
    if (code == sourceLanguage)
        return QStringLiteral("English");
    const QLocale locale(code);
    // QLocale turns a code it does not know into the C locale. Its name is discarded, so that the
    // code itself is shown.
    QString name = locale.language() == QLocale::C ? QString() : locale.nativeLanguageName();
    if (name.isEmpty())
        return code;
    // A bare language code names the language alone: Qt's name for it may carry the default
    // territory ("español de España"), which is dropped with its connecting word.
    if (!code.contains(u'_') && !code.contains(u'-')) {
        // For "es" the name "español de España" holds "España" at 11. What stands before it splits
        // into "español" and "de"; the short last word goes, which leaves "español". A name
        // without the territory, or one that begins with it, stays whole.
        const QString territory = locale.nativeTerritoryName();
        const qsizetype at = territory.isEmpty() ? -1 : name.indexOf(territory);
        if (at > 0) {
            QStringList words = name.left(at).split(u' ', Qt::SkipEmptyParts);
            // A single word is kept however short it is, or the name would end up empty.
            if (words.size() > 1 && words.last().size() <= 3)
                words.removeLast();
            name = words.join(u' ');
        }
    }
    return locale.toUpper(name.left(1)) + name.mid(1);
}

QStringList sortedByName(const QStringList& codes, const std::function<QString(const QString&)>& nameOf,
                         const QLocale& locale)
{
    QStringList unique;
    for (const QString& code : codes) {
        if (code != QLatin1String("Base") && !unique.contains(code))
            unique.append(code);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so that codes whose names compare equal keep the order they came in. nameOf runs
    // twice for each comparison.
    std::stable_sort(unique.begin(), unique.end(), [&](const QString& a, const QString& b) {
        return collator.compare(nameOf(a), nameOf(b)) < 0;
    });
    return unique;
}

QStringList shippedCodes(const QString& folder)
{
    // The source language needs no file, so it is added by hand. Should a file for it exist too,
    // sortedByName() drops the duplicate.
    QStringList codes{sourceLanguage};
    const QStringList files = QDir(folder).entryList({filePrefix + QLatin1Char('*') + fileSuffix}, QDir::Files);
    for (const QString& file : files)
        codes.append(file.mid(filePrefix.size(), file.size() - filePrefix.size() - fileSuffix.size()));
    return codes;
}

const QStringList& supported()
{
    // QLocale() is the default locale at the first call. installTranslator() may change that
    // default, so it has to run before this; a later change does not sort the list again.
    static const QStringList list = sortedByName(shippedCodes(), displayName, QLocale());
    return list;
}

QString launchChoice(const Settings& settings)
{
    // Optional, because "" is a valid choice and must count as already read. After the first call
    // the settings passed in are ignored.
    static std::optional<QString> choice;
    if (!choice)
        choice = currentChoice(settings);
    return *choice;
}

void installTranslator(QCoreApplication& app, const Settings& settings)
{
    const QString choice = launchChoice(settings);
    // English counts first: a translation installed after it is asked before it.
    app.installTranslator(new SourcePlurals(&app));
    // installTranslator() does not take ownership, so the app is made the parent. If nothing
    // loads, the translator is deleted below.
    auto* translator = new QTranslator(&app);
    bool found = false;
    if (choice.isEmpty()) {
        // The system's languages, in the user's order; English needs no translation.
        found = translator->load(QLocale::system(), QStringLiteral("tarvelpet"), QStringLiteral("_"), translationFolder);
    } else {
        // Set even when no translation is found, so that QLocale's formats still follow the
        // choice.
        QLocale::setDefault(QLocale(choice));
        if (choice != sourceLanguage)
            found = translator->load(filePrefix + choice, translationFolder);
    }
    if (found) {
        // The file's own code names the language ("tarvelpet_pt_BR.qm" → "pt_BR").
        const QString file = QFileInfo(translator->filePath()).completeBaseName();
        // The file can differ from the choice: QTranslator tries shorter names when the full one
        // is missing, so "pt_BR" may load "tarvelpet_pt.qm" and the language is then "pt".
        setLoaded(file.startsWith(filePrefix) ? file.mid(filePrefix.size()) : choice);
        app.installTranslator(translator);
    } else {
        setLoaded(sourceLanguage);
        delete translator;
    }
    qCInfo(lcLanguage) << "language:" << (choice.isEmpty() ? QStringLiteral("system") : choice)
                       << (found ? "translated" : "source texts");
}

} // namespace languages

void Relauncher::relaunch() const
{
    if (closeInstance)
        closeInstance();
    // The first argument is the program itself, which start receives separately.
    const QStringList options = QCoreApplication::arguments().mid(1);
    QStringList kept;
    for (const QString& option : options) {
        if (!isTarvelLink(option))
            kept.append(option);
    }
    const bool started = start && start(QCoreApplication::applicationFilePath(), kept);
    if (!started)
        qCWarning(lcLanguage) << "could not start TarvelPet again; the language applies at the next start";
    if (quit)
        quit();
}

Relauncher& Relauncher::app()
{
    // closeInstance begins empty and can be set through the returned reference.
    // LanguagePickerModel copies the whole struct, so a function set after a model is made does
    // not reach that model.
    static Relauncher relauncher{
        {},
        [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); },
        [] { QCoreApplication::quit(); }};
    return relauncher;
}

LanguagePickerModel::LanguagePickerModel(QObject* parent)
    : LanguagePickerModel(Settings::shared(), languages::launchChoice(Settings::shared()), languages::supported(),
                          Relauncher::app(), parent)
{
}

LanguagePickerModel::LanguagePickerModel(Settings& settings, QString launchChoice, QStringList supported,
                                         Relauncher relauncher, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_launchChoice(std::move(launchChoice))
    , m_relauncher(std::move(relauncher))
    , m_language(languages::currentChoice(settings))
{
    m_choices = QStringList{QString()} + supported;
}

void LanguagePickerModel::pick(const QString& code)
{
    // Compared before m_language is overwritten. The signal comes last, so that whoever hears it
    // finds both the model and the store up to date.
    const bool changed = code != m_language;
    m_language = code;
    languages::apply(m_settings, code);
    if (changed)
        emit languageChanged();
}

void LanguagePickerModel::relaunch()
{
    m_relauncher.relaunch();
}

#include "moc_LanguageChoices.cpp"
