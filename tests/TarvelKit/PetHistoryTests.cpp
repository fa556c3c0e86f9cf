/*
 * Checks the event list of a pet, in which each event after the first stores the fingerprint of
 * the one before it. Events go in through append, or ready made through the constructor that takes
 * a vector, and isIntact then tells whether the links still match. The tests start from a sound
 * chain, alter a copy of its events, and ask again. Others pin the exact text that is hashed and
 * the JSON form that is saved. The two texts differ in layout, so the links depend on an event's
 * fields and not on how a file is spaced.
 */
#include "PetHistory.h"

#include "Crypto.h"
#include "ISO8601.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace TarvelKit;
using EventKind = PetHistory::Kind;
using Event = PetHistory::Event;
using Detail = std::map<QString, QString>;

namespace {

// Text that does not parse gives a null QDateTime instead of failing, so a mistyped literal shows
// up only in the expectations that use it.
QDateTime at(const char* text)
{
    return parseISO8601(QString::fromLatin1(text)).value_or(QDateTime());
}

// A SHA-256 digest has 32 bytes, hence 64 hex digits. Upper-case digits are refused because links
// are compared as text.
bool isLowerHex64(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// Builds the chain in two passes: append supplies the kinds, details and dates, then the ids are
// replaced and the links computed afresh.
PetHistory threeEvents()
{
    PetHistory h;
    h.append(EventKind::photosAdded, {{"count", "2"}, {"fingerprint", "ab/cd"}}, at("2024-05-01T09:30:00Z"));
    h.append(EventKind::cameToDesk, {}, at("2024-05-01T09:45:10Z"));
    h.append(EventKind::renamed, {{"name", "Mochi \u00e9\u732b"}}, at("2024-05-02T18:00:00Z"));
    // Fixed ids, linked again, so every run changes the same bytes.
    std::vector<Event> events = h.events();
    // Needs at least as many ids as there are append calls above, since the loop below indexes it
    // by event.
    const char* ids[] = {"{3f2b6c1e-9a4d-4e0b-8c7a-1d2e3f4a5b6c}", "{a0b1c2d3-e4f5-4a6b-9c8d-7e6f5a4b3c2d}",
                         "{00000000-1111-4222-8333-444455556666}"};
    // Must run from first to last: the fingerprint of event i - 1 covers its id and its own link,
    // so both have to be final before event i stores it. The first event links to nothing and gets
    // an empty string.
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].id = QUuid(QString::fromLatin1(ids[i]));
        events[i].previous = i == 0 ? QString() : PetHistory::fingerprint(events[i - 1]);
    }
    return PetHistory(events);
}

// Takes the vector by value, so callers that pass a named vector keep their own copy unchanged.
PetHistory withEvents(std::vector<Event> events)
{
    return PetHistory(std::move(events));
}

} // namespace

TEST(PetHistory, AppendingChainsEachEventToTheOneBefore)
{
    PetHistory h;
    EXPECT_TRUE(h.isIntact());
    h.append(EventKind::cameToDesk, {}, at("2024-05-01T09:30:00Z"));
    ASSERT_EQ(h.events().size(), 1u);
    // The empty link marks the start of the chain; isIntact refuses a first event that holds
    // anything else.
    EXPECT_EQ(h.events()[0].previous, QString());
    EXPECT_FALSE(h.events()[0].id.isNull());
    EXPECT_TRUE(h.isIntact());

    h.append(EventKind::learned, {{"pack", "tricks"}}, at("2024-05-02T10:00:00Z"));
    ASSERT_EQ(h.events().size(), 2u);
    const Event& second = h.events()[1];
    EXPECT_EQ(second.previous, PetHistory::fingerprint(h.events()[0]));
    EXPECT_TRUE(isLowerHex64(second.previous)) << second.previous.toStdString();
    EXPECT_EQ(second.kind, EventKind::learned);
    EXPECT_EQ(second.detail, (Detail{{"pack", "tricks"}}));
    EXPECT_EQ(second.date, at("2024-05-02T10:00:00Z"));
    EXPECT_NE(second.id, h.events()[0].id);
    EXPECT_TRUE(h.isIntact());
}

TEST(PetHistory, FingerprintHashesTheCompactCanonicalForm)
{
    PetHistory h;
    // The 250 ms do not reach the canonical text, so two events that differ only in the fraction
    // of their second share a fingerprint.
    h.append(EventKind::photosAdded, {{"fingerprint", "a/b"}, {"count", "2"}, {"name", "\u732b"}},
             at("2024-05-01T09:30:00Z").addMSecs(250));
    Event e = h.events()[0];
    e.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // Any text will do here: encoding and hashing take the link as it stands and do not check it
    // against a chain.
    e.previous = QStringLiteral("p");
    // Sorted keys at every level, no blanks, "/" escaped, raw UTF-8, whole seconds, upper-case id.
    const QByteArray canonical =
        "{\"date\":\"2024-05-01T09:30:00Z\",\"detail\":{\"count\":\"2\",\"fingerprint\":\"a\\/b\","
        "\"name\":\"\xe7\x8c\xab\"},\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"kind\":\"photosAdded\","
        "\"previous\":\"p\"}";
    // Compared as bytes before the hash is, so a change in the serializer shows as readable text
    // and not just as another digest. Such a change would give existing events new fingerprints
    // and break the links already saved.
    EXPECT_EQ(e.encode().serialized(JSONFormat::canonical()), canonical);
    EXPECT_EQ(PetHistory::fingerprint(e), sha256Hex(canonical));
    EXPECT_TRUE(isLowerHex64(PetHistory::fingerprint(e)));

    // Equal fields with another id give another fingerprint.
    Event other = e;
    other.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950f}"));
    EXPECT_NE(PetHistory::fingerprint(other), PetHistory::fingerprint(e));
}

TEST(PetHistory, ChangingRemovingOrReorderingEventsBreaksTheChain)
{
    const PetHistory h = threeEvents();
    // Without a sound start, every EXPECT_FALSE below would pass for the wrong reason.
    ASSERT_TRUE(h.isIntact());

    using Change = std::function<void(std::vector<Event>&)>;
    // Changing a field of event 0 or 1 leaves the next event holding the old fingerprint. Removing
    // the first event puts one with a non-empty link at the start. Removing the middle one leaves
    // the last linked to a fingerprint that its new neighbour, event 0, does not have; swapping
    // does the same to the event that moves forward. An added key counts even with an empty value,
    // as the key itself is hashed.
    const std::pair<const char*, Change> changes[] = {
        {"detail", [](auto& e) { e[0].detail[QStringLiteral("count")] = QStringLiteral("3"); }},
        {"detail key added", [](auto& e) { e[1].detail[QStringLiteral("x")] = QString(); }},
        {"date", [](auto& e) { e[0].date = e[0].date.addSecs(1); }},
        {"kind", [](auto& e) { e[1].kind = EventKind::redrawn; }},
        {"id", [](auto& e) { e[0].id = QUuid::createUuid(); }},
        {"first previous", [](auto& e) { e[0].previous = PetHistory::fingerprint(e[2]); }},
        {"last previous", [](auto& e) { e[2].previous = PetHistory::fingerprint(e[0]); }},
        {"first removed", [](auto& e) { e.erase(e.begin()); }},
        {"middle removed", [](auto& e) { e.erase(e.begin() + 1); }},
        {"swapped", [](auto& e) { std::swap(e[1], e[2]); }},
    };
    for (const auto& [name, change] : changes) {
        // A fresh copy for each case, so that one change cannot hide the effect of the next.
        std::vector<Event> events = h.events();
        change(events);
        EXPECT_FALSE(withEvents(events).isIntact()) << name;
    }

    // The last event is covered by its own link only: its other fields may change unseen.
    std::vector<Event> events = h.events();
    events[2].detail[QStringLiteral("name")] = QStringLiteral("Other");
    EXPECT_TRUE(withEvents(events).isIntact());

    // Whatever else it holds, a history whose first event links to something is not intact.
    std::vector<Event> single{h.events()[0]};
    single[0].previous = QStringLiteral("0");
    EXPECT_FALSE(withEvents(single).isIntact());
}

TEST(PetHistory, ChangingAnyByteOfAnEarlierEventBreaksTheChain)
{
    const PetHistory h = threeEvents();
    // Every event but the last is covered by the link of the event after it.
    for (size_t index = 0; index + 1 < h.events().size(); ++index) {
        const QByteArray original = h.events()[index].encode().serialized(JSONFormat::canonical());
        int broken = 0;
        for (qsizetype i = 0; i < original.size(); ++i) {
            // Each mask flips a single bit. 0x20 switches the case of an ASCII letter ('F' 0x46
            // becomes 'f' 0x66), while 0x01 turns '0' into '1', which often still decodes as a
            // different event.
            for (const char flip : {char(0x01), char(0x02), char(0x20), char(0x40)}) {
                QByteArray bytes = original;
                bytes[i] = char(bytes[i] ^ flip);
                std::optional<Event> changed;
                try {
                    // Only DecodeError counts as a refusal; an exception of another type leaves
                    // the loop and fails the test.
                    changed = decodeJSON<Event>(bytes);
                } catch (const DecodeError&) {
                    continue; // no longer an event at all: the file would not read
                }
                std::vector<Event> events = h.events();
                // The following event is left alone, so it still holds the fingerprint of the
                // unchanged one.
                events[index] = *changed;
                if (*changed == h.events()[index]) {
                    // Another spelling of the same event (hex digits of the id in lower case, say):
                    // the event's canonical bytes and so the chain are unchanged.
                    EXPECT_EQ(changed->encode().serialized(JSONFormat::canonical()), original);
                    EXPECT_TRUE(withEvents(events).isIntact());
                    continue;
                }
                EXPECT_FALSE(withEvents(events).isIntact())
                    << "event " << index << " byte " << i << ": " << bytes.constData();
                ++broken;
            }
        }
        // There are four tries per byte, so more than a quarter of them must decode to a different
        // event: for 200 bytes, over 200 of 800. Otherwise the loop could pass with nearly
        // everything skipped as unreadable.
        EXPECT_GT(broken, original.size()) << "event " << index; // the test really changed events
    }
}

TEST(PetHistory, SavingAndReadingKeepsTheChain)
{
    PetHistory h;
    h.append(EventKind::photosAdded, {{"count", "2"}}, at("2024-05-01T09:30:00Z").addMSecs(731));
    // 999 ms tells cutting off from rounding: a rounded date would read back as 09:45:11 and fail
    // the check below.
    h.append(EventKind::cameToDesk, {}, at("2024-05-01T09:45:10Z").addMSecs(999));
    h.append(EventKind::reissued, {}, at("2024-05-03T00:00:00Z"));
    ASSERT_TRUE(h.isIntact());

    const QByteArray file = encodeJSON(h);
    // The saved form puts blanks around the colon, unlike the canonical form. The chain survives
    // because links are computed from the canonical text of the decoded event.
    EXPECT_TRUE(file.contains("\"date\" : \"2024-05-01T09:30:00Z\""));
    EXPECT_TRUE(file.contains(uuidText(h.events()[0].id).toUtf8()));
    const PetHistory read = decodeJSON<PetHistory>(file);
    ASSERT_EQ(read.events().size(), 3u);
    EXPECT_TRUE(read.isIntact());
    for (size_t i = 0; i < 3; ++i) {
        // Equal although the dates in memory differ, since h still holds its milliseconds and
        // hashing leaves them out.
        EXPECT_EQ(PetHistory::fingerprint(read.events()[i]), PetHistory::fingerprint(h.events()[i]));
        EXPECT_EQ(read.events()[i].id, h.events()[i].id);
    }
    // The fractions of a second are gone from the dates read back.
    EXPECT_NE(read, h);
    EXPECT_EQ(read.events()[1].date, at("2024-05-01T09:45:10Z"));
    // A second trip loses nothing more, because the dates are already whole seconds.
    EXPECT_EQ(decodeJSON<PetHistory>(encodeJSON(read)), read);
}

TEST(PetHistory, EventKeysAreAllRequired)
{
    const char* good = R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"learned",
        "date":"2024-05-01T09:30:00Z","detail":{"pack":"tricks"},"previous":""}]})";
    const PetHistory h = decodeJSON<PetHistory>(QByteArray(good));
    ASSERT_EQ(h.events().size(), 1u);
    // The id was read in lower case and is written in upper case, so both spellings name one
    // event.
    EXPECT_EQ(uuidText(h.events()[0].id), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(decodeJSON<PetHistory>(QByteArray(R"({"events":[]})")), PetHistory());

    // The first two lack a proper event list. Each of the others has one fault: no link, an
    // unknown kind, a bad id, a bad date, a number as a detail value, a null detail, a null link.
    // An empty link is fine, an absent or null one is not.
    const char* bad[] = {
        R"({})",
        R"({"events":{}})",
        R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"learned","date":"2024-05-01T09:30:00Z","detail":{}}]})",
        R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"born","date":"2024-05-01T09:30:00Z","detail":{},"previous":""}]})",
        R"({"events":[{"id":"not-a-uuid","kind":"learned","date":"2024-05-01T09:30:00Z","detail":{},"previous":""}]})",
        R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"learned","date":"May 1","detail":{},"previous":""}]})",
        R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"learned","date":"2024-05-01T09:30:00Z","detail":{"a":1},"previous":""}]})",
        R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"learned","date":"2024-05-01T09:30:00Z","detail":null,"previous":""}]})",
        R"({"events":[{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"learned","date":"2024-05-01T09:30:00Z","detail":{},"previous":null}]})",
    };
    for (const char* json : bad)
        EXPECT_THROW(decodeJSON<PetHistory>(QByteArray(json)), DecodeError) << json;

    for (const EventKind kind : Event::allKinds)
        EXPECT_EQ(Event::kindFromText(Event::text(kind)), kind);
    // An unknown kind gives nullopt here; it is decoding that turns it into an error.
    EXPECT_EQ(Event::kindFromText(QStringLiteral("Learned")), std::nullopt);
}
