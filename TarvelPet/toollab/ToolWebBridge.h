#pragma once

// The app's side of one tool web view (ToolWebView.qml, its page ToolWebPage.qml): the channel its page posts through, the
// address it may show, and the role it was made for.
//
// The page finds `window.webkit.messageHandlers.toolLab.postMessage(body)`, defined by a small
// script injected with Qt's qwebchannel.js into the main frame only (sub-frames get nothing, and
// Qt drops any channel message a sub-frame sends). Each post reaches a `ToolPageEndpoint`, the
// only object the page can see: never the lab or the shelf. The bridge checks every post with
// `decideToolMessage` against the address the app loaded and the page's committed address.
//
// The page also learns the appearance of the app's side it stands in (`dark`): before any of its
// own scripts run, and again whenever it changes, `window.toolAppearance` is "dark" or "light",
// its root element gets the same `data-appearance` and the matching CSS `color-scheme`, and a
// loaded page's `window.toolAppearanceChanged?.(…)` is called with it.
// (Qt WebEngine 6.4 cannot set a view's `prefers-color-scheme`; Chromium's switches for it
// would set one scheme for every view of the app, fixed until it restarts. The service's pages
// pass the appearance on to the tool in their sandboxed frame, whose page then answers
// `prefers-color-scheme` for it.)
//
// A view with rounded corners (`cornerRadius`, in points) has its page cut to them: the page's
// root element is clipped to a rectangle with those corners, so that an opaque tool page leaves
// the corners of what holds it showing. (Qt Quick's software renderer clips to rectangles only.)

#include "toollab/ToolMessage.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

class QQmlWebChannel;
class QQuickWindow;
class ToolWebBridge;

// The one object a tool page reaches. Everything it offers is `post`.
class ToolPageEndpoint final : public QObject {
    Q_OBJECT

public:
    explicit ToolPageEndpoint(ToolWebBridge& bridge);
    Q_INVOKABLE void post(const QJsonValue& body);

private:
    ToolWebBridge& m_bridge;
};

class ToolWebBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Role role READ role WRITE setRole NOTIFY roleChanged)
    // The address to show; setting the one already loaded does not reload the page.
    Q_PROPERTY(QUrl url READ loaded WRITE setUrl NOTIFY loadedChanged)
    // The view whose page this is (a WebEngineView): its committed address and scripts.
    Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)
    // The view's channel (a WebChannel) holding only the page's endpoint, as "toolLab".
    Q_PROPERTY(QObject* channel READ channelObject CONSTANT)
    // Qt's qwebchannel.js followed by the script that defines the page's message handler.
    Q_PROPERTY(QString pageScript READ pageScript CONSTANT)
    // What the workbench says when the web engine runs without its sandbox; empty otherwise.
    Q_PROPERTY(QString sandboxNote READ sandboxNote CONSTANT)
    // Whether Qt WebEngine may start (see ToolWebEngine.h); readied as the bridge is made.
    Q_PROPERTY(bool engineReady READ engineReady CONSTANT)
    // The appearance the page is to take, and the script that tells the page (see above).
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QString appearanceScript READ appearanceScript NOTIFY darkChanged)
    // The corners the page is cut to (0: square), and the script that cuts it.
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QString cornerScript READ cornerScript NOTIFY cornerRadiusChanged)
    // The item whose presses count as the person's presses on this page (the view as a whole,
    // which takes the pointer only where its screen is). A placed tool may take the keyboard
    // only right after such a press.
    Q_PROPERTY(QQuickItem* pressArea READ pressArea WRITE setPressArea NOTIFY pressAreaChanged)

public:
    enum class Role { Workbench, Screen, Panel };
    Q_ENUM(Role)

    // What becomes of each accepted message: the app's dispatcher, or a test's.
    using Handler = std::function<void(const ToolMessage&, ToolWebBridge&)>;
    static Handler& handler();

    explicit ToolWebBridge(QObject* parent = nullptr);
    ~ToolWebBridge() override;
    // Every bridge that exists now, oldest first.
    static const std::vector<ToolWebBridge*>& all();

    Role role() const { return m_role; }
    void setRole(Role role);
    const QUrl& loaded() const { return m_loaded; }
    void setUrl(const QUrl& url);
    QObject* view() const { return m_view; }
    void setView(QObject* view);
    QQmlWebChannel* channel() const { return m_channel; }
    QObject* channelObject() const;
    static QString pageScript();
    static QString sandboxNote();
    bool engineReady() const { return m_engineReady; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QString appearanceScript() const { return appearanceScript(m_dark); }
    static QString appearanceScript(bool dark);
    // The app's colours for the appearance and its font, as CSS variables ("--ds-text", …,
    // "--ds-font"): a JSON object.
    static QString designTokens(bool dark);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QString cornerScript() const { return cornerScript(m_cornerRadius); }
    static QString cornerScript(double radius);

    // Called by the view once its scripts are in place: loads the address set so far.
    Q_INVOKABLE void start();
    // The main-frame policy: only 127.0.0.1 at the loaded address's port (both without a port
    // counts as the same). Sub-frames and new-window requests are not limited here.
    Q_INVOKABLE bool allowsNavigation(const QUrl& url, bool mainFrame) const;
    static bool allowsNavigation(const QUrl& loaded, const QUrl& url, bool mainFrame);

    // Runs a script in the page (its result and errors are ignored); nothing without a view.
    void runScript(const QString& script);

    // A post as the page made it; the page's own address is read from the view.
    void receive(const QJsonValue& body);

    int acceptedCount() const { return m_accepted; }

    QQuickItem* pressArea() const;
    void setPressArea(QQuickItem* area);
    // A press on the press area was delivered to its window at `at` (steady clock, ms).
    void notePress(qint64 at);
    void notePress();
    // Whether a press came at most `withinMilliseconds` before now; a press is taken once.
    bool takeRecentPress(qint64 withinMilliseconds = 1500);
    static qint64 steadyNow();

signals:
    void pressAreaChanged();
    void roleChanged();
    void loadedChanged();
    void viewChanged();
    void darkChanged();
    void cornerRadiusChanged();
    // The view is to show this address now.
    void loadRequested(const QUrl& url);
    void messageAccepted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchPressWindow();

    Role m_role = Role::Workbench;
    QUrl m_loaded;
    QPointer<QObject> m_view;
    bool m_started = false;
    bool m_engineReady = false;
    bool m_dark = false;
    double m_cornerRadius = 0;
    int m_accepted = 0;
    QPointer<QQuickItem> m_pressArea;
    QPointer<QQuickWindow> m_pressWindow;
    QMetaObject::Connection m_pressAreaLink;
    std::optional<qint64> m_pressedAt;
    QQmlWebChannel* m_channel;
    ToolPageEndpoint* m_endpoint;
};
