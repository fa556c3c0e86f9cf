#include "toollab/ToolWebBridge.h"

#include "toollab/ToolWebEngine.h"

#include <QFile>
#include <algorithm>
#include <QtWebChannel/QQmlWebChannel>

ToolPageEndpoint::ToolPageEndpoint(ToolWebBridge& bridge) : QObject(&bridge), m_bridge(bridge) {}

void ToolPageEndpoint::post(const QJsonValue& body)
{
    m_bridge.receive(body);
}

ToolWebBridge::Handler& ToolWebBridge::handler()
{
    static Handler handler;
    return handler;
}

ToolWebBridge::ToolWebBridge(QObject* parent)
    : QObject(parent), m_channel(new QQmlWebChannel(this)), m_endpoint(new ToolPageEndpoint(*this))
{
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
    m_started = true;
    if (!m_loaded.isEmpty())
        emit loadRequested(m_loaded);
}

QString ToolWebBridge::pageScript()
{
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

void ToolWebBridge::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
    runScript(appearanceScript(m_dark));
}

QString ToolWebBridge::appearanceScript(bool dark)
{
    // Run as the document is made (its root element comes later) and in a loaded page alike.
    static const QString script = QStringLiteral(R"JS(;(function (scheme) {
    window.toolAppearance = scheme;
    function mark(root) {
        root.dataset.appearance = scheme;
        root.style.colorScheme = scheme;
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
})("%1");)JS");
    return script.arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

void ToolWebBridge::setCornerRadius(double radius)
{
    radius = std::max(0.0, radius);
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
    // A page cut before is made whole again when the corners go square.
    runScript(m_cornerRadius > 0 ? cornerScript(m_cornerRadius)
                                 : QStringLiteral("document.documentElement && (document.documentElement.style.clipPath = \"\");"));
}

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
    return script.arg(QStringLiteral("inset(0 round %1px)").arg(radius));
}

bool ToolWebBridge::allowsNavigation(const QUrl& url, bool mainFrame) const
{
    return allowsNavigation(m_loaded, url, mainFrame);
}

bool ToolWebBridge::allowsNavigation(const QUrl& loaded, const QUrl& url, bool mainFrame)
{
    if (!mainFrame)
        return true;
    if (!url.isValid() || url.host() != u"127.0.0.1")
        return false;
    return url.port() == loaded.port();
}

void ToolWebBridge::runScript(const QString& script)
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script));
}

void ToolWebBridge::receive(const QJsonValue& body)
{
    // Qt hands the channel only the main frame's messages; the page's origin is the address it
    // committed.
    const QUrl page = m_view ? m_view->property("url").toUrl() : QUrl();
    const std::optional<ToolMessage> message
        = decideToolMessage(static_cast<ToolViewRole>(m_role), m_loaded, ToolMessageSource{true, page}, body);
    if (!message)
        return;
    ++m_accepted;
    emit messageAccepted();
    if (const Handler& handle = handler())
        handle(*message, *this);
}
