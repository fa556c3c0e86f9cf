#include "WindowScenes.h"

#include "ui/QmlEngineSetup.h"

#include "platform/WorkingSet.h"
#include "shell/WindowFrame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmapCache>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

Q_LOGGING_CATEGORY(lcScenes, "com.mivato.tarvel.shell")

WindowScenes::WindowScenes(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
    // Quitting with a window open keeps its frame as closing it would.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (const QString& id : m_remembered.keys())
                saveFrame(id);
            // While every store the pages use is still there.
            endOwnEngines();
        });
}

WindowScenes::~WindowScenes()
{
    endOwnEngines();
}

void WindowScenes::endOwnEngines()
{
    for (auto it = m_engines.begin(); it != m_engines.end(); it = m_engines.erase(it)) {
        delete m_windows.take(it.key()).data();
        delete it.value().data();
    }
}

void WindowScenes::ownEngine(const QString& id, std::function<void(QQmlEngine&)> prepare)
{
    m_ownEngines.insert(id, std::move(prepare));
}

QQmlEngine* WindowScenes::engineFor(const QString& id)
{
    const auto own = m_ownEngines.constFind(id);
    if (own == m_ownEngines.cend())
        return &m_engine;
    QQmlEngine* engine = makeEngine();
    if (*own)
        (*own)(*engine);
    m_engines.insert(id, engine);
    return engine;
}

void WindowScenes::registerScene(const QString& id, const QUrl& qml)
{
    m_scenes.insert(id, qml);
}

void WindowScenes::rememberFrame(const QString& id, Settings& settings)
{
    m_remembered.insert(id, &settings);
}

void WindowScenes::saveFrame(const QString& id)
{
    QQuickWindow* window = m_windows.value(id);
    Settings* settings = m_remembered.value(id);
    if (window && settings)
        WindowFrame::save(*window, *settings, QStringLiteral("window.") + id);
}

bool WindowScenes::restoreFrame(const QString& id, QQuickWindow& window)
{
    Settings* settings = m_remembered.value(id);
    if (!settings)
        return false;
    const bool restored = WindowFrame::restore(window, *settings, QStringLiteral("window.") + id);
    WindowFrame::track(window);
    return restored;
}

void WindowScenes::centre(const QString& id, QQuickWindow& window)
{
    if (m_remembered.contains(id) || isMain(&window))
        return;
    for (const QPointer<QQuickWindow>& other : std::as_const(m_windows)) {
        if (other && isMain(other) && other->isVisible()) {
            WindowFrame::centreOn(window, *other);
            return;
        }
    }
}

bool WindowScenes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        // Its frame while it is still on screen (closing takes the platform window away).
        if (auto* closing = qobject_cast<QQuickWindow*>(watched))
            saveFrame(m_windows.key(closing));
        // The window's own handler may still refuse; look once it has decided.
        QPointer<QQuickWindow> window = qobject_cast<QQuickWindow*>(watched);
        QTimer::singleShot(0, this, [this, window] {
            if (!window || window->isVisible())
                return;
            const QString id = m_windows.key(window);
            if (id.isEmpty())
                return;
            emit closing(id);
            m_windows.remove(id);
            // Once it is gone, what it alone used goes back too: its own engine, if it had one,
            // then the free memory.
            QPointer<QQmlEngine> own = m_engines.take(id);
            connect(window, &QObject::destroyed, this, [this, own] {
                if (!own) {
                    QTimer::singleShot(0, this, &WindowScenes::giveBackMemory);
                    return;
                }
                connect(own, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &WindowScenes::giveBackMemory); });
                own->deleteLater();
            });
            window->deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WindowScenes::giveBackMemory()
{
    // The engine's garbage and the compiled components no window uses any more, then the heap's
    // free pages: the allocator keeps them otherwise, and a closed window would cost its memory
    // all day; and the pages of code and data only the window touched.
    m_engine.collectGarbage();
    m_engine.trimComponentCache();
    QPixmapCache::clear();
    // The pictures Qt Quick keeps for a while after the last item showing them went (the closed
    // window's icons and photos). Any window's release empties that shared cache of what no
    // item shows; the live windows keep theirs.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            quick->releaseResources();
            break;
        }
    }
    WorkingSet::trimInBackground();
}

bool WindowScenes::isMain(const QObject* window)
{
    return window && window->isWindowType() && window->objectName().contains(QLatin1String("main"));
}

QQuickWindow* WindowScenes::window(const QString& id) const
{
    return m_windows.value(id);
}

QQuickWindow* WindowScenes::make(const QString& id)
{
    if (!m_scenes.contains(id))
        return nullptr;
    QQmlEngine* engine = engineFor(id);
    QQmlComponent component(engine, m_scenes.value(id));
    // A remembered frame goes on between the window's making and its completion, which shows
    // it: no jump on screen. Centring needs the size its content gives it once complete.
    QObject* made = component.beginCreate(engine->rootContext());
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (window && restoreFrame(id, *window)) {
        // The kept size goes in as the window's first values: in place of whatever its QML sizes it
        // by (a first size for the screen), which would otherwise be worked out as it completes,
        // and again whenever the screen's work area changes.
        component.setInitialProperties(window, {{QStringLiteral("width"), window->width()},
                                                {QStringLiteral("height"), window->height()}});
    }
    if (made)
        component.completeCreate();
    if (window) {
        centre(id, *window);
        const Settings* settings = m_remembered.value(id);
        if (settings && WindowFrame::savedMaximized(*settings, QStringLiteral("window.") + id)
            && !(window->windowStates() & Qt::WindowMaximized))
            window->showMaximized();
    }
    if (!window) {
        qCWarning(lcScenes) << "cannot make the window" << id << component.errorString();
        delete made;
        if (QQmlEngine* own = m_engines.take(id))
            own->deleteLater();
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.insert(id, window);
    // Closed means gone: the next open makes it anew.
    window->installEventFilter(this);
    if (isMain(window)) {
        connect(window, &QWindow::activeChanged, this, [this, window] {
            if (window->isActive())
                emit mainWindowActivated();
        });
    }
    emit opened(id, window);
    return window;
}

QQuickWindow* WindowScenes::open(const QString& id)
{
    QQuickWindow* window = m_windows.value(id);
    if (!window)
        window = make(id);
    if (!window)
        return nullptr;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    // show() would also take a maximized window back to its normal size.
    if (!window->isVisible())
        window->setVisible(true);
    window->raise();
    window->requestActivate();
    return window;
}


void WindowScenes::remake(const QString& id)
{
    QPointer<QQuickWindow> old = m_windows.value(id);
    if (!old)
        return;
    const bool shown = old->isVisible();
    const Qt::WindowStates states = old->windowStates();
    const bool active = old->isActive();
    // The new window stands where the old one stood; the old one goes first, so that only one
    // window of the id is ever on screen (and in the accessibility tree).
    saveFrame(id);
    old->removeEventFilter(this);
    m_windows.remove(id);
    QPointer<QQmlEngine> own = m_engines.take(id);
    old->setVisible(false);
    connect(old, &QObject::destroyed, this, [this, own] {
        if (own)
            own->deleteLater();
        QTimer::singleShot(0, this, &WindowScenes::giveBackMemory);
    });
    old->deleteLater();
    if (!shown)
        return;
    QQuickWindow* window = make(id);
    if (!window)
        return;
    if (states & Qt::WindowMinimized)
        window->setWindowStates(states);
    if (!window->isVisible())
        window->setVisible(true);
    if (!active)
        return;
    // The keys stay with the window: asked once it is mapped, and again after its first frame if
    // the window manager gave them elsewhere meanwhile (the old window's going moves the focus on
    // to whatever it finds), or if Qt still counts the hidden old window as the one with the keys.
    // Escape reaches its sheets either way (EscapeKeys).
    window->requestActivate();
    QPointer<QQuickWindow> made = window;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(window, &QQuickWindow::frameSwapped, this, [made, once] {
        QObject::disconnect(*once);
        const QWindow* focused = QGuiApplication::focusWindow();
        if (made && made->isVisible() && !made->isActive() && (!focused || !focused->isVisible()))
            made->requestActivate();
    }, Qt::QueuedConnection);
}

#include "moc_WindowScenes.cpp"
