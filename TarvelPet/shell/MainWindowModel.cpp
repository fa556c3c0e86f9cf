/*
 * Turns the stored page text into the page shown and reports changes. A switch travels through the
 * settings: showPage writes the key, the change signal reaches settingChanged, and update compares
 * the result with what was last announced. Administrator status feeds the same update, since it
 * decides whether "review" may be shown. Screen events and the openStudio request are held back
 * until opened() has run.
 */
#include "MainWindowModel.h"

#include <algorithm>

#include "PreviewSize.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

struct PageInfo {
    const char* name;
    const char* title;
    const char* icon;
};

// The pages in rail order: title (translated at use) and icon name.
constexpr PageInfo pageTable[] = {
    {"ledge", QT_TRANSLATE_NOOP("MainWindow", "My Tarvel"), "house"},
    {"market", QT_TRANSLATE_NOOP("MainWindow", "Market"), "store"},
    {"friends", QT_TRANSLATE_NOOP("MainWindow", "Friends"), "users"},
    {"studio", QT_TRANSLATE_NOOP("MainWindow", "Studio"), "wand-sparkles"},
    {"invite", QT_TRANSLATE_NOOP("MainWindow", "Invite"), "gift"},
    {"review", QT_TRANSLATE_NOOP("MainWindow", "Verification Desk"), "shield-check"},
    {"inbox", QT_TRANSLATE_NOOP("MainWindow", "Messages"), "bell"},
    {"account", QT_TRANSLATE_NOOP("MainWindow", "Account"), "circle-user"},
    {"settings", QT_TRANSLATE_NOOP("MainWindow", "Settings"), "settings"},
};

// Null for a name outside the table; showPage, offers, title and icon rely on that to turn unknown
// names away.
const PageInfo* infoFor(const QString& page)
{
    for (const PageInfo& info : pageTable)
        if (page == QLatin1String(info.name))
            return &info;
    return nullptr;
}

} // namespace

MainWindowEnvironment& MainWindowEnvironment::app()
{
    static MainWindowEnvironment hooks;
    return hooks;
}

MainWindowModel::MainWindowModel(QObject* parent) : MainWindowModel(Settings::shared(), {}, parent)
{
    // Set after the delegated constructor has run, so hooks() reads the app's object at each use
    // and sees hooks that subsystems fill in later.
    m_useAppHooks = true;
    m_previewSize = previewWindowSize().value_or(QSize());
}

MainWindowModel::MainWindowModel(Settings& settings, MainWindowEnvironment hooks, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{
    connect(&m_settings, &Settings::changed, this, &MainWindowModel::settingChanged);
    // Both fields are set without a signal, so the first update() has a base to compare with.
    m_stored = storedPage();
    m_page = offers(m_stored) ? m_stored : QStringLiteral("ledge");
}

const QStringList& MainWindowModel::allPages()
{
    static const QStringList names = [] {
        QStringList list;
        for (const PageInfo& info : pageTable)
            list.append(QLatin1String(info.name));
        return list;
    }();
    return names;
}

QString MainWindowModel::storedPage() const
{
    return m_settings.string(mainWindowPageKey).value_or(QString());
}

void MainWindowModel::setAdmin(bool admin)
{
    if (admin == m_admin)
        return;
    m_admin = admin;
    emit adminChanged();
    // A stored "review" has been showing as "ledge"; once `admin` turns true, this brings the desk
    // up without another write, and the reverse when it turns false.
    update();
}

QSize MainWindowModel::firstSize(QSize available)
{
    constexpr int margin = 48;
    // On 1366 x 768 the width is min(1200, 1318) = 1200 and the height min(840, 720) = 720. On
    // 1000 x 700 the lower bounds win, giving 980 x 700, which leaves less than the margin.
    return {std::max(980, std::min(1200, available.width() - margin)),
            std::max(700, std::min(840, available.height() - margin))};
}

QStringList MainWindowModel::upperPages() const
{
    return {QStringLiteral("ledge"), QStringLiteral("market"), QStringLiteral("friends"), QStringLiteral("studio")};
}

QStringList MainWindowModel::lowerPages() const
{
    QStringList pages{QStringLiteral("inbox"), QStringLiteral("account"), QStringLiteral("settings")};
    if (m_admin)
        pages.prepend(QStringLiteral("review"));
    return pages;
}

bool MainWindowModel::offers(const QString& page) const
{
    if (page == QLatin1String("review"))
        return m_admin;
    return infoFor(page) != nullptr;
}

QString MainWindowModel::title(const QString& page) const
{
    const PageInfo* info = infoFor(page);
    return info ? QCoreApplication::translate("MainWindow", info->title) : QString();
}

QString MainWindowModel::icon(const QString& page) const
{
    const PageInfo* info = infoFor(page);
    return info ? QLatin1String(info->icon) : QString();
}

void MainWindowModel::showPage(const QString& page)
{
    // "review" passes for anybody because it is in the table; without administrator status it is
    // stored but "ledge" is shown.
    if (!infoFor(page))
        return;
    m_settings.setValue(mainWindowPageKey, page);
}

void MainWindowModel::opened()
{
    if (m_open)
        return;
    // Set before consumeOpenStudio, which does nothing while the window is not open. Later calls
    // return above, so the first screen event is sent once.
    m_open = true;
    if (hooks().screen)
        hooks().screen(m_page);
    consumeOpenStudio();
}

void MainWindowModel::dropFiles(const QList<QUrl>& urls)
{
    const FileIntake::Intake intake = hooks().intake ? hooks().intake : FileIntake::slot();
    // The intake may say its note later (after a question to the user): only while the window stands.
    FileIntake::take(
        urls, [this] { showPage(QStringLiteral("studio")); },
        [self = QPointer<MainWindowModel>(this)](const Note& note) {
            if (self)
                self->say(note);
        },
        intake);
}

void MainWindowModel::settingChanged(const QString& key)
{
    if (key == mainWindowPageKey)
        update();
    else if (key == openStudioKey)
        consumeOpenStudio();
}

void MainWindowModel::update()
{
    const QString stored = storedPage();
    const QString shown = offers(stored) ? stored : QStringLiteral("ledge");
    // Both are compared because storedPage shares the pageChanged signal. Going from an unknown
    // name to "ledge" changes only the stored text: the signal goes out, but no screen event does.
    if (stored == m_stored && shown == m_page)
        return;
    const bool switched = shown != m_page;
    m_stored = stored;
    m_page = shown;
    emit pageChanged();
    if (switched && m_open && hooks().screen)
        hooks().screen(m_page);
}

void MainWindowModel::consumeOpenStudio()
{
    // A request made before the window opens stays in the settings, and opened() picks it up.
    if (!m_open || !m_settings.boolean(openStudioKey))
        return;
    // Cleared first: a hook that writes settings cannot bring the request round again.
    m_settings.setValue(openStudioKey, false);
    showPage(QStringLiteral("studio"));
    if (hooks().openPetFlow)
        hooks().openPetFlow();
}

#include "moc_MainWindowModel.cpp"
