/*
 * Shows one web page in a window kept off screen, takes a single JSON report from it and posts
 * that with a picture of the window back to the page's own server. The page's message comes
 * through the web channel to the endpoint, then to receive(), which checks it with
 * acceptedReport() before report() uploads it. The stage moves from loading to reporting to closed
 * and never back, which is what limits an inspector to one upload. The static start() and end()
 * keep the running inspectors in a map by id, and erasing an entry closes its window.
 */
#include "toollab/ToolScreenInspector.h"

#include "base/AppLanguage.h"
#include "toollab/ToolWebBridge.h"
#include "toollab/ToolWebEngine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QUrlQuery>
#include <QtWebChannel/QQmlWebChannel>

#include "ui/QmlEngineSetup.h"

#include <algorithm>

// A child of the inspector, so the reference it keeps stays valid for as long as the endpoint can
// be called.
ToolInspectionEndpoint::ToolInspectionEndpoint(ToolScreenInspector& inspector) : QObject(&inspector), m_inspector(inspector)
{
}

void ToolInspectionEndpoint::post(const QJsonValue& body)
{
    m_inspector.receive(body);
}

// On a failure this returns early with m_failure set and no window. The stage then stays at
// loading, but receive() ignores messages without a window and close() copes with the missing one.
// A size below 1 by 1 is raised to that.
ToolScreenInspector::ToolScreenInspector(QUrl page, QString id, QString token, QSize size, QQmlEngine* engine,
                                         QObject* parent)
    : QObject(parent)
    , m_page(std::move(page))
    , m_id(std::move(id))
    , m_token(std::move(token))
    , m_size(size.expandedTo(QSize(1, 1)))
    , m_channel(new QQmlWebChannel(this))
    , m_endpoint(new ToolInspectionEndpoint(*this))
    , m_network(new QNetworkAccessManager(this))
{
    // The name has to match the one pageScript() looks up in the channel's objects, or the page's
    // posts never arrive.
    m_channel->registerObject(QStringLiteral("toolLab"), m_endpoint);
    if (!startToolWebEngine()) {
        m_failure = QStringLiteral("The web engine cannot start here.");
        return;
    }
    if (!engine) {
        // Kept as a member because the window's QML needs its engine for as long as it lives.
        m_ownEngine.reset(makeEngine());
        engine = m_ownEngine.get();
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/ToolLab/ToolInspectorWindow.qml")));
    // The inspector and the address are handed over as initial properties, so they are set before
    // the QML's bindings first run. The made object has no parent, so it is this class's to
    // delete.
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("inspector"), QVariant::fromValue(static_cast<QObject*>(this))},
         {QStringLiteral("address"), m_page},
         {QStringLiteral("width"), m_size.width()},
         {QStringLiteral("height"), m_size.height()}});
    m_window = qobject_cast<QQuickWindow*>(made);
    if (!m_window) {
        // The root may have been made yet not be a window; deleting null is fine when nothing was
        // made.
        delete made;
        m_failure = component.errorString();
        qWarning("Tool inspection window not made: %s", qPrintable(m_failure));
        return;
    }
    // Beyond every screen: without a compositor, a see-through window still shows what it draws.
    QRect desktop;
    if (QScreen* screen = m_window->screen())
        desktop = screen->virtualGeometry();
    // Left and above the whole virtual desktop, not just one screen. An 800 by 600 window on a
    // desktop starting at 0, 0 goes to -4800, -4600. Without a screen the empty rectangle counts
    // from 0, 0 too.
    m_window->setPosition(desktop.left() - m_window->width() - 4000, desktop.top() - m_window->height() - 4000);
    m_window->show();
}

ToolScreenInspector::~ToolScreenInspector()
{
    // Deletes the window in the destructor's body, ahead of the members, so it goes before
    // m_ownEngine does.
    close();
}

QQuickWindow* ToolScreenInspector::window() const
{
    return m_window;
}

QObject* ToolScreenInspector::channelObject() const
{
    return m_channel;
}

QString ToolScreenInspector::pageScript()
{
    return ToolWebBridge::pageScript();
}

bool ToolScreenInspector::allowsNavigation(const QUrl& page, const QUrl& target, bool mainFrame)
{
    if (!mainFrame)
        return true;
    // QUrl gives -1 for a port that is not written out, so an address without one does not match a
    // page on port 8080.
    return target.host() == page.host() && target.port() == page.port();
}

bool ToolScreenInspector::allowsNavigation(const QUrl& target, bool mainFrame) const
{
    return allowsNavigation(m_page, target, mainFrame);
}

std::optional<QJsonArray> ToolScreenInspector::acceptedReport(const QUrl& page, const QString& id, const QUrl& origin,
                                                              bool mainFrame, const QJsonValue& body)
{
    // Here, unlike in allowsNavigation(), a missing host or port is refused: two empty addresses
    // would otherwise count as the same origin.
    if (!mainFrame || page.host().isEmpty() || page.port() < 0)
        return std::nullopt;
    if (origin.host() != page.host() || origin.port() != page.port())
        return std::nullopt;
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject fields = body.toObject();
    // One value that is not a string refuses the whole body, even under a key nobody reads: an
    // extra "count": 1 is enough.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    if (fields.value(QStringLiteral("type")).toString() != QLatin1String("inspection")
        || fields.value(QStringLiteral("id")).toString() != id || !fields.contains(QStringLiteral("report")))
        return std::nullopt;
    QJsonParseError error;
    // The report is JSON inside a JSON string, hence the second parse. "[]" passes as an empty
    // report, "{}" fails here and "[1]" fails in the loop below.
    const QJsonDocument report = QJsonDocument::fromJson(fields.value(QStringLiteral("report")).toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !report.isArray())
        return std::nullopt;
    const QJsonArray reports = report.array();
    for (const QJsonValue& entry : reports)
        if (!entry.isObject())
            return std::nullopt;
    return reports;
}

void ToolScreenInspector::receive(const QJsonValue& body)
{
    if (m_stage != Stage::loading || !m_window)
        return;
    // Qt hands the channel only the main frame's messages; the page's origin is the address it
    // committed.
    QObject* view = m_window->property("view").value<QObject*>();
    // Without a view the origin is empty, which acceptedReport() refuses because it requires the
    // page to have a host.
    const QUrl origin = view ? view->property("url").toUrl() : QUrl();
    std::optional<QJsonArray> reports = acceptedReport(m_page, m_id, origin, true, body);
    if (!reports)
        return;
    // Set before the upload begins, so a second message is dropped while the first is on its way.
    // A refused message leaves the stage at loading, and the page may post again.
    m_stage = Stage::reporting;
    report(std::move(*reports));
}

void ToolScreenInspector::report(QJsonArray reports)
{
    // The page as it is now; a failed grab sends no picture.
    QByteArray png;
    if (m_window) {
        // Any failing step, even a save that breaks off halfway, leaves the bytes empty, and the
        // request then carries "image" as an empty string.
        const QImage shot = m_window->grabWindow();
        QBuffer buffer(&png);
        if (shot.isNull() || !buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "PNG"))
            png.clear();
    }
    // Resolving replaces the last path segment and drops the query: /tools/page?token=x becomes
    // /tools/api/inspection.
    QNetworkRequest request(m_page.resolved(QUrl(QStringLiteral("api/inspection"))));
    request.setRawHeader("X-Tool-Token", m_token.toUtf8());
    request.setRawHeader("Accept-Language", appLanguageTag().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A transfer stalled for 60 seconds is aborted; finished still fires then, so the inspector
    // closes all the same.
    request.setTransferTimeout(60000);
    // A redirect is not followed, which keeps the token header from going on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QJsonObject body{{QStringLiteral("id"), m_id},
                           {QStringLiteral("reports"), reports},
                           {QStringLiteral("image"), QString::fromLatin1(png.toBase64())}};
    QNetworkReply* reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Whatever the outcome, the inspector is done; nothing is tried again.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting its signal here, so it must not be deleted at once. close()
        // comes before reported(), so listeners find the stage already closed.
        reply->deleteLater();
        close();
        emit reported();
    });
}

void ToolScreenInspector::close()
{
    if (m_stage == Stage::closed)
        return;
    // Set first, so a call that comes back in while the window is being torn down returns at once.
    m_stage = Stage::closed;
    // From here on the channel no longer offers the endpoint to the page.
    m_channel->deregisterObject(m_endpoint);
    if (m_window) {
        if (QObject* view = m_window->property("view").value<QObject*>())
            QMetaObject::invokeMethod(view, "stop");
        m_window->close();
        // The page and its renderer go with the window; a closed inspector holds nothing.
        delete m_window.data();
    }
}

std::map<QString, std::unique_ptr<ToolScreenInspector>>& ToolScreenInspector::running()
{
    static std::map<QString, std::unique_ptr<ToolScreenInspector>> inspectors;
    return inspectors;
}

void ToolScreenInspector::start(const QString& id, const QUrl& page, double width, double height)
{
    auto& inspectors = running();
    // An id already present is left alone, even with another page or size. That includes an
    // inspector whose window failed: it stays in the map and is not tried again until end()
    // removes it.
    if (inspectors.contains(id))
        return;
    // The inspectors' windows go while the application still exists.
    static const bool endsAtQuit = [] {
        // Connected once, at the first start. Without it the static map would be destroyed only
        // after main() returns, when the application object is gone.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { running().clear(); });
        return true;
    }();
    Q_UNUSED(endsAtQuit);
    const QUrlQuery items(page);
    // Fully decoded, so a %2B in the address becomes a plain plus sign before it goes into the
    // header.
    const QString token = items.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // Clamped before rounding, which keeps the value within what an int can hold: 0 gives 1, 800.6
    // gives 801 and 5000 gives 4096.
    inspectors[id] = std::make_unique<ToolScreenInspector>(
        page, id, token, QSize(qRound(std::clamp(width, 1.0, 4096.0)), qRound(std::clamp(height, 1.0, 4096.0))));
}

void ToolScreenInspector::end(const QString& id)
{
    // Ending an inspector during its upload also drops the request, since the network manager is
    // its child. An unknown id does nothing.
    running().erase(id);
}

#include "moc_ToolScreenInspector.cpp"
