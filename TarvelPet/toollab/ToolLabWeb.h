#pragma once

// The behaviour of a tool web view (ToolWebView.qml) beside its bridge:
// - `ToolScreenMask`: a placed tool's page takes the pointer only inside its screen rectangle,
//   normalised to the view (0 to 1, origin top-left), left and top edges inside, right and
//   bottom edges outside; elsewhere the pointer falls through to the ledge below. The point is
//   taken in the view's own coordinates; a page drawn mirrored has its screen mirrored too.
//   An empty screen takes no point.
// - `ToolWebActivity`: tells the page whether it can be seen and whether the app pauses its
//   motion, through `window.toolActivityChanged?.({visible:…,paused:…})`, after each finished
//   load, when the view enters or leaves a window or is shown or hidden, when its window is
//   shown, hidden, exposed, covered, minimised or restored, and on every value of the power
//   guard (once as it is connected too). Every trigger reports, also when nothing changed.
// - `ToolWebGuard`: the set-up of every web view that can hold a tool's code (ToolWebEngineView.qml
//   is the only one): the frame guard first in every frame, WebRTC kept to public interfaces, no
//   script windows, clipboard or local files, no console lines in the app's log, and no file
//   dialog, whichever frame asks.
// - `giveToolScreenKeyboard`: a placed tool's screen asks for the keyboard.

#include "toollab/ToolWebBridge.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>
#include <optional>
#include <QtQml/qqmlregistration.h>

class PowerGuard;
class QQuickWindow;

class ToolScreenMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(QRectF screen READ screen WRITE setScreen NOTIFY changed)
    // The page is drawn mirrored: its screen is found mirrored in the item.
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY changed)

public:
    using QObject::QObject;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    const QRectF& screen() const { return m_screen; }
    void setScreen(const QRectF& screen);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);

    // A point of the item's own coordinates.
    Q_INVOKABLE bool contains(const QPointF& point) const;
    // The rule itself: `point` in a view of `size`, each side divided by at least 1.
    static bool contains(const QRectF& screen, const QSizeF& size, const QPointF& point, bool mirrored = false);

signals:
    void changed();

private:
    QPointer<QQuickItem> m_item;
    QRectF m_screen;
    bool m_mirrored = false;
};

class ToolWebActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(ToolWebBridge* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(int reports READ reports NOTIFY reported)

public:
    explicit ToolWebActivity(QObject* parent = nullptr);
    ~ToolWebActivity() override;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    ToolWebBridge* bridge() const { return m_bridge; }
    void setBridge(ToolWebBridge* bridge);
    // The guard the activities made from now on follow; none: the shared one.
    static void setDefaultGuard(PowerGuard* guard);

    // Whether the item is seen now: in a window that is shown, exposed and not minimised, and
    // visible itself with every ancestor.
    static bool isSeen(const QQuickItem* item);
    static QString script(bool visible, bool paused);

    // Sends a report now; `paused` none: the guard's current value.
    void report(std::optional<bool> paused = std::nullopt);
    int reports() const { return m_reports; }
    const QString& lastScript() const { return m_lastScript; }

signals:
    void itemChanged();
    void bridgeChanged();
    void reported();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void pageLoadingChanged();

private:
    void watchWindow(QQuickWindow* window);
    void watchView();
    PowerGuard& guard();

    QPointer<QQuickItem> m_item;
    QPointer<ToolWebBridge> m_bridge;
    QPointer<PowerGuard> m_guard;
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_view;
    QMetaObject::Connection m_guardLink;
    QMetaObject::Connection m_windowLinks[2];
    QMetaObject::Connection m_itemLinks[2];
    QMetaObject::Connection m_viewLink, m_bridgeLink;
    int m_reports = 0;
    QString m_lastScript;
};

class ToolWebGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Run first in every frame of the page (see frameGuardScript).
    Q_PROPERTY(QString frameGuardScript READ frameGuardScript CONSTANT)

public:
    using QObject::QObject;

    // Holds `view` (a WebEngineView that has loaded nothing yet) to the rules: its settings, and
    // from now on, as each is asked for, every file dialog and script dialog refused and every
    // console line dropped (the engine would otherwise log it, with the page's address, token and
    // all). Held by C++ connections, ahead of anything a page can do. False when `view` is not
    // such a view or a rule could not be set: it must then load nothing. Holding twice does no harm.
    Q_INVOKABLE bool hold(QObject* view);
    // Whether `view` is held.
    static bool holds(const QObject* view);

    // Takes WebRTC away in the window of each document it runs in, before the document's own
    // scripts run (the engine's switch stops WebRTC's UDP, not TURN over TCP); and in frames below
    // the main one, clicks on file inputs are stopped (the view refuses the dialog all the same).
    // It also reaches for the frames a document makes, but that is a best effort: a document can
    // reach a frame of its own origin before the guard does (an empty frame's load handler, a
    // frame in a shadow root, a javascript: address). What keeps a tool from its own frames is the
    // sandbox every tool frame is served in (an opaque origin: the iframe's sandbox without
    // "allow-same-origin" and a sandboxing Content-Security-Policy), which the service gives every
    // tool frame; the guard is the second line, not the barrier.
    static QString frameGuardScript();
};

// Whether any tool web view (the workbench, a placed tool's screen, a settings panel) is seen
// now (ToolWebActivity::isSeen of what holds it).
bool anyToolWebViewSeen();

// Gives a tool's web view (a WebEngineView) the keyboard: its window is activated and the view's
// input item takes the active focus. A window that never takes the keyboard otherwise (the ledge's panel) takes it for this
// once and stops taking it again as soon as it lets it go. Outside a window nothing happens;
// returns whether the view was in one.
bool giveToolScreenKeyboard(QQuickItem* view);
