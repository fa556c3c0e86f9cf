/*
 * Keeps a list of events in which each new one stores a hash of its predecessor, and checks those
 * links on request. Appending and checking share one fingerprint function, which hashes the
 * event's own JSON encoding. That encoding includes the stored link, so each fingerprint depends
 * on the earlier events too. A change to the encoding therefore breaks the links of histories
 * already saved.
 */
#include "PetHistory.h"

#include "Crypto.h"

namespace TarvelKit {

namespace {

// Indexed by the enum's number, so the order must follow the declaration of Kind. The words enter
// the saved JSON and the fingerprints alike.
const char* const kindTexts[] = {"photosAdded", "cameToDesk", "learned", "renamed", "redrawn", "reissued"};

} // namespace

QString PetHistory::Event::text(Kind kind)
{
    return QString::fromLatin1(kindTexts[size_t(kind)]);
}

std::optional<PetHistory::Event::Kind> PetHistory::Event::kindFromText(const QString& text)
{
    for (const Kind kind : allKinds)
        if (text == QLatin1String(kindTexts[size_t(kind)]))
            return kind;
    return std::nullopt;
}

PetHistory::Event::Event(QUuid id, Kind kind, QDateTime date, std::map<QString, QString> detail, QString previous)
    : id(id), kind(kind), date(std::move(date)), detail(std::move(detail)), previous(std::move(previous))
{
}

PetHistory::Event PetHistory::Event::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    const auto id = k.required<QUuid>("id");
    const auto kind = k.required<Kind>("kind");
    auto date = k.required<QDateTime>("date");
    auto detail = k.required<std::map<QString, QString>>("detail");
    auto previous = k.required<QString>("previous");
    return Event(id, kind, std::move(date), std::move(detail), std::move(previous));
}

JSONValue PetHistory::Event::encode() const
{
    return JSONValue::Object{
        {"id", toJSON(id)},
        {"kind", toJSON(kind)},
        {"date", toJSON(date)},
        {"detail", toJSON(detail)},
        {"previous", previous},
    };
}

void PetHistory::append(Kind kind, std::map<QString, QString> detail, const QDateTime& date)
{
    // Taken before the push, while the last element is still the predecessor.
    QString previous = m_events.empty() ? QString() : fingerprint(m_events.back());
    m_events.push_back(Event(QUuid::createUuid(), kind, date, std::move(detail), std::move(previous)));
}

QString PetHistory::fingerprint(const Event& event)
{
    QByteArray bytes;
    try {
        // The date and id codecs always write whole-second UTC text and upper-case ids, whatever
        // form the caller's files use.
        bytes = event.encode().serialized(JSONFormat::canonical());
    } catch (const Error&) {
        // An event that cannot be encoded gets the digest of empty input, so the caller receives a
        // fingerprint in this case too.
        bytes.clear();
    }
    return sha256Hex(bytes);
}

bool PetHistory::isIntact() const
{
    // If the oldest event is removed, the next one moves to the front still carrying a
    // fingerprint, and is caught here.
    if (!m_events.empty() && !m_events.front().previous.isEmpty())
        return false;
    // With events A, B and C, a change to A's encoded content shows at i = 1, where B still holds
    // the old fingerprint.
    for (size_t i = 1; i < m_events.size(); ++i)
        if (m_events[i].previous != fingerprint(m_events[i - 1]))
            return false;
    return true;
}

PetHistory PetHistory::decode(const JSONDecoder& d)
{
    // Loads the events without checking their links; a caller that needs an unbroken chain has to
    // ask isIntact().
    return PetHistory(d.keyed().required<std::vector<Event>>("events"));
}

JSONValue PetHistory::encode() const
{
    return JSONValue::Object{{"events", toJSON(m_events)}};
}

PetHistory::Event::Kind JSONCodec<PetHistory::Event::Kind>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto kind = PetHistory::Event::kindFromText(text))
        return *kind;
    d.dataCorrupted(QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(text));
}

} // namespace TarvelKit
