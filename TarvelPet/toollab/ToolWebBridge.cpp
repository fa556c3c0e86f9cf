/*
 * Links a tool's web page with the app, in both directions. The page's posts go through the web
 * channel to the endpoint and on to receive(), which has them judged by decideToolMessage() and
 * hands accepted ones to one handler shared by all bridges. The other way, the bridge asks for
 * loads by signal, held back until start(), and runs scripts in the view for appearance and
 * corners. It also watches the window for presses on its area, so that a caller can ask once
 * whether the user has just pressed there.
 */
#include "toollab/ToolWebBridge.h"

#include "toollab/ToolWebEngine.h"

#include "ui/DS.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>
#include <chrono>
#include <algorithm>
#include <QtWebChannel/QQmlWebChannel>

ToolPageEndpoint::ToolPageEndpoint(ToolWebBridge& bridge) : QObject(&bridge), m_bridge(bridge) {}

void ToolPageEndpoint::post(const QJsonValue& body)
{
    m_bridge.receive(body);
}

// Returned by reference so that the app can assign it. While it is empty, accepted messages are
// still counted and signalled, but nothing acts on them.
ToolWebBridge::Handler& ToolWebBridge::handler()
{
    static Handler handler;
    return handler;
}

namespace {
std::vector<ToolWebBridge*>& toolWebBridges()
{
    static std::vector<ToolWebBridge*> bridges;
    return bridges;
}
} // namespace

const std::vector<ToolWebBridge*>& ToolWebBridge::all()
{
    return toolWebBridges();
}

ToolWebBridge::~ToolWebBridge()
{
    auto& bridges = toolWebBridges();
    // Keeps all() from handing out a bridge that no longer exists; the constructor adds the
    // matching entry.
    bridges.erase(std::remove(bridges.begin(), bridges.end(), this), bridges.end());
}

ToolWebBridge::ToolWebBridge(QObject* parent)
    : QObject(parent), m_channel(new QQmlWebChannel(this)), m_endpoint(new ToolPageEndpoint(*this))
{
    toolWebBridges().push_back(this);
    // Must be the name the script in pageScript() reads from the channel's objects.
    m_channel->registerObject(QStringLiteral("toolLab"), m_endpoint);
    m_engineReady = startToolWebEngine();
}

QObject* ToolWebBridge::channelObject() const
{
    return m_channel;
}

void ToolWebBridge::setRole(Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    emit roleChanged();
}

// Before start() the address is only remembered: setting a, then b, then starting asks for one
// load, of b. Setting the same address again does not reload.
void ToolWebBridge::setUrl(const QUrl& url)
{
    if (url == m_loaded)
        return;
    m_loaded = url;
    emit loadedChanged();
    if (m_started)
        emit loadRequested(m_loaded);
}

void ToolWebBridge::setView(QObject* view)
{
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
}

void ToolWebBridge::start()
{
    if (m_started)
        return;
    // Set even when there is no address yet, so that the first setUrl() afterwards loads at once.
    m_started = true;
    if (!m_loaded.isEmpty())
        emit loadRequested(m_loaded);
}

QString ToolWebBridge::pageScript()
{
    // Built once and kept. Qt's channel library comes first because the code after it uses
    // QWebChannel. The page gets the same webkit.messageHandlers object that WebKit offers, and
    // the check at the top makes a second run in one document harmless. Until the transport
    // exists, connect() tries again every 10 milliseconds.
    static const QString script = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        // Posts made before the channel is up wait for it, in their order.
        text += QStringLiteral(R"JS(
;(function () {
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.toolLab)
        return;
    var waiting = [], endpoint = null;
    function connect() {
        if (typeof qt === "undefined" || !qt.webChannelTransport) {
            setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            endpoint = channel.objects.toolLab;
            waiting.splice(0).forEach(function (body) { endpoint.post(body); });
        });
    }
    connect();
    var handler = Object.freeze({
        postMessage: function (body) {
            if (endpoint)
                endpoint.post(body);
            else
                waiting.push(body);
        }
    });
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = window.webkit.messageHandlers || {};
    Object.defineProperty(window.webkit.messageHandlers, "toolLab", { value: handler });
})();
)JS");
        return text;
    }();
    return script;
}

QString ToolWebBridge::sandboxNote()
{
    return toolWebSandboxNote();
}

void ToolWebBridge::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
    // Brings a page that is already loaded up to date; without a view this does nothing.
    runScript(appearanceScript(m_dark));
}

QString ToolWebBridge::designTokens(bool dark)
{
    QJsonObject tokens;
    for (const ds::ColorPair& pair : ds::palette) {
        const ds::Rgba c = dark ? pair.dark : pair.light;
        // CSS wants alpha from 0 to 1, so a stored 128 becomes 128 / 255, written as 0.502.
        tokens.insert(QStringLiteral("--ds-") + QLatin1String(pair.name),
                      QStringLiteral("rgba(%1, %2, %3, %4)").arg(int(c.r)).arg(int(c.g)).arg(int(c.b)).arg(double(c.a) / 255.0, 0, 'f', 3));
    }
    QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The name goes between quotes in a CSS value; these characters could end the string or the
    // declaration early.
    family.remove(QLatin1Char('"')).remove(QLatin1Char('\\')).remove(QLatin1Char(';'));
    // A family called Inter gives "Inter", system-ui, sans-serif; an empty name leaves just the
    // two generic ones.
    tokens.insert(QStringLiteral("--ds-font"),
                  (family.isEmpty() ? QString() : u'"' + family + QStringLiteral("\", ")) + QStringLiteral("system-ui, sans-serif"));
    // Compact JSON is also a JavaScript object literal, so appearanceScript() can paste it in as
    // an argument.
    return QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact));
}

// If both schemes are sent before the root element exists, two observers wait for it. Each
// compares its own scheme with window.toolAppearance, so the older one leaves the root unmarked.
QString ToolWebBridge::appearanceScript(bool dark)
{
    // Run as the document is made (its root element comes later) and in a loaded page alike. The
    // app's colours and font for the appearance go with it, as CSS variables the service's own
    // pages are styled with.
    static const QString script = QStringLiteral(R"JS(;(function (scheme, tokens) {
    window.toolAppearance = scheme;
    function mark(root) {
        root.dataset.appearance = scheme;
        root.style.colorScheme = scheme;
        for (var name in tokens)
            root.style.setProperty(name, tokens[name]);
    }
    if (document.documentElement) {
        mark(document.documentElement);
    } else {
        var watch = new MutationObserver(function () {
            if (!document.documentElement)
                return;
            watch.disconnect();
            if (window.toolAppearance === scheme)
                mark(document.documentElement);
        });
        watch.observe(document, { childList: true });
    }
    if (typeof window.toolAppearanceChanged === "function")
        window.toolAppearanceChanged(scheme);
})("%1", %2);)JS");
    // Both values go in with one call, which fills the places in a single pass; a percent sign
    // inside the tokens is not taken for another place.
    return script.arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), designTokens(dark));
}

void ToolWebBridge::setCornerRadius(double radius)
{
    // Done before the comparison, so a negative radius counts as 0 and changes nothing when the
    // corners are square already.
    radius = std::max(0.0, radius);
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
    // A page cut before is made whole again when the corners go square.
    runScript(m_cornerRadius > 0 ? cornerScript(m_cornerRadius)
                                 : QStringLiteral("document.documentElement && (document.documentElement.style.clipPath = \"\");"));
}

// Gives an empty string for square corners, which cannot undo an earlier clip; that is why
// setCornerRadius() sends its own statement to clear it.
QString ToolWebBridge::cornerScript(double radius)
{
    // As the appearance script: at the document's making and in a loaded page alike. The clip
    // holds the root element's painting and every frame in it. Square corners need no script.
    if (radius <= 0)
        return {};
    static const QString script = QStringLiteral(R"JS(;(function (clip) {
    function cut(root) {
        root.style.clipPath = clip;
    }
    if (document.documentElement) {
        cut(document.documentElement);
    } else {
        var watch = new MutationObserver(function () {
            if (!document.documentElement)
                return;
            watch.disconnect();
            cut(document.documentElement);
        });
        watch.observe(document, { childList: true });
    }
})("%1");)JS");
    // A radius of 12 gives inset(0 round 12px): the zero inset keeps the full box and just the
    // corners are cut.
    return script.arg(QStringLiteral("inset(0 round %1px)").arg(radius));
}

bool ToolWebBridge::allowsNavigation(const QUrl& url, bool mainFrame) const
{
    return allowsNavigation(m_loaded, url, mainFrame);
}

bool ToolWebBridge::allowsNavigation(const QUrl& loaded, const QUrl& url, bool mainFrame)
{
    // Frames inside the page may load from elsewhere; the rules below bind the page itself.
    if (!mainFrame)
        return true;
    // The host is compared as text, so "localhost" is refused although it usually means the same
    // machine.
    if (!url.isValid() || url.host() != u"127.0.0.1")
        return false;
    return url.port() == loaded.port();
}

void ToolWebBridge::runScript(const QString& script)
{
    // A script given while there is no view is dropped, not kept for later.
    if (m_view)
        QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script));
}

void ToolWebBridge::receive(const QJsonValue& body)
{
    // Qt hands the channel only the main frame's messages; the page's origin is the address it
    // committed.
    const QUrl page = m_view ? m_view->property("url").toUrl() : QUrl();
    // The cast goes by number, so Role and ToolViewRole must keep their values in step. Without a
    // view the page address passed on is empty.
    const std::optional<ToolMessage> message
        = decideToolMessage(static_cast<ToolViewRole>(m_role), m_loaded, ToolMessageSource{true, page}, body);
    if (!message)
        return;
    // Counted and signalled before the handler runs; a refused message has returned by now and
    // leaves no trace.
    ++m_accepted;
    emit messageAccepted();
    if (const Handler& handle = handler())
        handle(*message, *this);
}

// MARK: - Presses

QQuickItem* ToolWebBridge::pressArea() const
{
    return m_pressArea;
}

void ToolWebBridge::setPressArea(QQuickItem* area)
{
    if (area == m_pressArea)
        return;
    disconnect(m_pressAreaLink);
    m_pressArea = area;
    // An area may not be in a window yet, or may move to another one; the signal brings
    // watchPressWindow() back each time. The old area's link is cut above, so it can no longer
    // switch the watched window.
    if (area)
        m_pressAreaLink = connect(area, &QQuickItem::windowChanged, this, &ToolWebBridge::watchPressWindow);
    watchPressWindow();
    emit pressAreaChanged();
}

void ToolWebBridge::watchPressWindow()
{
    QQuickWindow* window = m_pressArea ? m_pressArea->window() : nullptr;
    if (window == m_pressWindow)
        return;
    // The filter moves with the area, so presses in the former window are no longer seen.
    if (m_pressWindow)
        m_pressWindow->removeEventFilter(this);
    m_pressWindow = window;
    // A press noted in the former window must not count for the new one.
    m_pressedAt.reset();
    if (window)
        window->installEventFilter(this);
}

// Returns false on every path: the filter only looks on, and the press still reaches the page.
bool ToolWebBridge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pressWindow || !m_pressArea)
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::TouchBegin)
        return false;
    // Mouse presses and touch begins are both pointer events, so the check of the type above is
    // what makes this cast valid. Of several touch points, the first decides.
    const auto* pointer = static_cast<const QPointerEvent*>(event);
    if (pointer->points().isEmpty())
        return false;
    // Seen before Qt Quick delivers it: only a press the area itself would take counts (for a
    // placed tool, one inside its screen).
    const QPointF local = m_pressArea->mapFromScene(pointer->points().first().scenePosition());
    if (m_pressArea->isVisible() && m_pressArea->contains(local))
        notePress();
    return false;
}

// The steady clock never runs backwards, so a change of the system time cannot make an old press
// look recent.
qint64 ToolWebBridge::steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ToolWebBridge::notePress(qint64 at)
{
    // Just the latest press is kept; a newer one replaces it.
    m_pressedAt = at;
}

void ToolWebBridge::notePress()
{
    notePress(steadyNow());
}

// Asking uses the press up, whatever the answer. For a press at 1000 asked about at 1800, the age
// is 800: a limit of 1000 gives true, a limit of 500 gives false, and a second question gives
// false either way.
bool ToolWebBridge::takeRecentPress(qint64 withinMilliseconds)
{
    if (!m_pressedAt)
        return false;
    const qint64 age = steadyNow() - *m_pressedAt;
    m_pressedAt.reset();
    // A time passed to notePress() may lie in the future; the negative age is then refused.
    return age >= 0 && age <= withinMilliseconds;
}

#include "moc_ToolWebBridge.cpp"
