#pragma once

// The pages the main window can show, by raw page name ("market", "studio", …): each area that
// builds a page registers its QML file here at start, before the main window opens. The window
// loads the registered file for the page it shows and an empty state with the page's title for a
// page nobody has registered yet. Registered by C++ (each area's start-up), read by QML
// (MainWindow.qml). Main thread.

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class PageRegistry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Page name → URL of its QML file (as text); a page that is missing has none.
    Q_PROPERTY(QVariantMap pages READ pages NOTIFY pagesChanged)
public:
    // No default constructor: QML must take the shared registry through create().
    explicit PageRegistry(QObject* parent) : QObject(parent) {}
    static PageRegistry& shared();
    static PageRegistry* create(QQmlEngine*, QJSEngine*);

    // Called by C++: `name`'s page is the QML file at `url`; an empty URL takes the page back out.
    void registerPage(const QString& name, const QUrl& url);
    // The registered file of a page; an empty URL when none is.
    Q_INVOKABLE QUrl pageFor(const QString& name) const;
    QVariantMap pages() const { return m_pages; }

signals:
    void pagesChanged();

private:
    QVariantMap m_pages;
};
