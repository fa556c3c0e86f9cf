/*
 * Connects the settings page with the settings store and the rest of the app. Values are read from
 * the store at each call and setters write to it; the store's changed signal then reaches
 * settingChanged(), which tells the page and runs the matching hook, whoever wrote the value.
 * m_seen holds the last known value of four settings, so that writing the same value again applies
 * and reports nothing. The hooks in SettingsEnvironment are optional, and some have a default when
 * unset.
 */
#include "settings/SettingsPageModel.h"

#include "platform/DockAccess.h"
#include "platform/Settings.h"
#include "services/AppAppearance.h"
#include "services/HelpLink.h"
#include "services/Tray.h"
#include "world/Shelf.h"

#include <QDesktopServices>
#include <QGuiApplication>

using TarvelKit::ObjectPackage;

namespace {
const QString demoTag = QStringLiteral("demo");
} // namespace

SettingsEnvironment& SettingsEnvironment::app()
{
    static SettingsEnvironment environment;
    return environment;
}

SettingsPageModel::SettingsPageModel(QObject* parent) : SettingsPageModel(SettingsEnvironment::app(), parent) {}

// m_settings and m_shelf are picked through m_env, so m_env must stay declared before them in the
// class.
SettingsPageModel::SettingsPageModel(SettingsEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_settings(m_env.settings ? *m_env.settings : Settings::shared())
    , m_shelf(m_env.shelf ? *m_env.shelf : Shelf::shared())
{
    // Filled in here, so that refreshTrust() can call it without a check.
    if (!m_env.isTrusted)
        m_env.isTrusted = [] { return DockAccess::isTrusted(); };
    m_trusted = m_env.isTrusted();
    // The starting values that settingChanged() compares with. They are read before the signal is
    // connected, so the first real change is recognised as one.
    m_seen = {{appearanceKey, appearance()},
              {standsOnDockKey, standsOnDock()},
              {menuBarOnlyKey, menuBarOnly()},
              {sharesUsageKey, sharesUsageStatistics()}};
    connect(&m_settings, &Settings::changed, this, &SettingsPageModel::settingChanged);
    connect(&m_shelf, &Shelf::userTemplatesChanged, this, &SettingsPageModel::demoCountChanged);
    connect(&m_shelf, &Shelf::removalRulesChanged, this, &SettingsPageModel::demoCountChanged);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The access can change while another program is in front, so it is asked for again
        // whenever the app becomes active.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshTrust();
        });
    }
}

std::vector<ObjectPackage> SettingsPageModel::demoPackages(const Shelf& shelf)
{
    std::vector<ObjectPackage> demos;
    for (const ObjectPackage& package : shelf.userTemplates()) {
        // Only the person's own and this computer's: another person's demo pet stays theirs.
        if (package.manifest.hasTag(demoTag) && shelf.mayChange(package))
            demos.push_back(package);
    }
    return demos;
}

bool SettingsPageModel::stored(const QString& key, bool fallback) const
{
    return m_settings.boolean(key, fallback);
}

bool SettingsPageModel::enabled() const
{
    return stored(enabledKey, true);
}

void SettingsPageModel::setEnabled(bool on)
{
    if (on != enabled())
        m_settings.setValue(enabledKey, on);
}

QString SettingsPageModel::appearance() const
{
    // A missing setting is read as empty text and takes the same way through both conversions as a
    // stored one, so the answer is one of the names appAppearanceName() gives.
    return appAppearanceName(appAppearanceFrom(m_settings.string(appearanceKey).value_or(QString())));
}

void SettingsPageModel::setAppearance(const QString& appearance)
{
    // Brought to its standard name first, so that the comparison below is between like and like.
    const QString name = appAppearanceName(appAppearanceFrom(appearance));
    // Also written when nothing is stored yet: picking the value that already applies by default
    // then becomes a stored choice.
    if (name != this->appearance() || !m_settings.contains(appearanceKey))
        m_settings.setValue(appearanceKey, name);
}

bool SettingsPageModel::behindWindows() const
{
    return stored(behindWindowsKey, false);
}

void SettingsPageModel::setBehindWindows(bool on)
{
    if (on == behindWindows())
        return;
    // Stored before the hook runs, so that a hook reading the setting finds the new value.
    m_settings.setValue(behindWindowsKey, on);
    if (m_env.applyWindowLevel)
        m_env.applyWindowLevel();
}

bool SettingsPageModel::standsOnDock() const
{
    return stored(standsOnDockKey, false);
}

void SettingsPageModel::setStandsOnDock(bool on)
{
    if (on != standsOnDock())
        m_settings.setValue(standsOnDockKey, on);
}

bool SettingsPageModel::menuBarOnly() const
{
    return stored(menuBarOnlyKey, false);
}

void SettingsPageModel::setMenuBarOnly(bool on)
{
    if (on != menuBarOnly())
        m_settings.setValue(menuBarOnlyKey, on);
}

bool SettingsPageModel::sharesUsageStatistics() const
{
    return stored(sharesUsageKey, true);
}

void SettingsPageModel::setSharesUsageStatistics(bool on)
{
    // An explicit answer is stored even when it equals the default: true with no key present still
    // writes true.
    if (on != sharesUsageStatistics() || !m_settings.contains(sharesUsageKey))
        m_settings.setValue(sharesUsageKey, on);
}

bool SettingsPageModel::trayAvailable() const
{
    return m_env.hasTray ? m_env.hasTray() : Tray::isAvailable();
}

int SettingsPageModel::demoCount() const
{
    return int(demoPackages(m_shelf).size());
}

void SettingsPageModel::settingChanged(const QString& key)
{
    if (key == enabledKey) {
        emit valuesChanged();
        emit trustedChanged(); // the access row follows "enabled"
        return;
    }
    // setBehindWindows() applies the window level itself, so only the page is told here.
    if (key == behindWindowsKey) {
        emit valuesChanged();
        return;
    }
    const auto seen = m_seen.find(key);
    if (seen == m_seen.end())
        return;
    // The fallback must match the getters: sharing usage reads true when unset, the two switches
    // false. If the sharing key is removed while true was seen, the value is still true and no
    // hook runs.
    const QVariant now = key == appearanceKey ? QVariant(appearance()) : QVariant(stored(key, key == sharesUsageKey));
    emit valuesChanged();
    if (seen->second == now)
        return;
    // Updated before the hooks, so that a hook writing the same value again ends at the comparison
    // above instead of starting another round.
    seen->second = now;
    // Used for the dock and menu bar switches only; appearance and usage sharing send no event
    // from here.
    const auto capture = [this](const QString& name, bool on) {
        if (m_env.capture)
            m_env.capture(QStringLiteral("setting_changed"), {{QStringLiteral("name"), name}, {QStringLiteral("on"), on}});
    };
    if (key == appearanceKey) {
        if (m_env.applyAppearance)
            m_env.applyAppearance();
    } else if (key == standsOnDockKey) {
        if (m_env.applyStage)
            m_env.applyStage();
        capture(QStringLiteral("on_dock"), now.toBool());
    } else if (key == menuBarOnlyKey) {
        capture(QStringLiteral("menu_bar_only"), now.toBool());
    } else if (key == sharesUsageKey) {
        if (m_env.applyConsent)
            m_env.applyConsent();
    }
}

void SettingsPageModel::openHelp()
{
    const QUrl url = helpLink();
    if (!url.isValid())
        return;
    if (m_env.openUrl)
        m_env.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void SettingsPageModel::checkNow()
{
    if (m_env.checkForUpdates)
        m_env.checkForUpdates();
}

void SettingsPageModel::openAbout()
{
    if (m_env.openWindow)
        m_env.openWindow(QStringLiteral("about"));
    if (m_env.activate)
        m_env.activate();
}

void SettingsPageModel::removeDemoPets()
{
    // The loop runs over a separate list made by demoPackages(), so uninstall() may change the
    // shelf's own templates meanwhile.
    for (const ObjectPackage& package : demoPackages(m_shelf)) {
        const TarvelKit::ObjectID id = package.manifest.id;
        // The user asked the demo pets to go: their work stops even when the uninstall is refused.
        if (m_env.cancelGeneration)
            m_env.cancelGeneration(id);
        m_shelf.uninstall(id);
    }
}

void SettingsPageModel::refreshTrust()
{
    const bool trusted = m_env.isTrusted();
    // The app becomes active often; the page hears of it only when the answer differs from the
    // last one.
    if (trusted == m_trusted)
        return;
    m_trusted = trusted;
    emit trustedChanged();
}

#include "moc_SettingsPageModel.cpp"
