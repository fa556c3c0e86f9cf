#pragma once

// The speech bubbles of every piece on the ledge, and the rules that keep the ledge quiet enough:
// long texts are cut, a piece does not repeat itself within half a minute, a keyed bubble is
// updated in place, spoken bubbles vanish a few seconds after they first showed, at most two
// chatty bubbles show at a time, and each piece shows at most one alert, one chatty bubble and
// one status line. The board reads no clock: every call that needs the time takes `now`, seconds
// on a monotonic clock of the caller's choosing.

#include "JSONCoding.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

enum class BubbleKind {
    say,    // spoken words: shown for a while, not repeated within the repeat window
    think,  // a thought: chatty like say, but never expires by itself
    status, // a status line: one per piece, the last on the board wins
    alert,  // a question or warning: shown first, one per piece
};

// "say", "think", "status", "alert".
TARVELKIT_EXPORT QString bubbleKindText(BubbleKind kind);
TARVELKIT_EXPORT std::optional<BubbleKind> bubbleKindFromText(const QString& text);
// Every kind, in declaration order.
TARVELKIT_EXPORT const std::vector<BubbleKind>& allBubbleKinds();
TARVELKIT_EXPORT size_t qHash(BubbleKind kind, size_t seed = 0);

template <>
struct TARVELKIT_EXPORT JSONCodec<BubbleKind> {
    static const char* expected() { return "a string"; }
    static BubbleKind decode(const JSONDecoder& d);
    static JSONValue encode(BubbleKind v) { return bubbleKindText(v); }
};

struct TARVELKIT_EXPORT BubbleButton {
    QString id;    // what the caller tells the buttons apart by
    QString title; // the label on the button

    BubbleButton(QString id, QString title) : id(std::move(id)), title(std::move(title)) {}
    friend TARVELKIT_EXPORT bool operator==(const BubbleButton& a, const BubbleButton& b);
};

class BubbleBoard;

// One bubble. Only the board makes them.
class TARVELKIT_EXPORT Bubble {
public:
    QUuid owner;                      // the placed piece the bubble belongs to
    BubbleKind kind;
    QString text;                     // at most `BubbleBoard::maxLength` characters once posted
    std::optional<QString> key;       // update-in-place key
    std::vector<BubbleButton> buttons;
    double posted;                    // `now` of the post that made it

    // Set when the bubble is made; never changes.
    const QUuid& id() const { return m_id; }

    friend TARVELKIT_EXPORT bool operator==(const Bubble& a, const Bubble& b);

private:
    friend class BubbleBoard;
    Bubble(QUuid id, QUuid owner, BubbleKind kind, QString text, std::optional<QString> key,
           std::vector<BubbleButton> buttons, double posted);

    QUuid m_id;
};

// A plain value; the caller serialises access to its copy.
class TARVELKIT_EXPORT BubbleBoard {
public:
    static constexpr qint64 maxChatty = 2;      // chatty bubbles shown at once, over all pieces
    static constexpr double sayDuration = 4.0;  // seconds a say bubble stays once shown
    static constexpr double repeatWindow = 30.0; // seconds before a piece may say the same again
    static constexpr qint64 maxLength = 40;     // characters (user-perceived) of a bubble's text

    // While true no say or think bubble is shown.
    bool quiet = false;

    // All current bubbles, in board order.
    const std::vector<Bubble>& bubbles() const { return m_bubbles; }
    bool isEmpty() const { return m_bubbles.empty(); }

    // Adds a bubble, or updates in place the owner's bubble with the same key. Answers the bubble
    // as it now stands, or none when a say repeated within the repeat window was dropped (the
    // board is then left as it was).
    std::optional<Bubble> post(const QUuid& owner, BubbleKind kind, const QString& text,
                               const std::optional<QString>& key, const std::vector<BubbleButton>& buttons,
                               double now);

    // What to show now, in display order: each piece's first alert, then up to two chatty bubbles
    // (one per piece, none for a piece showing an alert), then each piece's last status. Drops
    // say bubbles shown for `sayDuration` or more and notes when each bubble was first shown.
    std::vector<Bubble> update(double now);

    void remove(const QUuid& id);
    // Removes the owner's bubbles that carry this key.
    void clear(const QUuid& owner, const QString& key);
    // Removes all bubbles of the owner.
    void clear(const QUuid& owner);

    // How many sayings the repeat rule still remembers. Sayings older than the repeat window can
    // no longer hold a post back and are forgotten, so this stays small however long the board lives.
    qsizetype rememberedSayings() const { return qsizetype(m_lastSaid.size()); }

private:
    std::vector<Bubble> m_bubbles;
    QHash<QUuid, double> m_shownAt;      // first update that returned each bubble
    std::map<QString, double> m_lastSaid; // repeat key -> `now` of its last accepted say
};

} // namespace TarvelKit
