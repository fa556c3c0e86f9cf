/*
 * Chooses what a placed tool shows and keeps one child item on screen to match. A new package or
 * service, a lab signal, an appearance turn or a decoded picture leads to refresh(), which builds
 * a ToolDesktopContent from the package and the service of the moment; show() compares it with the
 * last one and then keeps, updates or replaces the child. Showing something in a window also asks
 * for the service, at most once per entry into a window. The engine, the lab and the list of views
 * with a live page are shared by all views; a view reads the lab in its constructor, so setLab has
 * to come before the views are made.
 */
#include "toollab/ToolDesktopView.h"

#include "life/ObjectArt.h"
#include "pictures/Raster.h"
#include "base/AppLanguage.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolWebBridge.h"
#include "ui/DS.h"
#include "world/Shelf.h"

#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QUrlQuery>

#include <algorithm>
#include <vector>

using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

ToolPageService ToolPageService::of(const ToolLab& lab)
{
    // A snapshot of the moment. refresh() takes a new one whenever the lab turns, so a relaunch on
    // another port or with another token gives another page address.
    return {lab.endpoint(), lab.token(), appLanguageTag()};
}

namespace {

// The endpoint with its query replaced by `items`, each value percent-encoded; empty when there
// is no endpoint or the result is not a valid address.
QUrl toolPageWithQuery(const QUrl& endpoint, const std::vector<std::pair<QString, QString>>& items)
{
    // The usual case while the service is down: the empty address makes toolDesktopContent fall
    // back to the still picture.
    if (endpoint.isEmpty() || !endpoint.isValid())
        return {};
    QUrlQuery query;
    // Encoded before it is added because QUrlQuery takes its values as already encoded where they
    // look so and leaves a plus sign alone. The value "a+b&c" goes in as "a%2Bb%26c" and stays one
    // value.
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url = endpoint;
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

// The still picture of a placed tool, kept in proportion, centred in the space given.
class ToolDesktopStill final : public QQuickPaintedItem {
public:
    ToolDesktopStill(QString path, QQuickItem* parent) : QQuickPaintedItem(parent), m_path(std::move(path))
    {
        setAntialiasing(true);
        setAcceptedMouseButtons(Qt::NoButton);
        // May be null at first; paint() then draws nothing until the arrival below brings the
        // picture.
        m_image = ObjectArt::image(m_path);
        // Decoded on its worker: drawn once it has arrived.
        QObject::connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
            // Arrivals are announced for all pictures, so other paths are passed over, and so is a
            // repeat once this picture is held.
            if (path != m_path || !m_image.isNull())
                return;
            m_image = ObjectArt::image(m_path);
            update();
        });
    }
    // Hit tests ask this, so the pointer falls through the picture to whatever lies beneath it.
    bool contains(const QPointF&) const override { return false; }
    void setMirrored(bool mirrored)
    {
        if (mirrored == m_mirrored)
            return;
        m_mirrored = mirrored;
        update();
    }
    void paint(QPainter* painter) override
    {
        if (m_image.isNull() || width() <= 0 || height() <= 0)
            return;
        // A 200 by 100 picture in a 100 by 100 item is scaled to 100 by 50 and drawn from (0, 25),
        // leaving equal bands above and below.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_mirrored) {
            // Moving first and flipping second maps x to width - x, so in a 100 wide item 10 lands
            // on 90. The other order would put the picture left of the item.
            painter->translate(width(), 0);
            painter->scale(-1, 1);
        }
        painter->drawImage(target, m_image);
    }

private:
    QString m_path;
    QImage m_image;
    bool m_mirrored = false;
};

QPointer<QQmlEngine>& toolDesktopEngine()
{
    // A QPointer, so once the engine is gone the views find null rather than a dangling address.
    static QPointer<QQmlEngine> engine;
    return engine;
}

QPointer<ToolLab>& toolDesktopLab()
{
    static QPointer<ToolLab> lab;
    return lab;
}

// The views that show a live page, oldest first.
std::vector<QPointer<ToolDesktopView>>& toolDesktopScreens()
{
    // show() adds a view when its page is made and clearChildren() takes it out. Readers still
    // test each entry for null.
    static std::vector<QPointer<ToolDesktopView>> views;
    return views;
}

} // namespace

namespace ToolPlacedPages {

QUrl desktopPage(const ToolPageService& service, const ObjectManifest& manifest, const QUuid& instance)
{
    // Only a tool of the tool lab has a project at the service; a piece from anywhere else that
    // carries the tag would name the user's own project of the same name.
    if (!isLocalTool(manifest))
        return {};
    // The project id is dereferenced without a test, which relies on the isLocalTool check above.
    // The version is part of the address so that an updated tool yields different content, and
    // show() then hands the page its new address.
    return toolPageWithQuery(service.endpoint, {{QStringLiteral("token"), service.token},
                                                {QStringLiteral("language"), service.language},
                                                {QStringLiteral("id"), *toolProjectID(manifest.id)},
                                                {QStringLiteral("mode"), QStringLiteral("widget")},
                                                {QStringLiteral("instance"), ToolLab::instanceText(instance)},
                                                {QStringLiteral("version"), manifest.version}});
}

QUrl settingsPage(const ToolPageService& service, const QString& key, const QUuid& instance)
{
    // Works from the key alone, so it is up to the caller that the key names a local tool. There
    // is no version here: the address stays the same when the tool is updated.
    return toolPageWithQuery(service.endpoint, {{QStringLiteral("token"), service.token},
                                                {QStringLiteral("language"), service.language},
                                                {QStringLiteral("id"), key},
                                                {QStringLiteral("instance"), ToolLab::instanceText(instance)},
                                                {QStringLiteral("mode"), QStringLiteral("settings")}});
}

} // namespace ToolPlacedPages

ToolDesktopContent toolDesktopContent(const ObjectPackage& package, const QUuid& instance,
                                      const ToolPageService& service, const std::optional<QRectF>& screen,
                                      bool stillLoads)
{
    ToolDesktopContent content;
    // Motion alone makes a tool live, even with no screen to click on.
    const bool live = screen.has_value() || !package.manifest.look.motion.empty();
    if (live && !service.endpoint.isEmpty()) {
        const QUrl page = ToolPlacedPages::desktopPage(service, package.manifest, instance);
        // Empty for a package that is not a local tool; it then goes on to the still as if no
        // service ran.
        if (!page.isEmpty()) {
            content.kind = ToolDesktopContent::Kind::page;
            content.page = page;
            // A moving tool without a screen gets an empty rectangle, which means that it takes
            // clicks nowhere.
            content.screen = screen.value_or(QRectF());
            return content;
        }
    }
    if (stillLoads) {
        content.kind = ToolDesktopContent::Kind::still;
        content.still = package.root() + u'/' + package.manifest.look.still;
    }
    return content;
}

ToolDesktopContent toolDesktopContent(const ObjectPackage& package, const QUuid& instance,
                                      const ToolPageService& service, bool dark)
{
    const std::optional<QString> still = ToolStill::shown(package, false);
    // Answered without decoding: a still whose header reads within the limits and that is not
    // remembered as failed.
    const bool stillLoads = still && Raster::mayDecode(*still) && !ObjectArt::isRememberedFailed(*still);
    ToolDesktopContent content =
        toolDesktopContent(package, instance, service, ObjectArt::toolScreen(package), stillLoads);
    // Only the path is swapped for the scheme's picture; the choice between page, still and
    // nothing has been made by then.
    if (content.kind == ToolDesktopContent::Kind::still)
        content.still = ToolStill::pick(package, dark);
    return content;
}

// MARK: - The view

ToolDesktopView::ToolDesktopView(QQuickItem* parent) : QQuickItem(parent)
{
    // The view paints nothing itself; its child item does the drawing.
    setFlag(ItemHasContents, false);
    m_lab = toolDesktopLab();
    if (m_lab) {
        // Both links are kept so that setService can cut them later.
        m_labLinks[0] = connect(m_lab, &ToolLab::endpointChanged, this, &ToolDesktopView::refresh);
        m_labLinks[1] = connect(m_lab, &ToolLab::problemChanged, this, &ToolDesktopView::refresh);
    }
    // Either appearance may be the one of the engine that makes the page (DS::of).
    DS::whenEitherTurns(this, [this] { refresh(); });
    // The dark still is chosen by headers read on a worker: shown once chosen and decoded, the
    // still until then.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        // The slash after the root keeps neighbours apart: for the root "/a/clock" a picture in
        // "/a/clock2" does not match.
        if (!m_package || m_content.kind != ToolDesktopContent::Kind::still
            || !path.startsWith(QDir::cleanPath(m_package->root()) + u'/'))
            return;
        const QString chosen = ToolStill::pick(*m_package, dark());
        // Waits until the chosen picture is decoded, since switching earlier would replace the
        // picture on screen with a blank one.
        if (!chosen.isEmpty() && chosen != m_content.still && !ObjectArt::image(chosen).isNull())
            refresh();
    });
}

ToolDesktopView::~ToolDesktopView()
{
    // The page is this item's child on screen only (no QObject parent), and an item's children
    // outlive it: without this its web view, and Chromium's renderer behind it, would stay.
    clearChildren();
}

void ToolDesktopView::setEngine(QQmlEngine* engine) { toolDesktopEngine() = engine; }

void ToolDesktopView::setLab(ToolLab* lab) { toolDesktopLab() = lab; }

void ToolDesktopView::setPackage(const ObjectPackage& package, const QUuid& instance)
{
    m_package = package;
    m_instance = instance;
    refresh();
}

void ToolDesktopView::setService(const ToolPageService& service)
{
    // A view made without a lab holds empty connections here, and disconnecting those does
    // nothing.
    for (auto& link : m_labLinks)
        disconnect(link);
    m_fixedService = service;
    m_lab = nullptr;
    refresh();
}

void ToolDesktopView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    // The cast holds because show() is the one place that sets m_still, and it stores a
    // ToolDesktopStill. A child made later gets the flag when it is created.
    if (auto* still = static_cast<ToolDesktopStill*>(m_still.data()))
        still->setMirrored(mirrored);
    if (m_page)
        m_page->setProperty("mirrored", mirrored);
}

ToolWebBridge* ToolDesktopView::bridge() const
{
    return m_page ? m_page->property("bridge").value<ToolWebBridge*>() : nullptr;
}

void ToolDesktopView::refresh()
{
    if (!m_package) {
        show({});
        return;
    }
    // Left empty when there is neither a fixed service nor a lab; without an endpoint the content
    // can only be the still or nothing.
    ToolPageService service;
    if (m_fixedService)
        service = *m_fixedService;
    else if (m_lab)
        service = ToolPageService::of(*m_lab);
    show(toolDesktopContent(*m_package, m_instance, service, dark()));
}

QQmlEngine* ToolDesktopView::pageEngine() const
{
    // Null for an item built in C++ outside any QML context, hence the shared engine as second
    // choice.
    QQmlEngine* engine = qmlEngine(this);
    return engine ? engine : toolDesktopEngine().data();
}

bool ToolDesktopView::dark() const { return DS::of(pageEngine()).dark(); }

void ToolDesktopView::show(const ToolDesktopContent& wanted)
{
    // Equal content is not enough: if the page could not be made last time, m_page is null and
    // this call tries again.
    if (wanted == m_content && (wanted.kind != ToolDesktopContent::Kind::page || m_page)
        && (wanted.kind != ToolDesktopContent::Kind::still || m_still)) {
        startIfShown();
        return;
    }
    // Kept for the end, so that a retry with unchanged content does not announce a change.
    const ToolDesktopContent before = m_content;
    m_content = wanted;
    if (wanted.kind == ToolDesktopContent::Kind::page && m_page) {
        // The same view follows a new address or screen: the page is not made again.
        m_page->setProperty("screen", wanted.screen);
        m_page->setProperty("address", wanted.page);
    } else {
        clearChildren();
        if (wanted.kind == ToolDesktopContent::Kind::page) {
            if (QQmlEngine* engine = pageEngine()) {
                QQmlComponent component(engine);
                component.setData("import TarvelPet\nToolWebView {}", QUrl());
                QObject* made = component.createWithInitialProperties(
                    {{QStringLiteral("role"), int(ToolWebBridge::Role::Screen)},
                     {QStringLiteral("address"), wanted.page},
                     {QStringLiteral("screen"), wanted.screen},
                     {QStringLiteral("mirrored"), m_mirrored}},
                    engine->rootContext());
                if (auto* item = qobject_cast<QQuickItem*>(made)) {
                    // Keeps the JavaScript collector from deleting the item while C++ still uses
                    // it; clearChildren() disposes of it.
                    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
                    item->setParentItem(this);
                    m_page = item;
                    toolDesktopScreens().emplace_back(this);
                } else {
                    // Reached when creation failed, where the pointer is null and deleting it does
                    // nothing, or when the object made is no QQuickItem.
                    delete made;
                    qWarning("A placed tool's page could not be made: %s", qPrintable(component.errorString()));
                }
            }
        } else if (wanted.kind == ToolDesktopContent::Kind::still) {
            auto* still = new ToolDesktopStill(wanted.still, this);
            still->setMirrored(m_mirrored);
            m_still = still;
        }
    }
    // A new child has no size of its own yet, and geometryChange runs only when the view itself is
    // resized.
    layoutChildren();
    startIfShown();
    if (!(before == m_content))
        emit contentChanged();
}

void ToolDesktopView::clearChildren()
{
    auto& screens = toolDesktopScreens();
    // Taken off the list before the page goes, so that screenOf() no longer finds this view for
    // it.
    screens.erase(std::remove(screens.begin(), screens.end(), this), screens.end());
    for (QPointer<QQuickItem>* child : {&m_page, &m_still}) {
        if (QQuickItem* item = *child) {
            // deleteLater leaves the item alive until the event loop runs, so it is hidden and
            // detached now. Deferring also covers a call that comes from one of the page's own
            // signals.
            item->setVisible(false);
            item->setParentItem(nullptr);
            item->deleteLater();
        }
        *child = nullptr;
    }
}

void ToolDesktopView::layoutChildren()
{
    for (QQuickItem* child : {m_page.data(), m_still.data()}) {
        if (!child)
            continue;
        child->setPosition(QPointF(0, 0));
        child->setSize(size());
    }
}

void ToolDesktopView::startIfShown()
{
    // Only the first showing in a window asks: the lab's own turns (a failed launch, a stop) make
    // the view show something else, and must not ask for another launch each time.
    if (!m_content.startsService() || !window() || m_startAsked)
        return;
    // Set before the call because the lab's start can turn its problem, and that signal comes back
    // here through refresh().
    m_startAsked = true;
    if (startService)
        startService();
    else if (m_lab)
        m_lab->start();
}

void ToolDesktopView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutChildren();
}

void ToolDesktopView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // Shown in another window (or again after leaving one) counts as a first showing.
        m_startAsked = false;
        // The window is null when the view leaves one; then only the flag is reset.
        if (value.window)
            startIfShown();
    }
}

ToolWebBridge* ToolDesktopView::screenOf(const QUuid& instance)
{
    const auto& screens = toolDesktopScreens();
    // Walks from the newest view to the oldest. A view whose page has no bridge is passed over, so
    // an older one of the same instance can still answer.
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        if (*it && (*it)->instance() == instance)
            if (ToolWebBridge* bridge = (*it)->bridge())
                return bridge;
    return nullptr;
}

bool ToolDesktopView::anyScreenShown()
{
    for (const auto& view : toolDesktopScreens())
        if (view && view->isVisible() && view->window() && view->window()->isVisible())
            return true;
    return false;
}

void ToolDesktopView::refreshScreen(const QUuid& instance)
{
    // The optional call in the script does nothing in a page that has not defined toolRefresh, for
    // instance one still loading.
    if (ToolWebBridge* bridge = screenOf(instance))
        bridge->runScript(QStringLiteral("window.toolRefresh?.()"));
}

#include "moc_ToolDesktopView.cpp"
