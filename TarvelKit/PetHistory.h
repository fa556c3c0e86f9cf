#pragma once

// A pet's life as a list of events, oldest first. Each event carries the fingerprint of the event
// before it, so the list is a hash chain: an event changed, removed or moved after it was written
// shows as a break (`isIntact`). The app keeps the list as "history.json" in the pet's package.

#include "JSONCoding.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

class TARVELKIT_EXPORT PetHistory {
public:
    struct TARVELKIT_EXPORT Event {
        enum class Kind { photosAdded, cameToDesk, learned, renamed, redrawn, reissued };
        static constexpr std::array<Kind, 6> allKinds{Kind::photosAdded, Kind::cameToDesk, Kind::learned,
                                                      Kind::renamed,     Kind::redrawn,    Kind::reissued};
        // The case's text is its name.
        static QString text(Kind kind);
        static std::optional<Kind> kindFromText(const QString& text);

        QUuid id;                            // random, set when the event is appended
        Kind kind;
        QDateTime date;                      // as the caller gave it
        std::map<QString, QString> detail;   // free details chosen for the kind
        QString previous;                    // fingerprint of the event before; empty for the first

        // All five fields; the date by its exact time value.
        bool operator==(const Event&) const = default;

        // Every key is required.
        static Event decode(const JSONDecoder& d);
        // "id" (upper case), "kind", "date", "detail", "previous", always.
        JSONValue encode() const;

    private:
        friend class PetHistory;
        Event(QUuid id, Kind kind, QDateTime date, std::map<QString, QString> detail, QString previous);
    };

    using Kind = Event::Kind;

    PetHistory() = default;
    explicit PetHistory(std::vector<Event> events) : m_events(std::move(events)) {}

    const std::vector<Event>& events() const { return m_events; }

    // Adds an event with a fresh random id that chains to the last event.
    void append(Kind kind, std::map<QString, QString> detail, const QDateTime& date);

    // SHA-256, as 64 lower-case hex digits, over the event's canonical bytes: compact JSON with
    // sorted keys, "/" written as "\/", text beyond ASCII as raw UTF-8, the date as whole-second
    // UTC ISO-8601 text with "Z" and the id in upper case. Whatever date form a file uses, the
    // fingerprint stays the same across a save and a reload.
    static QString fingerprint(const Event& event);

    // The first event chains to nothing and every later one to the fingerprint of the one before.
    // An empty history is intact. The last event is covered by its own `previous` only.
    bool isIntact() const;

    bool operator==(const PetHistory&) const = default;

    static PetHistory decode(const JSONDecoder& d);
    JSONValue encode() const;

private:
    std::vector<Event> m_events;
};

template <>
struct TARVELKIT_EXPORT JSONCodec<PetHistory::Event::Kind> {
    static const char* expected() { return "a string"; }
    static PetHistory::Event::Kind decode(const JSONDecoder& d);
    static JSONValue encode(PetHistory::Event::Kind v) { return PetHistory::Event::text(v); }
};

} // namespace TarvelKit
