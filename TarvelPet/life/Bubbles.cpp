/*
 * Publishes the bubbles of a board to the views and keeps their handlers beside it, keyed by
 * bubble id. post, remove and clear change the board and the handlers only; the visible list
 * follows at the next refresh. refresh also starts the repeating timer while the board holds
 * something and drops it once the board is empty, so after a post to an idle board something has
 * to call refresh.
 */
#include "Bubbles.h"

#include <QJSEngine>
#include <QPointer>
#include <QVariantMap>
#include <time.h>

using namespace TarvelKit;

namespace {

double monotonicSeconds()
{
    timespec now{};
    // A monotonic clock, so setting the system time neither shortens nor prolongs a bubble's life.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool sameBubbles(const std::vector<Bubble>& a, const std::vector<Bubble>& b)
{
    if (a.size() != b.size())
        return false;
    // Compares position by position: the same bubbles in another order count as a change.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace

// An empty function would throw when now() calls it, so the monotonic clock takes its place.
Bubbles::Bubbles(std::function<double()> uptime, QObject* parent)
    : QObject(parent), m_uptime(uptime ? std::move(uptime) : std::function<double()>(monotonicSeconds))
{
}

Bubbles& Bubbles::shared()
{
    // Created on first use and never deleted, so it is not torn down with the static objects at
    // exit.
    static Bubbles* bubbles = new Bubbles();
    return *bubbles;
}

Bubbles* Bubbles::create(QQmlEngine*, QJSEngine*)
{
    Bubbles* bubbles = &shared();
    // Without this the QML engine could delete an object that C++ code goes on using.
    QJSEngine::setObjectOwnership(bubbles, QJSEngine::CppOwnership);
    return bubbles;
}

double Bubbles::now() const { return m_uptime(); }

std::optional<Bubble> Bubbles::post(const QUuid& owner, BubbleKind kind, const QString& text,
                                    const std::optional<QString>& key, const std::vector<BubbleButton>& buttons,
                                    Handler handler)
{
    std::optional<Bubble> bubble = m_board.post(owner, kind, text, key, buttons, now());
    // When the board yields no bubble, the handler is discarded with it.
    if (!bubble)
        return bubble;
    // A bubble updated in place keeps its id: the handler of what it said before must not answer
    // for what it says now.
    if (handler)
        m_handlers[bubble->id()] = std::move(handler);
    else
        m_handlers.erase(bubble->id());
    return bubble;
}

void Bubbles::remove(const QUuid& id)
{
    m_board.remove(id);
    m_handlers.erase(id);
}

void Bubbles::clear(const QUuid& owner, const QString& key)
{
    m_board.clear(owner, key);
    // The board does not report which bubbles it cleared, so the handlers are matched against what
    // is left.
    dropStaleHandlers();
}

void Bubbles::clear(const QUuid& owner)
{
    m_board.clear(owner);
    dropStaleHandlers();
}

void Bubbles::dropStaleHandlers()
{
    std::erase_if(m_handlers, [this](const auto& entry) {
        for (const Bubble& bubble : m_board.bubbles())
            if (bubble.id() == entry.first)
                return false;
        return true;
    });
}

void Bubbles::refresh()
{
    std::vector<Bubble> shown = m_board.update(now());
    // Say bubbles expire inside update; their handlers go with them.
    dropStaleHandlers();

    if (!sameBubbles(shown, m_visible)) {
        // Collects the bubbles present before and after with different content, while the old list
        // still exists. Those that came or went are announced by visibleChanged alone.
        std::vector<QUuid> changed;
        for (const Bubble& bubble : shown)
            for (const Bubble& before : m_visible)
                if (before.id() == bubble.id() && !(before == bubble))
                    changed.push_back(bubble.id());
        m_visible = std::move(shown);
        ++m_publications;
        emit visibleChanged();
        for (const QUuid& id : changed)
            emit bubbleChanged(id);
    }

    if (m_board.isEmpty()) {
        if (m_timer) {
            m_timer->stop();
            // Deleted later because refresh may be running from this very timer's timeout.
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    } else if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(refreshInterval);
        QPointer<Bubbles> self(this);
        connect(m_timer, &QTimer::timeout, this, [self] {
            if (self)
                self->refresh();
        });
        m_timer->start();
    }
}

void Bubbles::press(const QUuid& bubbleID, const QString& buttonID)
{
    // The handler is taken out first, since refresh would drop it as stale once the bubble is
    // gone. It is called last, so it finds the bubble removed and may post a new one; a second
    // press finds no handler.
    Handler handler;
    if (auto found = m_handlers.find(bubbleID); found != m_handlers.end()) {
        handler = std::move(found->second);
        m_handlers.erase(found);
    }
    m_board.remove(bubbleID);
    refresh();
    if (handler)
        handler(buttonID);
}

// QUuid also reads the form without braces that visibleBubbles hands out.
void Bubbles::press(const QString& bubbleID, const QString& buttonID) { press(QUuid(bubbleID), buttonID); }

QVariantList Bubbles::visibleBubbles() const
{
    // A bubble without a key carries an invalid QVariant there, which QML sees as undefined.
    QVariantList list;
    for (const Bubble& bubble : m_visible) {
        QVariantList buttons;
        for (const BubbleButton& button : bubble.buttons)
            buttons.append(QVariantMap{{QStringLiteral("id"), button.id}, {QStringLiteral("title"), button.title}});
        list.append(QVariantMap{
            {QStringLiteral("id"), bubble.id().toString(QUuid::WithoutBraces)},
            {QStringLiteral("owner"), bubble.owner.toString(QUuid::WithoutBraces)},
            {QStringLiteral("kind"), bubbleKindText(bubble.kind)},
            {QStringLiteral("text"), bubble.text},
            {QStringLiteral("key"), bubble.key ? QVariant(*bubble.key) : QVariant()},
            {QStringLiteral("buttons"), buttons},
        });
    }
    return list;
}

#include "moc_Bubbles.cpp"
