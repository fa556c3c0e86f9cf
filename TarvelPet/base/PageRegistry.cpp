/*
 * Keeps the map from page names to QML file addresses, giving C++ and QML the same object; it
 * signals only when an entry really changes.
 */
#include "PageRegistry.h"

#include <QQmlEngine>

PageRegistry& PageRegistry::shared()
{
    // Created on the first call and never deleted, so the pointer stays valid through engine
    // teardown.
    static PageRegistry* registry = new PageRegistry(nullptr);
    return *registry;
}

PageRegistry* PageRegistry::create(QQmlEngine*, QJSEngine*)
{
    PageRegistry* registry = &shared();
    // Without this the engine would own the singleton and delete it along with itself.
    QQmlEngine::setObjectOwnership(registry, QQmlEngine::CppOwnership);
    return registry;
}

void PageRegistry::registerPage(const QString& name, const QUrl& url)
{
    const bool had = m_pages.contains(name);
    if (url.isEmpty()) {
        if (!had)
            return;
        m_pages.remove(name);
    } else {
        if (had && m_pages.value(name).toString() == url.toString())
            return;
        m_pages.insert(name, url.toString());
    }
    emit pagesChanged();
}

QUrl PageRegistry::pageFor(const QString& name) const
{
    return QUrl(m_pages.value(name).toString());
}

#include "moc_PageRegistry.cpp"
