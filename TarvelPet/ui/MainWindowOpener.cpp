/*
 * Stores the page asked for, then brings the main window to the front, or has one made through the
 * slot when no window matches. The setting carries the page; neither the window nor the slot is
 * told it directly.
 */
#include "MainWindowOpener.h"

#include "platform/Settings.h"

#include <QGuiApplication>
#include <QWindow>

QString mainWindowPageName(MainWindowPage page)
{
    switch (page) {
    case MainWindowPage::ledge: return QStringLiteral("ledge");
    case MainWindowPage::market: return QStringLiteral("market");
    case MainWindowPage::friends: return QStringLiteral("friends");
    case MainWindowPage::studio: return QStringLiteral("studio");
    case MainWindowPage::invite: return QStringLiteral("invite");
    case MainWindowPage::review: return QStringLiteral("review");
    case MainWindowPage::inbox: return QStringLiteral("inbox");
    case MainWindowPage::account: return QStringLiteral("account");
    case MainWindowPage::settings: return QStringLiteral("settings");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new page lacks a name.
    return QStringLiteral("ledge");
}

std::function<void(const QString& windowID)>& openWindowSlot()
{
    // Made at the first call, so the slot can be filled at any point of startup.
    static std::function<void(const QString&)> slot;
    return slot;
}

void openMainWindow(MainWindowPage page)
{
    openMainWindow(page, Settings::shared());
}

void openMainWindow(MainWindowPage page, Settings& settings)
{
    // Written first, so that a window made below can already read it.
    settings.setValue(mainWindowPageKey, mainWindowPageName(page));
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (!window->objectName().contains(QLatin1String("main")))
            continue;
        // A closed main window is hidden, not gone: show it again rather than make a second one.
        if (window->windowState() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        // show() would also take a maximized window back to its normal size.
        if (!window->isVisible())
            window->setVisible(true);
        window->raise();
        window->requestActivate();
        return;
    }
    // An empty slot is skipped, as calling an empty std::function throws.
    if (const auto& open = openWindowSlot())
        open(QStringLiteral("main"));
}
