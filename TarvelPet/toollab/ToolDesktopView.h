#pragma once

// What the ledge shows for a placed local tool: its live page from the local tool service while
// the tool is live and the service runs, else its still picture (also while the service starts),
// else nothing. A tool is live when its package names a screen ("surfaces.json") or its look
// moves. The live page takes clicks only inside the tool's screen; a live tool without a screen
// shows its page and takes no click at all.
//
// The pages of a placed tool are the service's root address with a query of their own (the
// endpoint's path stays):
//   the tool itself:   token, language, id, mode=widget, instance, version
//   its settings:      token, language, id, instance, mode=settings
// "id" is the package id without its first six characters ("local/"); "instance" the upper-case
// UUID text. Every value is percent-encoded, so a token cannot add query items of its own.
//
// Main thread only.

#include "ObjectPackage.h"
#include "life/ToolStill.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QQmlEngine;
class ToolLab;
class ToolWebBridge;

// Where the service answers and how it is addressed: its root, the launch token and the
// language tag of the pages. No endpoint: the service does not run.
struct ToolPageService {
    QUrl endpoint;
    QString token;
    QString language;

    // The shared lab's endpoint and token with the app's language tag.
    static ToolPageService of(const ToolLab& lab);
};

namespace ToolPlacedPages {

// The page of the placed tool; empty when there is no endpoint or the address cannot be formed.
QUrl desktopPage(const ToolPageService& service, const TarvelKit::ObjectManifest& manifest, const QUuid& instance);
// The page of its settings panel, `key` being the tool's id without "local/".
QUrl settingsPage(const ToolPageService& service, const QString& key, const QUuid& instance);

} // namespace ToolPlacedPages

// What a placed tool shows now.
struct ToolDesktopContent {
    enum class Kind { page, still, nothing };
    Kind kind = Kind::nothing;
    QUrl page;        // `page`: the address to show
    QRectF screen;    // `page`: where it takes clicks, normalised to the view (empty: nowhere)
    QString still;    // `still`: the picture's path
    // Whether showing it starts the service (everything but `nothing`).
    bool startsService() const { return kind != Kind::nothing; }
    bool operator==(const ToolDesktopContent&) const = default;
};

// `screen`: the package's screen rectangle (ObjectArt::toolScreen); `stillLoads`: whether its
// still picture can be read.
ToolDesktopContent toolDesktopContent(const TarvelKit::ObjectPackage& package, const QUuid& instance,
                                      const ToolPageService& service, const std::optional<QRectF>& screen,
                                      bool stillLoads);
// The same, reading the screen and the still picture through ObjectArt; the still is the one
// for the scheme (`dark`, see ToolStill::pick).
ToolDesktopContent toolDesktopContent(const TarvelKit::ObjectPackage& package, const QUuid& instance,
                                      const ToolPageService& service, bool dark = false);

// The view of a placed tool, filling the space it is given. It follows the lab set with `setLab`
// (the app sets the shared one; none: no service, the picture shows) unless `setService` is
// called, and asks the service to start when it first shows something in a window. The live
// page is a ToolWebView made through `engine` (the item's own QML engine, else the one set with
// `setEngine`); without an engine the picture stays. It asks once per showing in a window,
// never again because the lab's state turned. The picture is the still for the colour
// scheme the page would take: the appearance `DS` has in that engine (DS::of), followed as it
// turns.
class ToolDesktopView : public QQuickItem {
    Q_OBJECT
public:
    explicit ToolDesktopView(QQuickItem* parent = nullptr);
    ~ToolDesktopView() override;

    void setPackage(const TarvelKit::ObjectPackage& package, const QUuid& instance);
    const std::optional<TarvelKit::ObjectPackage>& package() const { return m_package; }
    const QUuid& instance() const { return m_instance; }

    // Mirrored about its centre (a flipped piece). The picture is turned as drawn; the page is
    // turned by its own style (the web view itself stays upright, so the engine gets the pointer
    // as the view sees it), and its screen is turned with it.
    void setMirrored(bool mirrored);
    bool mirrored() const { return m_mirrored; }

    // Stops following the lab and shows for this service from now on.
    void setService(const ToolPageService& service);
    // Starts the service; the followed lab's start when unset.
    std::function<void()> startService;

    const ToolDesktopContent& content() const { return m_content; }
    // Whether the view shows its tool in the dark scheme (see above).
    bool dark() const;
    // The web view showing the page (ToolWebView.qml), or the picture item; null when not shown.
    QQuickItem* pageItem() const { return m_page; }
    QQuickItem* stillItem() const { return m_still; }
    ToolWebBridge* bridge() const;

    // The engine that makes the live pages when an item has none of its own (the app's).
    static void setEngine(QQmlEngine* engine);
    // The lab the views made from now on follow.
    static void setLab(ToolLab* lab);

    // The live screens shown now, by placed instance (the last one made for an instance wins).
    static ToolWebBridge* screenOf(const QUuid& instance);
    // Whether any live screen is in a shown window.
    static bool anyScreenShown();
    // Asks the live screen of a placed instance to show its newest state ("toolRefresh").
    static void refreshScreen(const QUuid& instance);

signals:
    void contentChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void refresh();
    void show(const ToolDesktopContent& content);
    void clearChildren();
    void layoutChildren();
    void startIfShown();
    // The engine that makes the live page (and whose `DS` names the scheme); none: no page.
    QQmlEngine* pageEngine() const;

    std::optional<TarvelKit::ObjectPackage> m_package;
    QUuid m_instance;
    std::optional<ToolPageService> m_fixedService;
    QPointer<ToolLab> m_lab;
    ToolDesktopContent m_content;
    QPointer<QQuickItem> m_page;
    QPointer<QQuickItem> m_still;
    bool m_mirrored = false;
    // This view asked for the service since it came into its window.
    bool m_startAsked = false;
    QMetaObject::Connection m_labLinks[2];
};
