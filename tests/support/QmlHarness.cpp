/*
 * Loads QML from a module or from text, shows it in a real window and lets a test find, click and
 * grab what is there. Both loaders end in finish(), which creates the root object, gives a bare
 * item a window and waits until that window is exposed. Lookups, clicks and grabs work on that
 * root and window, so a load has to succeed first.
 */
#include "QmlHarness.h"

#include "ui/QmlEngineSetup.h"

#include <QQmlComponent>
#include <QTest>

QmlHarness::QmlHarness() : m_engine(std::make_unique<QQmlEngine>())
{
    prepareEngine(*m_engine);
}

QmlHarness::~QmlHarness()
{
    // The window is only the root's visual parent and does not own it, so the root is deleted
    // separately, while its window still exists.
    m_root.reset();
    m_ownWindow.reset();
}

QString moduleFilePath(const QString& file)
{
    // "qrc:/qt/qml/…" as a resource path ":/qt/qml/…"; a file no module has keeps the shell's folder.
    const QUrl url = moduleFileUrl(file);
    // Dropping three characters turns "qrc:/qt/qml/…" into ":/qt/qml/…"; loadModuleFile() puts
    // "qrc" back.
    return url.isEmpty() ? QStringLiteral(":/qt/qml/TarvelPet/") + file : url.toString().mid(3);
}

bool QmlHarness::loadModuleFile(const QString& file)
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc") + moduleFilePath(file)));
    return finish(component);
}

bool QmlHarness::loadText(const QByteArray& qml)
{
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
    return finish(component);
}

bool QmlHarness::finish(QQmlComponent& component)
{
    m_root.reset(component.create());
    if (!m_root) {
        m_errors = component.errorString();
        return false;
    }
    if (auto* item = qobject_cast<QQuickItem*>(m_root.get())) {
        // A bare item: give it a window of its own.
        m_ownWindow = std::make_unique<QQuickWindow>();
        item->setParentItem(m_ownWindow->contentItem());
        // An item without a size still gets a 1 × 1 window.
        m_ownWindow->resize(qMax(1, int(item->width())), qMax(1, int(item->height())));
    }
    if (auto* w = window()) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w, 60000)) {
            m_errors = QStringLiteral("window was never exposed");
            return false;
        }
    }
    return true;
}

QQuickWindow* QmlHarness::window() const
{
    if (m_ownWindow)
        return m_ownWindow.get();
    return qobject_cast<QQuickWindow*>(m_root.get());
}

QObject* QmlHarness::find(const QString& objectName) const
{
    if (!m_root)
        return nullptr;
    if (m_root->objectName() == objectName)
        return m_root.get();
    if (auto* found = m_root->findChild<QObject*>(objectName))
        return found;
    // Reaches objects parented to the window's content item instead of the root.
    if (auto* w = window())
        return w->contentItem()->findChild<QObject*>(objectName);
    return nullptr;
}

QQuickItem* QmlHarness::item(const QString& objectName) const
{
    return qobject_cast<QQuickItem*>(find(objectName));
}

bool QmlHarness::click(const QString& objectName)
{
    QQuickItem* target = item(objectName);
    if (!target || !target->isVisible() || !window())
        return false;
    // An item of 100 × 40 at scene position (10, 20) is clicked at (60, 40); whatever lies on top
    // there gets the click.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QImage QmlHarness::grab(const QString& pngPath)
{
    // Without a window the result is a null image.
    QImage image = window() ? window()->grabWindow() : QImage();
    if (!pngPath.isEmpty())
        image.save(pngPath, "PNG");
    return image;
}
