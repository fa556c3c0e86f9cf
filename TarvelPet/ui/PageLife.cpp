#include "ui/PageLife.h"

#include <QCoroTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace pagelife {

QString& users()
{
    static QString user;
    return user;
}

std::vector<PageLife*>& lives()
{
    static std::vector<PageLife*> all;
    return all;
}

PageLife::Pause& pauses()
{
    static PageLife::Pause pause;
    return pause;
}

bool isPopup(const QObject* object)
{
    return object && object->inherits("QQuickPopup");
}

// The item a popup belongs to, or null. Its `parent` says where it is drawn, which for a sheet or
// a dialog is the window's overlay whoever opened it: then it belongs to the item it was made in
// (declared in, or loaded by), its nearest item among its owners, so that a sheet left open over
// a page that hides rests with the page.
QQuickItem* ownerOf(const QObject* popup)
{
    auto* drawnIn = popup->property("parent").value<QQuickItem*>();
    if (drawnIn && !drawnIn->inherits("QQuickOverlay"))
        return drawnIn;
    for (QObject* at = popup->parent(); at; at = at->parent()) {
        auto* item = qobject_cast<QQuickItem*>(at);
        if (item && !item->inherits("QQuickOverlay"))
            return item;
    }
    return drawnIn;
}

// From a popup's own item, the popup: the popup owns it.
const QObject* popupOf(const QQuickItem* popupItem)
{
    for (const QObject* at = popupItem->parent(); at; at = at->parent()) {
        if (isPopup(at))
            return at;
    }
    return nullptr;
}

// The topmost item above `item` that is not across a popup: the window's root, or a popup's own item.
const QQuickItem* topOf(const QQuickItem* item)
{
    const QQuickItem* top = item;
    while (top->parentItem() && !top->inherits("QQuickPopupItem"))
        top = top->parentItem();
    return top;
}

bool windowOpen(const QQuickWindow* window)
{
    return window && window->isVisible() && window->visibility() != QWindow::Minimized;
}

} // namespace pagelife


PageLife::PageLife(QObject* attachee) : QObject(attachee)
{
    pagelife::lives().push_back(this);
    // Made while the page's items are being made: their places are known once they are done.
    refollow();
}

PageLife::~PageLife()
{
    std::vector<PageLife*>& all = pagelife::lives();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

PageLife* PageLife::qmlAttachedProperties(QObject* object)
{
    return new PageLife(object);
}

QString PageLife::user() const
{
    return pagelife::users();
}

QCoro::Task<> PageLife::pause(std::chrono::milliseconds length)
{
    // A copy: the pauses may be changed while this one waits.
    const Pause pause = pagelife::pauses();
    if (pause)
        co_await pause(length);
    else
        co_await QCoro::sleepFor(length);
}

void PageLife::setPause(Pause pause)
{
    pagelife::pauses() = std::move(pause);
}

QString PageLife::currentUser()
{
    return pagelife::users();
}

void PageLife::setUser(const QString& user)
{
    if (pagelife::users() == user)
        return;
    pagelife::users() = user;
    // A page may make or drop others as it follows the user: each one alive now is told once.
    std::vector<QPointer<PageLife>> told;
    for (PageLife* life : pagelife::lives())
        told.emplace_back(life);
    for (const QPointer<PageLife>& life : told) {
        if (!life)
            continue;
        emit life->userChanged();
        if (life && life->m_showing)
            emit life->refresh();
    }
}

bool PageLife::isShowing(const QQuickItem* item)
{
    while (item) {
        if (!item->isVisible() || !pagelife::windowOpen(item->window()))
            return false;
        const QQuickItem* top = pagelife::topOf(item);
        if (!top->inherits("QQuickPopupItem"))
            return true;
        const QObject* popup = pagelife::popupOf(top);
        if (!popup)
            return true;
        item = pagelife::ownerOf(popup);
        if (!item)
            return true;
    }
    return false;
}

namespace pagelife {

// The item whose place tells whether the attachee shows: itself, a popup's content, or the
// nearest item that holds a plain object.
QQuickItem* itemOf(QObject* attachee)
{
    if (auto* item = qobject_cast<QQuickItem*>(attachee))
        return item;
    if (isPopup(attachee))
        return attachee->property("contentItem").value<QQuickItem*>();
    for (QObject* at = attachee ? attachee->parent() : nullptr; at; at = at->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(at))
            return item;
    }
    return nullptr;
}

} // namespace pagelife


void PageLife::follow()
{
    for (const QMetaObject::Connection& connection : m_followed)
        disconnect(connection);
    m_followed.clear();
    QObject* attachee = parent();
    if (pagelife::isPopup(attachee)) {
        m_followed.push_back(connect(attachee, SIGNAL(contentItemChanged()), this, SLOT(refollow())));
        m_followed.push_back(connect(attachee, SIGNAL(visibleChanged()), this, SLOT(refollow())));
    }
    m_item = pagelife::itemOf(attachee);
    // Every item on the way up whose visibility, place or window can change the answer, and the
    // windows they are in.
    for (QQuickItem* item = m_item; item;) {
        for (const char* change : {SIGNAL(visibleChanged()), SIGNAL(parentChanged(QQuickItem*)),
                                   SIGNAL(windowChanged(QQuickWindow*))})
            m_followed.push_back(connect(item, change, this, SLOT(refollow())));
        if (QQuickWindow* window = item->window()) {
            m_followed.push_back(connect(window, SIGNAL(visibleChanged(bool)), this, SLOT(refollow())));
            m_followed.push_back(connect(window, SIGNAL(visibilityChanged(QWindow::Visibility)), this, SLOT(refollow())));
        }
        const QQuickItem* top = pagelife::topOf(item);
        const QObject* popup = top->inherits("QQuickPopupItem") ? pagelife::popupOf(top) : nullptr;
        item = popup ? pagelife::ownerOf(popup) : nullptr;
        if (popup)
            m_followed.push_back(connect(const_cast<QObject*>(popup), SIGNAL(parentChanged()), this, SLOT(refollow())));
    }
}

void PageLife::refollow()
{
    follow();
    // Looked at once the change is done: a page is told after its items are all made and placed,
    // and a page that shows or hides others as it is told is looked at again afterwards.
    if (m_lookDue)
        return;
    m_lookDue = true;
    QMetaObject::invokeMethod(this, [this] {
        m_lookDue = false;
        look();
    }, Qt::QueuedConnection);
}

void PageLife::look()
{
    const bool showing = m_item && isShowing(m_item);
    if (showing == m_showing)
        return;
    m_showing = showing;
    QPointer<PageLife> alive(this);
    emit showingChanged();
    if (!alive)
        return;
    if (showing) {
        emit appeared();
        if (alive)
            emit refresh();
    } else {
        emit disappeared();
    }
}

#include "moc_PageLife.cpp"
