/*
 * Edits the parameters of one placed piece and shows the form for them in a popup. A read goes
 * from a parameter id to its entry in the manifest, then to the placed instance in the shelf, and
 * falls back to a default; a write takes the same path, swaps in a changed instance list and saves
 * it. A change reported by the shelf raises the revision, so QML reads again. The free functions
 * at the end build the view, place it, show it and only then give it the keyboard. A single
 * guarded pointer remembers the popup on screen, so the next one can close it.
 */
#include "ObjectPanel.h"

#include "base/AppLanguage.h"
#include "ui/DS.h"
#include "ui/QmlEngineSetup.h"

#include "world/Shelf.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QVariantMap>
#include <algorithm>
#include <xcb/xcb.h>
#include <cmath>

using namespace TarvelKit;

std::function<void(const QString&, const QUuid&, const QRect&)> openToolSettings;
std::function<void(QQuickWindow&)> shapePiecePopup;

namespace {

const QString timeFormat = QStringLiteral("HH:mm");

} // namespace

ObjectPanel::ObjectPanel(const QUuid& instanceID, ObjectPackage templ, Shelf& shelf, QObject* parent)
    : QObject(parent), m_instanceID(instanceID), m_template(std::move(templ)), m_shelf(&shelf)
{
    // The signal names no instance, so the revision grows for changes to other pieces too. With
    // the panel as context, the connection ends when the panel is destroyed.
    connect(&shelf, &Shelf::instancesChanged, this, [this] {
        // Raised before the signal goes out, so that a binding woken by it finds a new number.
        ++m_revision;
        emit changed();
    });
}

std::optional<Instance> ObjectPanel::instance() const
{
    // The guarded pointer turns null once the shelf is destroyed; reads then fall back to the
    // defaults and writes are dropped.
    if (!m_shelf)
        return std::nullopt;
    for (const Instance& i : m_shelf->instances())
        if (i.id() == m_instanceID)
            return i;
    return std::nullopt;
}

JSONValue ObjectPanel::value(const Param& param) const
{
    if (const auto placed = instance()) {
        // A stored entry wins even when its type does not suit the parameter. The typed readers
        // below then use their own fallback: a number parameter whose entry yields no number shows
        // its minimum, not its declared default.
        const auto it = placed->params.find(param.id);
        if (it != placed->params.end())
            return it->second;
    }
    return param.defaultValue.value_or(JSONValue());
}

void ObjectPanel::setValue(const JSONValue& value, const Param& param)
{
    // Checked before anything is changed, so that an edit which cannot be saved does not show up
    // in the shelf either.
    if (!m_shelf || !m_shelf->canSave())
        return;
    // Works on a copy of the whole list; the shelf sees the edit only through setInstances.
    std::vector<Instance> next = m_shelf->instances();
    const auto it = std::find_if(next.begin(), next.end(), [this](const Instance& i) { return i.id() == m_instanceID; });
    if (it == next.end())
        return;
    it->params[param.id] = value;
    // The new list goes in before the save, so that the save covers it.
    m_shelf->setInstances(std::move(next));
    m_shelf->save();
}

QString ObjectPanel::clipList() const
{
    QStringList names;
    for (const auto& [name, clip] : m_template.manifest.look.clips) // std::map: ascending by name
        names.append(name);
    return names.isEmpty() ? tr("None yet") : names.join(QStringLiteral(", "));
}

ObjectPanel::Control ObjectPanel::control(const Param& param)
{
    const QString& kind = param.kind.rawValue;
    if (kind == u"toggle")
        return Control::toggle;
    // A slider needs a real range: 0 to 10 gives a slider, while 5 to 5 or a missing bound gives a
    // stepper.
    if (kind == u"number" || kind == u"duration")
        return param.min && param.max && *param.min < *param.max ? Control::slider : Control::stepper;
    if (kind == u"choice")
        return Control::picker;
    if (kind == u"time")
        return Control::time;
    // Kinds not named above end here too, so an unknown kind still gets an editor.
    return Control::text;
}

QString ObjectPanel::controlName(Control control)
{
    switch (control) {
    case Control::toggle: return QStringLiteral("toggle");
    case Control::slider: return QStringLiteral("slider");
    case Control::stepper: return QStringLiteral("stepper");
    case Control::picker: return QStringLiteral("picker");
    case Control::time: return QStringLiteral("time");
    case Control::text: return QStringLiteral("text");
    }
    return QStringLiteral("text");
}

bool ObjectPanel::toggleValue(const Param& param) const { return value(param).boolean() == true; }

double ObjectPanel::numberValue(const Param& param) const
{
    // The stored number is not clamped: 15 comes back as 15 even if the maximum is 10.
    if (const auto n = value(param).number())
        return *n;
    return param.min.value_or(0);
}

QString ObjectPanel::choiceValue(const Param& param) const
{
    if (const auto s = value(param).string())
        return *s;
    // Text fields read through here as well, by way of text(); without options they start empty.
    return param.options && !param.options->empty() ? param.options->front() : QString();
}

QTime ObjectPanel::timeValue(const Param& param) const
{
    if (const auto s = value(param).string())
        if (const auto t = parseTime(*s))
            return *t;
    // A missing or unreadable time shows as 08:00. That constant fits timeFormat, so the return
    // after it only completes the function.
    if (const auto t = parseTime(QStringLiteral("08:00")))
        return *t;
    return QTime::currentTime();
}

QString ObjectPanel::timeText(const QTime& time) { return QLocale::c().toString(time, timeFormat); }

std::optional<QTime> ObjectPanel::parseTime(const QString& text)
{
    // Text that is no time of day, such as "25:00", gives an invalid QTime and so no value.
    const QTime time = QLocale::c().toTime(text, timeFormat);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

QString ObjectPanel::sliderText(double value) const
{
    // Rounded first, so that the digit count is chosen from the number shown: 2.96 becomes 3 and
    // reads "3", not "3.0", while 2.34 reads "2.3" (with the locale's own decimal sign).
    const double rounded = std::round(value * 10) / 10;
    return QLocale().toString(rounded, 'f', rounded == std::trunc(rounded) ? 0 : 1);
}

QString ObjectPanel::stepperText(double value) const
{
    // Uses as many digits as it takes to read back the same double: 0.25 keeps both digits and 2
    // gets none.
    return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

const Param* ObjectPanel::param(const QString& id) const
{
    // The result points into m_template and is valid as long as the panel. If two parameters share
    // an id, the first one counts.
    for (const Param& p : m_template.manifest.interaction.params)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool ObjectPanel::toggleOn(const QString& id) const
{
    // An id the manifest lacks reads as off here and as 0 or empty text in the readers below, so a
    // row gets a plain value in either case.
    const Param* p = param(id);
    return p && toggleValue(*p);
}

double ObjectPanel::number(const QString& id) const
{
    const Param* p = param(id);
    return p ? numberValue(*p) : 0;
}

QString ObjectPanel::text(const QString& id) const
{
    const Param* p = param(id);
    return p ? choiceValue(*p) : QString();
}

int ObjectPanel::timeHour(const QString& id) const
{
    const Param* p = param(id);
    return p ? timeValue(*p).hour() : 0;
}

int ObjectPanel::timeMinute(const QString& id) const
{
    const Param* p = param(id);
    return p ? timeValue(*p).minute() : 0;
}

void ObjectPanel::setToggle(const QString& id, bool on)
{
    // The stored type follows the setter called, not the parameter's kind, so a row has to call
    // the one that matches its control.
    if (const Param* p = param(id))
        setValue(JSONValue(on), *p);
}

void ObjectPanel::setNumber(const QString& id, double value)
{
    if (const Param* p = param(id))
        setValue(JSONValue(value), *p);
}

void ObjectPanel::setText(const QString& id, const QString& text)
{
    if (const Param* p = param(id))
        setValue(JSONValue(text), *p);
}

void ObjectPanel::setTime(const QString& id, int hour, int minute)
{
    const QTime time(hour, minute);
    const Param* p = param(id);
    // An hour of 24 or a minute of 60 makes the time invalid, and the stored value stays as it
    // was.
    if (p && time.isValid())
        setValue(JSONValue(timeText(time)), *p);
}

QVariantList ObjectPanel::rows() const
{
    const QStringList languages = appLanguages();
    QVariantList list;
    // A row describes its editor and carries no value; values are read by id, so an edit needs no
    // new list.
    for (const Param& p : m_template.manifest.interaction.params) {
        QVariantMap row;
        row[QStringLiteral("id")] = p.id;
        row[QStringLiteral("control")] = controlName(control(p));
        row[QStringLiteral("label")] = p.label.resolved(languages);
        // A missing bound goes out as 0. The control name tells whether the range counts, as a
        // slider is chosen only when both bounds are set.
        row[QStringLiteral("min")] = p.min.value_or(0);
        row[QStringLiteral("max")] = p.max.value_or(0);
        QStringList options;
        for (const QString& o : p.options.value_or(std::vector<QString>()))
            options.append(o);
        row[QStringLiteral("options")] = options;
        list.append(row);
    }
    return list;
}

// MARK: - The popup

namespace {

// Closes the popup when the user turns elsewhere: Escape, a press in another of our windows, or
// the popup losing the focus it had.
class PopupCloser : public QObject {
public:
    explicit PopupCloser(QQuickView* view) : QObject(view), m_view(view)
    {
        // Installed on the application, because presses in other windows never pass through the
        // popup's own events.
        qApp->installEventFilter(this);
        connect(view, &QWindow::activeChanged, this, [this] {
            if (m_view->isActive())
                m_wasActive = true;
            else if (m_wasActive)
                m_view->close();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched == m_view
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_view->close();
            return true;
        }
        // Only windows are looked at: the items inside them receive the press too, with positions
        // in their own coordinates.
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
            // Another of our windows, or (while the popup holds the pointer) a point outside it.
            const bool outside = watched != m_view
                                 || !QRect(QPoint(), m_view->size())
                                         .contains(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (outside) {
                m_view->close();
                // A press outside that was delivered to the popup is swallowed. One in another
                // window goes on, so it closes the popup and still does its work there.
                return watched == m_view;
            }
        }
        return false;
    }

private:
    QQuickView* m_view;
    // Set once the popup has been active. Until then an inactive state does not close it, or it
    // could vanish while still waiting for the focus.
    bool m_wasActive = false;
};

// Gives the shown popup the keyboard. A window manager activates only the windows it manages,
// not a popup, which it leaves alone: on X11 the popup takes the input focus itself (the request
// follows the popup's mapping on the same connection, and carries no time that an earlier grab
// could make stale). Without it the popup had the app's focus only in name: keys went elsewhere,
// and the focus going back as a menu closed took the panel down with it.
void takeKeyboardFocus(QQuickView* view)
{
    view->requestActivate();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The native handle exists only after the window has been shown, so this must run after
    // show(). Without an X11 connection the activation request above is all that is done.
    if (!x11 || !x11->connection() || !view->handle())
        return;
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(view->winId()), XCB_CURRENT_TIME);
    // xcb buffers requests; the flush sends this one now.
    xcb_flush(x11->connection());
}

// Above the anchor, centred on it, inside the screen; below it when there is no room above.
void place(QQuickView* view, const QRect& anchor)
{
    const QSize size = view->size();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor.center(), size);
    const int gap = 6;
    int x = anchor.center().x() - size.width() / 2;
    // With an anchor top of 500 and a popup 150 high, y is 344. With a top of 100 it would be -56,
    // above a screen starting at 0, so the popup goes below.
    int y = anchor.top() - gap - size.height();
    if (y < area.top())
        y = anchor.bottom() + gap;
    // QRect's right() is left plus width minus 1, hence the added 1: on a screen 0 to 1919, a
    // popup 300 wide starts at 1620 at most. The inner max keeps the limits in order, as
    // std::clamp requires, when the popup is wider than the screen.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    view->setPosition(x, y);
}

// Turns null by itself when the popup is deleted after hiding.
QPointer<QQuickView> shownPanel;

} // namespace

QQuickView* openObjectPanel(const QUuid& id, const QRect& anchorOnScreen)
{
    return openObjectPanel(id, anchorOnScreen, Shelf::shared());
}

void showPiecePopup(QQuickView* view, const QRect& anchorOnScreen)
{
    if (shownPanel && shownPanel != view) {
        shownPanel->close();
        shownPanel->deleteLater();
    }
    new PopupCloser(view);
    // Deletion waits for the event loop because the view is still emitting this signal. Callers
    // must not use the view after it has been hidden.
    QObject::connect(view, &QWindow::visibleChanged, view, [view](bool visible) {
        if (!visible)
            view->deleteLater();
    });
    if (QQuickItem* root = view->rootObject()) {
        // The form is as tall as its rows; follow it when they change.
        QObject::connect(root, &QQuickItem::heightChanged, view, [view, anchorOnScreen] { place(view, anchorOnScreen); });
        // Rounded up so that a height of 240.4 gets 241 pixels and no edge is cut. The size must
        // be set before place(), which reckons from it.
        view->resize(int(std::ceil(root->width())), int(std::ceil(root->height())));
    }
    place(view, anchorOnScreen);
    if (shapePiecePopup)
        shapePiecePopup(*view);
    view->show();
    takeKeyboardFocus(view);
    shownPanel = view;
}

QQuickView* openObjectPanel(const QUuid& id, const QRect& anchorOnScreen, Shelf& shelf)
{
    // Happens before the lookups, so the old popup goes even when no new one opens.
    if (shownPanel) {
        shownPanel->close();
        shownPanel->deleteLater();
    }
    const auto& placed = shelf.instances();
    const auto it = std::find_if(placed.begin(), placed.end(), [&](const Instance& i) { return i.id() == id; });
    if (it == placed.end())
        return nullptr;
    const auto package = shelf.package(*it);
    if (!package)
        return nullptr;
    // A tool the lab made here has the lab's own panel; the tag on any other piece means nothing.
    if (isLocalTool(package->manifest)) {
        if (openToolSettings)
            openToolSettings(*toolProjectID(package->manifest.id), id, anchorOnScreen);
        return nullptr;
    }

    auto* view = makeQuickView();
    view->setFlags(Qt::Popup | Qt::FramelessWindowHint);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setColor(Qt::transparent);
    // The form's pickers draw design icons. Shown from the ledge, the panel takes the desktop's
    // appearance rather than the app's.
    DS::useLedgeAppearance(*view->engine());
    // Owned by the view, so the panel is deleted together with its form.
    auto* panel = new ObjectPanel(id, *package, shelf, view);
    // Must come before setSource, which creates the root object and hands it these properties.
    view->setInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(panel)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/Life/ObjectPanelForm.qml")));
    showPiecePopup(view, anchorOnScreen);
    return view;
}

#include "moc_ObjectPanel.cpp"
