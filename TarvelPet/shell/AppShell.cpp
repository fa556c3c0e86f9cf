/*
 * Decides at start-up between a headless card-rendering run, which ends in an exit status, and the
 * normal launch, which runs the hooks in a fixed order and then settles whether and at which page
 * the main window opens. finishLaunching() is the way in and reaches launch() only when the
 * arguments name no render folder. ActivationPolicy stands apart: a two-state value that closing
 * and activating the main window switch.
 */
#include "AppShell.h"

#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
const QString renderCardsOption = QStringLiteral("--render-cards");
const QString demoModeKey = QStringLiteral("demoMode");
const QString onboardedKey = QStringLiteral("onboarded");
const QString trayOnlyKey = QStringLiteral("tarvel.menuBarOnlyWhenClosed");
} // namespace

// The hooks are taken by value, so one filled in the caller's copy afterwards is not seen here;
// the settings are only referenced and must outlive the shell.
AppShell::AppShell(Settings& settings, LaunchEnvironment hooks)
    : m_settings(settings)
    , m_hooks(std::move(hooks))
{
}

std::optional<QString> AppShell::renderCardsFolder(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(renderCardsOption);
    // With the option as the last argument, say index 1 of 2, at + 1 equals the size, so it counts
    // as absent and the app launches normally.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

void AppShell::run(const std::function<void()>& step)
{
    if (step)
        step();
}

std::optional<int> AppShell::finishLaunching(const QStringList& arguments)
{
    run(m_hooks.readKeychainHandover);
    m_settings.registerDefaults({{demoModeKey, false}});

    if (const std::optional<QString> folder = renderCardsFolder(arguments)) {
        const QString path = QFileInfo(*folder).absoluteFilePath();
        std::optional<QString> problem;
        if (!QDir().mkpath(path))
            problem = QStringLiteral("cannot make the folder %1").arg(path);
        else if (!m_hooks.renderCards)
            problem = QStringLiteral("this build cannot render cards");
        else
            problem = m_hooks.renderCards(path);
        if (problem) {
            std::fprintf(stderr, "tarvelpet: --render-cards: %s\n", qPrintable(*problem));
            return 1;
        }
        return 0;
    }
    launch();
    return std::nullopt;
}

void AppShell::launch()
{
    run(m_hooks.applyAppearance);
    run(m_hooks.startStage);
    run(m_hooks.reloadWidget);
    run(m_hooks.registerHeartbeatDefaults);
    run(m_hooks.sendHeartbeat);
    run(m_hooks.startHeartbeatLoop);
    run(m_hooks.startAnalytics);
    run(m_hooks.createPetForge);
    if (m_hooks.isPreview && m_hooks.isPreview()) {
        run(m_hooks.applyPreviewFixtures);
        // Preview mode is for looking at the screens: the main window opens at the stored page,
        // never forced to the ledge for the tour, whatever the dock and the tray say.
        openMainWindow(std::nullopt);
        return;
    }
    run(m_hooks.startAccountPolling);

    const bool trusted = m_hooks.isTrusted && m_hooks.isTrusted();
    const bool onboarded = m_settings.boolean(onboardedKey);
    // Without a tray the window is the only way in, whatever the setting says.
    const bool stayInTray = m_settings.boolean(trayOnlyKey) && m_hooks.hasTray && m_hooks.hasTray();
    if (trusted && onboarded && stayInTray)
        return;
    std::optional<MainWindowPage> page;
    if (!trusted || !onboarded)
        page = MainWindowPage::ledge;
    openMainWindow(page);
}

void AppShell::openMainWindow(std::optional<MainWindowPage> page)
{
    if (!m_hooks.openMainWindow)
        return;
    // The lambda may run after this call has returned: it copies the page but holds this, so the
    // shell must still exist on that turn.
    auto open = [this, page] { m_hooks.openMainWindow(page); };
    if (m_hooks.nextTurn)
        m_hooks.nextTurn(open);
    else
        open();
}

void ActivationPolicy::mainWindowClosing(bool menuBarOnlyWhenClosed)
{
    if (menuBarOnlyWhenClosed)
        m_state = State::accessory;
}

bool ActivationPolicy::mainWindowActivated()
{
    // Only the first activation after a close that left the app in the tray answers true; repeated
    // ones change nothing.
    if (m_state == State::regular)
        return false;
    m_state = State::regular;
    return true;
}
