#include "WindowScenes.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

Q_LOGGING_CATEGORY(lcScenes, "com.mivato.tarvel.shell")

WindowScenes::WindowScenes(QQmlEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
}

void WindowScenes::registerScene(const QString& id, const QUrl& qml)
{
    m_scenes.insert(id, qml);
}

bool WindowScenes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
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
            window->deleteLater();
        });
    }
    return QObject::eventFilter(watched, event);
}

bool WindowScenes::isMain(const QObject* window)
{
    return window && window->isWindowType() && window->objectName().contains(QLatin1String("main"));
}

QQuickWindow* WindowScenes::window(const QString& id) const
{
    return m_windows.value(id);
}

QQuickWindow* WindowScenes::open(const QString& id)
{
    QQuickWindow* window = m_windows.value(id);
    if (!window) {
        if (!m_scenes.contains(id))
            return nullptr;
        QQmlComponent component(&m_engine, m_scenes.value(id));
        QObject* made = component.create();
        window = qobject_cast<QQuickWindow*>(made);
        if (!window) {
            qCWarning(lcScenes) << "cannot make the window" << id << component.errorString();
            delete made;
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
    }
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}
