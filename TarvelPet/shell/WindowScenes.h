#pragma once

// The app's windows by id: "main", "about" and "widget", each made from its QML file on demand,
// one at a time (opening an existing one brings it forward) and destroyed when closed, so a
// closed window costs no memory while the ledge runs all day: once it is gone, the engine's
// garbage and unused components are dropped and the heap's free pages returned.
//
// A window counts as the main window when its objectName contains "main" (case-sensitive).
//
// A large window can be made in a QML engine of its own (ownEngine), made with it and destroyed
// after it: what the engine loaded and cached for that window alone (its compiled types, the
// JavaScript heap, the bindings' bookkeeping) goes with it, which the app's shared engine would
// keep all day. The next open makes a new engine, a few hundredths of a second more.
//
// Placement: a window whose frame is remembered (the main window) opens where and as large as it
// was left, whatever size its QML gives it, and saves its frame when it closes and when the app
// quits (WindowFrame); with no frame kept yet, it opens at its QML's size. Any other window opens
// over the middle of the main window while that is open.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;
class Settings;

class WindowScenes : public QObject {
    Q_OBJECT
public:
    explicit WindowScenes(QQmlEngine& engine, QObject* parent = nullptr);
    ~WindowScenes() override;

    // The QML file of a window id (its root is a Window).
    void registerScene(const QString& id, const QUrl& qml);
    // The window of `id` keeps its size, place and maximized state in `settings` across starts.
    void rememberFrame(const QString& id, Settings& settings);
    bool hasScene(const QString& id) const { return m_scenes.contains(id); }
    // The window of `id` is made in an engine of its own (makeEngine: prepared as the shared engine
    // was), set up further by `prepare` when there is one, and that engine ends after the window.
    void ownEngine(const QString& id, std::function<void(QQmlEngine&)> prepare);

    // Makes the window (or finds it), shows it and brings it forward. Null when the id has no
    // scene or its QML fails.
    QQuickWindow* open(const QString& id);
    // The open window of an id, or null.
    QQuickWindow* window(const QString& id) const;
    // Makes the open window of `id` anew, in the same frame and state, and destroys the old one
    // with everything made in it (its pages, sheets and what was typed there); nothing when it
    // is not open. The new window takes the keys when the old one had them. Not from inside the window's own event handling: call it on a later turn.
    void remake(const QString& id);

    static bool isMain(const QObject* window);

signals:
    void opened(const QString& id, QQuickWindow* window);
    // A window is about to be destroyed after the user closed it.
    void closing(const QString& id);
    // The main window became the active window.
    void mainWindowActivated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQmlEngine& m_engine;
    QHash<QString, QUrl> m_scenes;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    QHash<QString, Settings*> m_remembered;
    QHash<QString, std::function<void(QQmlEngine&)>> m_ownEngines;
    // The engines of the open windows made in their own, by window id.
    QHash<QString, QPointer<QQmlEngine>> m_engines;

    // Makes the window of `id` (hidden unless its remembered frame is maximized) and keeps it.
    QQuickWindow* make(const QString& id);
    // Puts the remembered frame on the window, not yet complete; false when none was kept.
    bool restoreFrame(const QString& id, QQuickWindow& window);
    void centre(const QString& id, QQuickWindow& window);
    void saveFrame(const QString& id);
    // The engine a window of `id` is made in: the shared one, or a new one of its own.
    QQmlEngine* engineFor(const QString& id);
    // Destroys the open windows that have engines of their own, then those engines.
    void endOwnEngines();
    // After a window is destroyed: gives its memory back to the system.
    void giveBackMemory();
};
