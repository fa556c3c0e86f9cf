/*
 * Supports the web views that show a tool's page: where the pointer reaches them, what the page is
 * told about being seen or paused, what its code may do, and how it gets the keyboard.
 * ToolWebActivity listens to the item, its window, the view's loading and the power guard; their
 * signals lead to report(), which works out the whole state afresh and sends it as one script
 * through the bridge. ToolWebGuard works from two sides: hold() sets up the view in the app, and
 * frameGuardScript() supplies the script for the documents inside it.
 */
#include "toollab/ToolLabWeb.h"

#include "world/PowerGuard.h"

#include <QEvent>
#include <QMetaMethod>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <utility>

// MARK: - Pass-through outside the screen

void ToolScreenMask::setItem(QQuickItem* item)
{
    if (item == m_item)
        return;
    m_item = item;
    emit changed();
}

void ToolScreenMask::setScreen(const QRectF& screen)
{
    // QRectF's comparison is approximate, so a difference within rounding emits nothing.
    if (screen == m_screen)
        return;
    m_screen = screen;
    emit changed();
}

void ToolScreenMask::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    emit changed();
}

// Without an item there is no size to measure against, so no point is inside.
bool ToolScreenMask::contains(const QPointF& point) const
{
    return m_item && contains(m_screen, m_item->size(), point, m_mirrored);
}

// The screen is given in fractions of the view, the point in the view's own units. With screen x
// 0.25, width 0.5 and a view 200 wide, a pointer at 60 gives 60 / 200 = 0.3 and is inside. The
// left and top edges belong to the screen, the right and bottom ones do not: 150 gives 0.75 and is
// outside, but mirrored it gives 50 / 200 = 0.25 and is inside.
bool ToolScreenMask::contains(const QRectF& screen, const QSizeF& size, const QPointF& point, bool mirrored)
{
    // At least 1, so an item that has no size yet does not cause a division by zero.
    const double width = std::max(size.width(), 1.0);
    // Mirrored, the page's point is as far from the view's right edge as the pointer from its left.
    const double x = (mirrored ? width - point.x() : point.x()) / width;
    const double y = point.y() / std::max(size.height(), 1.0);
    return x >= screen.left() && x < screen.left() + screen.width() && y >= screen.top()
           && y < screen.top() + screen.height();
}

// MARK: - Activity

namespace {

// A static inside the function exists from its first use, whatever the order in which files are
// initialised. The QPointer turns null when the guard is destroyed, so no dangling default is
// handed out.
QPointer<PowerGuard>& toolWebDefaultGuard()
{
    static QPointer<PowerGuard> guard;
    return guard;
}

} // namespace

// The default guard is taken here once; a later setDefaultGuard() reaches only objects made after
// it.
ToolWebActivity::ToolWebActivity(QObject* parent) : QObject(parent), m_guard(toolWebDefaultGuard()) {}

ToolWebActivity::~ToolWebActivity() = default;

void ToolWebActivity::setDefaultGuard(PowerGuard* guard) { toolWebDefaultGuard() = guard; }

// Falls back to the shared guard at the first need rather than in the constructor, so an object
// given a default guard does not touch the shared one.
PowerGuard& ToolWebActivity::guard()
{
    if (!m_guard)
        m_guard = &PowerGuard::shared();
    return *m_guard;
}

void ToolWebActivity::setItem(QQuickItem* item)
{
    if (item == m_item)
        return;
    for (auto& link : m_itemLinks)
        disconnect(link);
    m_item = item;
    if (item) {
        // A move to another window changes both what must be watched and what is seen, so the
        // watch is moved first and the state sent after it.
        m_itemLinks[0] = connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
            watchWindow(window);
            report();
        });
        m_itemLinks[1] = connect(item, &QQuickItem::visibleChanged, this, [this] { report(); });
        watchWindow(item->window());
    }
    emit itemChanged();
    // setBridge() holds the same test, so item and bridge may be set in either order: whichever
    // comes second makes the link and sends the first state. Once the link exists, neither setter
    // makes another, which would double every report.
    if (m_item && m_bridge && !m_guardLink) {
        // The guard's value arrives once as it is connected, then on every change.
        m_guardLink = connect(&guard(), &PowerGuard::weatherPausedChanged, this, [this](bool paused) { report(paused); });
        report(guard().weatherPaused());
    }
}

void ToolWebActivity::setBridge(ToolWebBridge* bridge)
{
    if (bridge == m_bridge)
        return;
    disconnect(m_bridgeLink);
    m_bridge = bridge;
    if (bridge)
        m_bridgeLink = connect(bridge, &ToolWebBridge::viewChanged, this, &ToolWebActivity::watchView);
    // Called for a null bridge too: the view then becomes null and its loading link is dropped.
    watchView();
    emit bridgeChanged();
    if (m_item && m_bridge && !m_guardLink) {
        m_guardLink = connect(&guard(), &PowerGuard::weatherPausedChanged, this, [this](bool paused) { report(paused); });
        report(guard().weatherPaused());
    }
}

// Follows the bridge's current view. The connection is made by signal text, so the loading info
// type need not be known here, and the slot may leave out the signal's argument.
void ToolWebActivity::watchView()
{
    QObject* view = m_bridge ? m_bridge->view() : nullptr;
    if (view == m_view)
        return;
    disconnect(m_viewLink);
    m_view = view;
    // Reported once a load ends, whichever way (the page's function exists only then).
    if (view)
        m_viewLink = connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this, SLOT(pageLoadingChanged()));
}

// The signal also comes when a load starts; the property is then true and nothing is sent. A new
// document has missed all earlier reports, so the state is sent again even if it has not changed.
void ToolWebActivity::pageLoadingChanged()
{
    if (m_view && !m_view->property("loading").toBool())
        report();
}

void ToolWebActivity::watchWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    for (auto& link : m_windowLinks)
        disconnect(link);
    // The filter must come off the old window before m_window is replaced, as nothing else here
    // remembers which window holds it.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    // isSeen() reads both the visibility and the state flags, so a change of either one has to
    // lead to a report.
    m_windowLinks[0] = connect(window, &QWindow::visibilityChanged, this, [this] { report(); });
    m_windowLinks[1] = connect(window, &QWindow::windowStateChanged, this, [this] { report(); });
    // Covered or uncovered: the window is exposed or not.
    window->installEventFilter(this);
}

bool ToolWebActivity::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the event before the window handles it, so the report is queued until that is
    // over. Returning false lets the window have the event, and a queued call is dropped if this
    // object is destroyed first.
    if (watched == m_window && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
    return false;
}

// An item's isVisible() already takes its parents into account. Minimised is asked in two ways
// because visibility() gives a single value, while windowStates() can hold the minimised flag next
// to another, such as maximised.
bool ToolWebActivity::isSeen(const QQuickItem* item)
{
    if (!item || !item->isVisible())
        return false;
    const QQuickWindow* window = item->window();
    return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized
           && !(window->windowStates() & Qt::WindowMinimized);
}

// The optional call makes this do nothing on a page that does not define the function. For a seen
// view that is not paused it gives window.toolActivityChanged?.({visible:true,paused:false}).
QString ToolWebActivity::script(bool visible, bool paused)
{
    return QStringLiteral("window.toolActivityChanged?.({visible:%1,paused:%2})")
        .arg(visible ? QStringLiteral("true") : QStringLiteral("false"),
             paused ? QStringLiteral("true") : QStringLiteral("false"));
}

// A caller that has just received the guard's new value passes it in; the others leave it out and
// the guard is asked. The state is not compared with the last one sent, so repeats do go out.
void ToolWebActivity::report(std::optional<bool> paused)
{
    if (!m_bridge)
        return;
    m_lastScript = script(isSeen(m_item), paused.value_or(guard().weatherPaused()));
    ++m_reports;
    m_bridge->runScript(m_lastScript);
    emit reported();
}

// MARK: - The set-up of a view that holds tool code

namespace {

// Calls `act` with the arguments of one signal of `sender` as it is emitted, directly; goes with
// the sender. Connected by index, as QSignalSpy is: the signal's parameter types (Qt WebEngine's,
// which the app does not link) need not be known here.
class SignalHold final : public QObject {
public:
    using Act = std::function<void(void**)>;

    // The class has no Q_OBJECT and so no method of its own in the meta-object. The index just
    // past QObject's methods is therefore free to stand for a slot that only qt_metacall() knows.
    // The connection must be direct, since the argument array lasts only for the emission.
    SignalHold(QObject* sender, int signal, Act act) : QObject(sender), m_act(std::move(act))
    {
        m_connected = QMetaObject::connect(sender, signal, this, QObject::staticMetaObject.methodCount(),
                                           Qt::DirectConnection) != nullptr;
    }
    bool connected() const { return m_connected; }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override
    {
        // QObject handles its own methods and takes their number off the id, so the index used in
        // the constructor arrives below as 0. A negative id means the call has been dealt with.
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id == 0)
            m_act(arguments);
        return id - 1;
    }

private:
    Act m_act;
    bool m_connected = false;
};

// The index of `sender`'s signal `name` taking `parameters` arguments; -1 when it has none.
int signalIndex(const QMetaObject* meta, QByteArrayView name, int parameters)
{
    // Starting at 0 takes in inherited signals and gives the absolute index that
    // QMetaObject::connect() expects. The parameter count tells apart signals that share a name.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name
            && method.parameterCount() == parameters)
            return i;
    }
    return -1;
}

// A dialog request (file or script dialog) is taken and answered with nothing.
void refuseRequest(void** arguments)
{
    // Slot 0 of the array is for a return value; slot 1 points to the first argument, which is
    // itself a pointer to the request, hence the double indirection.
    QObject* request = *static_cast<QObject**>(arguments[1]);
    if (!request)
        return;
    // Accepting comes first and marks the request as handled, so the view opens no dialog of its
    // own. The direct call then answers before the signal returns.
    request->setProperty("accepted", true);
    QMetaObject::invokeMethod(request, "dialogReject", Qt::DirectConnection);
}

// A dynamic property on the view itself, so the mark goes away with the view and no list of held
// views is needed.
constexpr const char* kHeldProperty = "_tarvelToolWebHeld";

} // namespace

// Marks the view only after every step has succeeded, so holds() does not report a view that is
// partly set up. Calling it again on a marked view adds no second set of holds.
bool ToolWebGuard::hold(QObject* view)
{
    if (!view)
        return false;
    if (holds(view))
        return true;
    // Everything needed is looked up before anything is changed: a view that lacks a signal or its
    // settings object is refused untouched.
    const QMetaObject* meta = view->metaObject();
    const int fileDialogs = signalIndex(meta, "fileDialogRequested", 1);
    const int scriptDialogs = signalIndex(meta, "javaScriptDialogRequested", 1);
    const int consoleLines = signalIndex(meta, "javaScriptConsoleMessage", 4);
    auto* settings = view->property("settings").value<QObject*>();
    if (fileDialogs < 0 || scriptDialogs < 0 || consoleLines < 0 || !settings)
        return false;
    const std::pair<const char*, bool> rules[] = {
        {"javascriptCanOpenWindows", false},     {"javascriptCanAccessClipboard", false},
        {"localContentCanAccessRemoteUrls", false}, {"localContentCanAccessFileUrls", false},
        {"webRTCPublicInterfacesOnly", true},
    };
    // setProperty() returns false for a name the settings object does not declare, and reading the
    // value back catches a setter that did not take it. Either way the view is refused.
    for (const auto& [name, value] : rules)
        if (!settings->setProperty(name, value) || settings->property(name).toBool() != value)
            return false;
    // A view's console lines reach the log only while nobody listens to them: this listens.
    const SignalHold* holds[] = {new SignalHold(view, fileDialogs, refuseRequest),
                                 new SignalHold(view, scriptDialogs, refuseRequest),
                                 new SignalHold(view, consoleLines, [](void**) {})};
    // The holds are children of the view and are deleted with it, so these pointers are not freed
    // here.
    for (const SignalHold* hold : holds)
        if (!hold->connected())
            return false;
    view->setProperty(kHeldProperty, true);
    return true;
}

bool ToolWebGuard::holds(const QObject* view)
{
    return view && view->property(kHeldProperty).toBool();
}

// The script has to run in each document before the document's own scripts, since it keeps the
// built-in functions it finds at that moment. It guards the current window first; the top document
// then stops, and only frames go on to block file inputs. Each window enters a WeakSet before it
// is changed, so overlapping sweeps neither wrap a getter twice nor go round in circles.
QString ToolWebGuard::frameGuardScript()
{
    // guardFound() takes a window or a document: the defaultView getter throws on a window, which
    // is then used as it is. wrapMethod() sweeps in a finally block, so frames written before an
    // exception are guarded too. attempt() keeps one failed step from stopping the rest, and it
    // runs its step at once, which is why the closures may share the loop's var variables. The
    // sweeps overlap because they differ in time: DOMNodeInserted fires during the insertion, the
    // observer shortly after it, and load when a frame's page is ready.
    return QStringLiteral(R"JS(;(function () {
    "use strict";
    // Everything the guard uses is taken now, before any script of the document can change it.
    var define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor, create = Object.create;
    var apply = Reflect.apply;
    var guarded = new WeakSet(), isGuarded = WeakSet.prototype.has, markGuarded = WeakSet.prototype.add;
    var listen = EventTarget.prototype.addEventListener;
    var windowOf = describe(Document.prototype, "defaultView").get;
    var documentOf = describe(window, "document").get;
    var frameCount = describe(window, "length").get;
    var Observer = MutationObserver, observe = MutationObserver.prototype.observe;
    var names = ["RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel", "RTCSessionDescription",
                 "RTCIceCandidate", "RTCRtpSender", "RTCRtpReceiver", "RTCRtpTransceiver", "RTCDtlsTransport",
                 "RTCIceTransport", "RTCSctpTransport", "RTCCertificate", "RTCDTMFSender", "RTCEncodedAudioFrame",
                 "RTCEncodedVideoFrame", "RTCPeerConnectionIceEvent", "RTCTrackEvent", "RTCDataChannelEvent",
                 "RTCPeerConnectionIceErrorEvent", "RTCError", "RTCErrorEvent", "RTCStatsReport"];
    var frameTypes = ["HTMLIFrameElement", "HTMLFrameElement", "HTMLObjectElement", "HTMLEmbedElement"];
    // Descriptors and options without a prototype: nothing inherited can be slipped into them.
    function record(fields) {
        var made = create(null);
        for (var i = 0; i < fields.length; i += 2)
            made[fields[i]] = fields[i + 1];
        return made;
    }
    var removed = record(["value", undefined, "writable", false, "configurable", false]);
    var wholeTree = record(["childList", true, "subtree", true]);

    function guardChildren(w) {
        var count = 0;
        try { count = apply(frameCount, w, []); } catch (e) { return; }
        for (var i = 0; i < count; ++i) {
            try { guardWindow(w[i]); } catch (e) {}
        }
    }
    // A frame's window, or its document: the window is guarded.
    function guardFound(found) {
        if (found === null || found === undefined)
            return;
        var w = found;
        try { w = apply(windowOf, found, []); } catch (e) {}
        try { guardWindow(w); } catch (e) {}
    }
    function wrapGetter(proto, name) {
        var property = describe(proto, name);
        if (!property || !property.get)
            return;
        var get = property.get;
        define(proto, name, record(["configurable", false, "enumerable", property.enumerable, "get", function () {
            var found = apply(get, this, []);
            guardFound(found);
            return found;
        }]));
    }
    function wrapMethod(proto, name, after) {
        var property = describe(proto, name);
        if (!property || typeof property.value !== "function")
            return;
        var method = property.value;
        define(proto, name, record(["configurable", false, "writable", false, "enumerable", property.enumerable,
                                    "value", function () {
            try {
                return apply(method, this, arguments);
            } finally {
                after(this);
            }
        }]));
    }
    function attempt(step) {
        try { step(); } catch (e) {}
    }
    // A window of this document's origin: no WebRTC in it, and every frame it makes is guarded before
    // a script can reach it. (A frame of another origin is out of reach, and its documents guard
    // themselves as they are made.)
    function guardWindow(w) {
        if (w === null || w === undefined || apply(isGuarded, guarded, [w]))
            return;
        apply(markGuarded, guarded, [w]);
        for (var i = 0; i < names.length; ++i) {
            var name = names[i];
            attempt(function () { define(w, name, removed); });
        }
        for (var j = 0; j < frameTypes.length; ++j) {
            var type = w[frameTypes[j]];
            if (!type)
                continue;
            var proto = type.prototype;
            attempt(function () { wrapGetter(proto, "contentWindow"); });
            attempt(function () { wrapGetter(proto, "contentDocument"); });
            attempt(function () { wrapMethod(proto, "getSVGDocument", guardFound); });
        }
        var wrote = function (doc) { attempt(function () { guardChildren(apply(windowOf, doc, [])); }); };
        attempt(function () { wrapMethod(w.Document.prototype, "write", wrote); });
        attempt(function () { wrapMethod(w.Document.prototype, "writeln", wrote); });
        // A frame inserted by a script, one whose empty page loads at once, one the parser made.
        var sweep = function () { guardChildren(w); };
        attempt(function () { apply(listen, w, ["DOMNodeInserted", sweep, true]); });
        attempt(function () { apply(listen, w, ["load", sweep, true]); });
        attempt(function () { apply(observe, new Observer(sweep), [apply(documentOf, w, []), wholeTree]); });
    }
    guardWindow(window);

    if (window.top === window)
        return;
    // Registered before anything of the frame's own: a click (also one a script or a label makes)
    // on a file input opens nothing. (The app refuses every file dialog a tool view asks for all the same.)
    window.addEventListener("click", function (event) {
        var target = event.target;
        if (target && target.tagName === "INPUT" && String(target.type).toLowerCase() === "file")
            event.preventDefault();
    }, true);
    try {
        Object.defineProperty(HTMLInputElement.prototype, "showPicker", {
            value: function () { throw new DOMException("Not allowed here", "NotAllowedError"); },
            writable: false, configurable: false });
    } catch (e) {}
})();
)JS");
}

// MARK: - Whether a tool view is seen

bool anyToolWebViewSeen()
{
    // A bridge without a press area counts as not seen; the first one that is seen settles the
    // answer.
    for (const ToolWebBridge* bridge : ToolWebBridge::all())
        if (const QQuickItem* item = bridge->pressArea(); item && ToolWebActivity::isSeen(item))
            return true;
    return false;
}

// MARK: - The keyboard

bool giveToolScreenKeyboard(QQuickItem* view)
{
    // False means there was no view, or it is in no window, and nothing was changed.
    QQuickWindow* window = view ? view->window() : nullptr;
    if (!window)
        return false;
    // A window that already accepts focus keeps its flags and gets no link. That also covers a
    // second call before the keyboard is let go: the flag is still off, so no second link is made.
    if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        // Given back once the window has had the keyboard and lets it go again.
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = QObject::connect(window, &QWindow::activeChanged, window, [window, link] {
            // The signal comes first as the window becomes active, and that call is passed over;
            // the next one, as it stops being active, puts the flag back. The link is cut before
            // that, so each loan of the keyboard is returned once.
            if (window->isActive())
                return;
            QObject::disconnect(*link);
            window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        });
    }
    window->requestActivate();
    // Keys reach the page through the view's own input item (the child that takes the pointer and
    // that a press would focus), not through the view.
    QQuickItem* input = view;
    // The loop runs to the end, so the last matching child wins; with no match the view itself
    // takes the focus.
    for (QQuickItem* child : view->childItems())
        if (child->acceptedMouseButtons() != Qt::NoButton && child->acceptHoverEvents())
            input = child;
    // Focus inside the window is set without waiting for the activation, which is only a request
    // to the window system. True therefore means asked for, not that the window is active already.
    input->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

#include "moc_ToolLabWeb.cpp"
