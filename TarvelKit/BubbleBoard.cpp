/*
 * Keeps the list of bubbles and decides which of them show. A post cuts the text, drops a repeated
 * saying, then either rewrites the owner's bubble with the same key or appends a new one. An
 * update expires old say bubbles, picks alerts, chatty bubbles and statuses in that order, and
 * notes when each was first shown. The next update reads those notes, so a say bubble's time runs
 * from its first showing, not from its post. Posts and updates must therefore take `now` from the
 * same clock.
 */
#include "BubbleBoard.h"

#include "Crypto.h"
#include "TextKit.h"

#include <QHashFunctions>
#include <algorithm>
#include <QSet>

namespace TarvelKit {

QString bubbleKindText(BubbleKind kind)
{
    switch (kind) {
    case BubbleKind::say:
        return QStringLiteral("say");
    case BubbleKind::think:
        return QStringLiteral("think");
    case BubbleKind::status:
        return QStringLiteral("status");
    case BubbleKind::alert:
        return QStringLiteral("alert");
    }
    return {};
}

std::optional<BubbleKind> bubbleKindFromText(const QString& text)
{
    // Searching the texts of the listed kinds keeps the two directions in step; a kind left out of
    // allBubbleKinds could be written but not read back.
    for (BubbleKind kind : allBubbleKinds())
        if (bubbleKindText(kind) == text)
            return kind;
    return std::nullopt;
}

const std::vector<BubbleKind>& allBubbleKinds()
{
    static const std::vector<BubbleKind> kinds{BubbleKind::say, BubbleKind::think, BubbleKind::status,
                                               BubbleKind::alert};
    return kinds;
}

size_t qHash(BubbleKind kind, size_t seed)
{
    return qHash(bubbleKindText(kind), seed);
}

BubbleKind JSONCodec<BubbleKind>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto kind = bubbleKindFromText(text))
        return *kind;
    d.dataCorrupted(QStringLiteral("Cannot initialize BubbleKind from invalid String value %1").arg(text));
}

bool operator==(const BubbleButton& a, const BubbleButton& b)
{
    return canonicallyEqual(a.id, b.id) && canonicallyEqual(a.title, b.title);
}

Bubble::Bubble(QUuid id, QUuid owner, BubbleKind kind, QString text, std::optional<QString> key,
               std::vector<BubbleButton> buttons, double posted)
    : owner(owner), kind(kind), text(std::move(text)), key(std::move(key)), buttons(std::move(buttons)),
      posted(posted), m_id(id)
{
}

bool operator==(const Bubble& a, const Bubble& b)
{
    // Two absent keys count as equal. Once the first test holds, a set a.key means b.key is set
    // too, so both can be dereferenced.
    const bool sameKey = a.key.has_value() == b.key.has_value() && (!a.key || canonicallyEqual(*a.key, *b.key));
    return a.m_id == b.m_id && a.owner == b.owner && a.kind == b.kind && canonicallyEqual(a.text, b.text) && sameKey
           && a.buttons == b.buttons && a.posted == b.posted;
}

namespace {

bool isChatty(BubbleKind kind) { return kind == BubbleKind::say || kind == BubbleKind::think; }

QString cutText(const QString& text)
{
    if (graphemeCount(text) <= BubbleBoard::maxLength)
        return text;
    // Leaves room for the ellipsis: 41 characters become 39 plus the ellipsis, 40 in all, while a
    // text of exactly 40 stays whole. Counting graphemes keeps an emoji or accented letter from
    // being split.
    return graphemePrefix(text, BubbleBoard::maxLength - 1) + QChar(0x2026);
}

} // namespace

std::optional<Bubble> BubbleBoard::post(const QUuid& owner, BubbleKind kind, const QString& text,
                                        const std::optional<QString>& key, const std::vector<BubbleButton>& buttons,
                                        double now)
{
    // Cut before the repeat check, so two long texts that differ only after their 39th character
    // count as the same saying.
    const QString cut = cutText(text);

    if (kind == BubbleKind::say) {
        // Sayings whose window has passed can never hold a post back again: forget them, so the
        // memory holds only the last half minute of speech.
        std::erase_if(m_lastSaid, [now](const auto& entry) { return !(now - entry.second < repeatWindow); });
        // Texts that are canonically equivalent are the same saying.
        const QString repeatKey = uuidText(owner) + u'|' + canonicalForm(cut);
        if (auto said = m_lastSaid.find(repeatKey); said != m_lastSaid.end() && now - said->second < repeatWindow)
            return std::nullopt;
        // Only an accepted say moves the time. Said at 0, a repeat at 20 is dropped without
        // extending the wait, and one at 30 is accepted.
        m_lastSaid[repeatKey] = now;
    }

    if (key) {
        for (Bubble& bubble : m_bubbles) {
            if (bubble.owner == owner && bubble.key && canonicallyEqual(*bubble.key, *key)) {
                // The id, the place on the board and the `posted` time stay. An update thus does
                // not restart the display time: a say first shown at 10 and rewritten at 13 still
                // goes at 14.
                bubble.kind = kind;
                bubble.text = cut;
                bubble.buttons = buttons;
                return bubble;
            }
        }
    }

    m_bubbles.push_back(Bubble(QUuid::createUuid(), owner, kind, cut, key, buttons, now));
    return m_bubbles.back();
}

std::vector<Bubble> BubbleBoard::update(double now)
{
    // Expire say bubbles that have been on show long enough.
    std::erase_if(m_bubbles, [&](const Bubble& bubble) {
        if (bubble.kind != BubbleKind::say)
            return false;
        // A say bubble no update has returned yet has no entry and stays, so one held back by
        // `quiet` or by the chatty limit still gets its full time later.
        const auto shown = m_shownAt.constFind(bubble.id());
        return shown != m_shownAt.cend() && now - *shown >= sayDuration;
    });

    // These point into m_bubbles, which must not change until the chosen bubbles have been copied
    // into `shown`.
    std::vector<const Bubble*> alerts, chatty, statuses;
    // Shared by the alert and chatty passes: alerts go first and claim their owner, which keeps
    // that piece's chatty bubbles back.
    QSet<QUuid> showing;
    showing.reserve(qsizetype(m_bubbles.size()));
    for (const Bubble& bubble : m_bubbles) {
        if (bubble.kind == BubbleKind::alert && !showing.contains(bubble.owner)) {
            showing.insert(bubble.owner);
            alerts.push_back(&bubble);
        }
    }
    if (!quiet) {
        for (const Bubble& bubble : m_bubbles) {
            if (qint64(chatty.size()) >= maxChatty)
                break;
            if (isChatty(bubble.kind) && !showing.contains(bubble.owner)) {
                showing.insert(bubble.owner);
                chatty.push_back(&bubble);
            }
        }
    }
    // A set of its own, so a piece can show its status beside an alert or a chatty bubble.
    QSet<QUuid> withStatus;
    withStatus.reserve(qsizetype(m_bubbles.size()));
    // Walking backwards makes the first status met for an owner its last on the board; the
    // statuses also come out in reverse board order.
    for (auto it = m_bubbles.rbegin(); it != m_bubbles.rend(); ++it) {
        if (it->kind == BubbleKind::status && !withStatus.contains(it->owner)) {
            withStatus.insert(it->owner);
            statuses.push_back(&*it);
        }
    }

    std::vector<Bubble> shown;
    shown.reserve(alerts.size() + chatty.size() + statuses.size());
    for (const auto* list : {&alerts, &chatty, &statuses})
        for (const Bubble* bubble : *list)
            shown.push_back(*bubble);

    // Only the first showing is noted; overwriting it on each update would keep a say bubble from
    // ever expiring.
    for (const Bubble& bubble : shown)
        if (!m_shownAt.contains(bubble.id()))
            m_shownAt.insert(bubble.id(), now);
    // Forget the first-shown times of bubbles that have left the board (only when there are any).
    size_t live = 0;
    // Counts the entries whose bubble is still on the board. With 3 entries and 2 of them live,
    // one is stale and the sweep below runs; equal numbers mean there is nothing to drop.
    for (const Bubble& bubble : m_bubbles)
        live += m_shownAt.contains(bubble.id()) ? 1 : 0;
    if (live != size_t(m_shownAt.size())) {
        QSet<QUuid> onBoard;
        onBoard.reserve(qsizetype(m_bubbles.size()));
        for (const Bubble& bubble : m_bubbles)
            onBoard.insert(bubble.id());
        m_shownAt.removeIf([&](const auto& entry) { return !onBoard.contains(entry.key()); });
    }
    return shown;
}

void BubbleBoard::remove(const QUuid& id)
{
    // An unknown id changes nothing. The first-shown time is left behind here and dropped by the
    // next update.
    std::erase_if(m_bubbles, [&](const Bubble& bubble) { return bubble.id() == id; });
}

void BubbleBoard::clear(const QUuid& owner, const QString& key)
{
    std::erase_if(m_bubbles, [&](const Bubble& bubble) {
        return bubble.owner == owner && bubble.key && canonicallyEqual(*bubble.key, key);
    });
}

void BubbleBoard::clear(const QUuid& owner)
{
    // Remembered sayings are kept, so clearing a piece does not let it repeat itself sooner.
    std::erase_if(m_bubbles, [&](const Bubble& bubble) { return bubble.owner == owner; });
}

} // namespace TarvelKit
