#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <memory>

// The resource path of one of the app's QML files by its file name (e.g. "MainWindow.qml"), in
// whichever area's module holds it: ":/qt/qml/TarvelPet/<Area>/<file>".
QString moduleFilePath(const QString& file);

// Loads a QML component of the app's modules (or any QML text) for a test, shows it in a
// window (offscreen unless the test runs under a display), finds items by objectName, clicks
// them and grabs the window.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return *m_engine; }

    // Loads one of the app's QML files by its name (moduleFilePath). Returns false and keeps the
    // errors when the component fails.
    bool loadModuleFile(const QString& file);
    bool loadText(const QByteArray& qml);

    QString errors() const { return m_errors; }
    QObject* root() const { return m_root.get(); }
    QQuickWindow* window() const;

    QObject* find(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const;

    // Presses and releases the left button at the centre of the item; false when it is not visible.
    bool click(const QString& objectName);

    // Renders the window into an image (and saves it as PNG when a path is given).
    QImage grab(const QString& pngPath = {});

private:
    bool finish(class QQmlComponent& component);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    std::unique_ptr<QQuickWindow> m_ownWindow;
    QString m_errors;
};
