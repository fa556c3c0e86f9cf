#include "toollab/ToolLabWeb.h"

#include "world/PowerGuard.h"

#include <QEvent>
#include <QFileDialog>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

// MARK: - Pass-through outside the screen

void ToolScreenMask::setItem(QQuickItem* item)
{
    if (item == m_item)
        return;
    m_item = item;
    emit changed();
}

void ToolScreenMask::setScreen(const QRectF& screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    emit changed();
}

void ToolScreenMask::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    emit changed();
}

bool ToolScreenMask::contains(const QPointF& point) const
{
    return m_item && contains(m_screen, m_item->size(), point, m_mirrored);
}

bool ToolScreenMask::contains(const QRectF& screen, const QSizeF& size, const QPointF& point, bool mirrored)
{
    const double width = std::max(size.width(), 1.0);
    // Mirrored, the page's point is as far from the view's right edge as the pointer from its left.
    const double x = (mirrored ? width - point.x() : point.x()) / width;
    const double y = point.y() / std::max(size.height(), 1.0);
    return x >= screen.left() && x < screen.left() + screen.width() && y >= screen.top()
           && y < screen.top() + screen.height();
}

// MARK: - Activity

namespace {

QPointer<PowerGuard>& toolWebDefaultGuard()
{
    static QPointer<PowerGuard> guard;
    return guard;
}

} // namespace

ToolWebActivity::ToolWebActivity(QObject* parent) : QObject(parent), m_guard(toolWebDefaultGuard()) {}

ToolWebActivity::~ToolWebActivity() = default;

void ToolWebActivity::setDefaultGuard(PowerGuard* guard) { toolWebDefaultGuard() = guard; }

PowerGuard& ToolWebActivity::guard()
{
    if (!m_guard)
        m_guard = &PowerGuard::shared();
    return *m_guard;
}

void ToolWebActivity::setItem(QQuickItem* item)
{
    if (item == m_item)
        return;
    for (auto& link : m_itemLinks)
        disconnect(link);
    m_item = item;
    if (item) {
        m_itemLinks[0] = connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
            watchWindow(window);
            report();
        });
        m_itemLinks[1] = connect(item, &QQuickItem::visibleChanged, this, [this] { report(); });
        watchWindow(item->window());
    }
    emit itemChanged();
    if (m_item && m_bridge && !m_guardLink) {
        // The guard's value arrives once as it is connected, then on every change.
        m_guardLink = connect(&guard(), &PowerGuard::weatherPausedChanged, this, [this](bool paused) { report(paused); });
        report(guard().weatherPaused());
    }
}

void ToolWebActivity::setBridge(ToolWebBridge* bridge)
{
    if (bridge == m_bridge)
        return;
    disconnect(m_bridgeLink);
    m_bridge = bridge;
    if (bridge)
        m_bridgeLink = connect(bridge, &ToolWebBridge::viewChanged, this, &ToolWebActivity::watchView);
    watchView();
    emit bridgeChanged();
    if (m_item && m_bridge && !m_guardLink) {
        m_guardLink = connect(&guard(), &PowerGuard::weatherPausedChanged, this, [this](bool paused) { report(paused); });
        report(guard().weatherPaused());
    }
}

void ToolWebActivity::watchView()
{
    QObject* view = m_bridge ? m_bridge->view() : nullptr;
    if (view == m_view)
        return;
    disconnect(m_viewLink);
    m_view = view;
    // Reported once a load ends, whichever way (the page's function exists only then).
    if (view)
        m_viewLink = connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this, SLOT(pageLoadingChanged()));
}

void ToolWebActivity::pageLoadingChanged()
{
    if (m_view && !m_view->property("loading").toBool())
        report();
}

void ToolWebActivity::watchWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    for (auto& link : m_windowLinks)
        disconnect(link);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    m_windowLinks[0] = connect(window, &QWindow::visibilityChanged, this, [this] { report(); });
    m_windowLinks[1] = connect(window, &QWindow::windowStateChanged, this, [this] { report(); });
    // Covered or uncovered: the window is exposed or not.
    window->installEventFilter(this);
}

bool ToolWebActivity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
    return false;
}

bool ToolWebActivity::isSeen(const QQuickItem* item)
{
    if (!item || !item->isVisible())
        return false;
    const QQuickWindow* window = item->window();
    return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized
           && !(window->windowStates() & Qt::WindowMinimized);
}

QString ToolWebActivity::script(bool visible, bool paused)
{
    return QStringLiteral("window.toolActivityChanged?.({visible:%1,paused:%2})")
        .arg(visible ? QStringLiteral("true") : QStringLiteral("false"),
             paused ? QStringLiteral("true") : QStringLiteral("false"));
}

void ToolWebActivity::report(std::optional<bool> paused)
{
    if (!m_bridge)
        return;
    m_lastScript = script(isSeen(m_item), paused.value_or(guard().weatherPaused()));
    ++m_reports;
    m_bridge->runScript(m_lastScript);
    emit reported();
}

// MARK: - File choosing

bool ToolFileChooser::mayChoose(ToolWebBridge::Role role, const QUrl& loaded, const QUrl& page, QQuickItem* view) const
{
    return mayChoose(role, loaded, page, view && view->window());
}

bool ToolFileChooser::mayChoose(ToolWebBridge::Role role, const QUrl& loaded, const QUrl& page, bool inWindow)
{
    return role == ToolWebBridge::Role::Workbench && inWindow && page.host() == u"127.0.0.1" && loaded.port() != -1
           && loaded.port() == page.port();
}

QString ToolFileChooser::nameFilter()
{
    return tr("Reference files") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.txt *.json *.csv *.pdf *.md)");
}

void ToolFileChooser::choose(QQuickItem* view, bool multiple, const QJSValue& done)
{
    auto answer = std::make_shared<QJSValue>(done);
    auto* dialog = new QFileDialog(nullptr, tr("Add reference files"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter());
    dialog->setLabelText(QFileDialog::Accept, tr("Add reference files"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle(); handle && view && view->window())
        handle->setTransientParent(view->window());
    // Once, whichever way the dialog ends.
    auto answered = std::make_shared<bool>(false);
    QPointer<QJSEngine> engine = qjsEngine(this);
    connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, answered, engine](int result) {
        if (*answered || !engine)
            return;
        *answered = true;
        QJSValue files;
        if (result == QDialog::Accepted) {
            const QStringList chosen = dialog->selectedFiles();
            files = engine->newArray(uint(chosen.size()));
            for (int i = 0; i < chosen.size(); ++i)
                files.setProperty(quint32(i), chosen[i]);
        }
        if (answer->isCallable())
            answer->call({files});
    });
    dialog->open();
}

bool anyToolWebViewSeen()
{
    for (const ToolWebBridge* bridge : ToolWebBridge::all())
        if (const QQuickItem* item = bridge->pressArea(); item && ToolWebActivity::isSeen(item))
            return true;
    return false;
}

// MARK: - The keyboard

bool giveToolScreenKeyboard(QQuickItem* view)
{
    QQuickWindow* window = view ? view->window() : nullptr;
    if (!window)
        return false;
    if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        // Given back once the window has had the keyboard and lets it go again.
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = QObject::connect(window, &QWindow::activeChanged, window, [window, link] {
            if (window->isActive())
                return;
            QObject::disconnect(*link);
            window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        });
    }
    window->requestActivate();
    // Keys reach the page through the view's own input item (the child that takes the pointer and
    // that a press would focus), not through the view.
    QQuickItem* input = view;
    for (QQuickItem* child : view->childItems())
        if (child->acceptedMouseButtons() != Qt::NoButton && child->acceptHoverEvents())
            input = child;
    input->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

#include "moc_ToolLabWeb.cpp"
