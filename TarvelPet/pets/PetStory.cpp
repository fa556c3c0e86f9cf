/*
 * Turns a pet's recorded events and identity card into entries for a timeline. moments() sends the
 * history's events one by one through moment(), appends the entries that come from the card and
 * sorts the whole by date. The small helpers read an event's detail map and give a fallback where
 * a key is missing, so an incomplete event still yields an entry. Titles are translated at the
 * moment of the call, so a story made earlier keeps the language it was made in.
 */
#include "pets/PetStory.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

QString storyTr(const char* text)
{
    return QCoreApplication::translate("PetStory", text);
}

QString storyDetail(const TarvelKit::PetHistory::Event& event, const char* key)
{
    const auto found = event.detail.find(QString::fromLatin1(key));
    return found == event.detail.end() ? QString() : found->second;
}

// Keeps a missing picture apart from an empty one: no "picture" key gives no value, while a key
// with empty text gives an empty string.
std::optional<QString> storyPicture(const TarvelKit::PetHistory::Event& event)
{
    const auto found = event.detail.find(QStringLiteral("picture"));
    if (found == event.detail.end())
        return std::nullopt;
    return found->second;
}

// A whole decimal number of digits only (an optional sign); 1 for anything else.
qint64 storyCount(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // toLongLong() ignores spaces around a number, so " 3 " would parse; comparing with the
    // trimmed text turns it into 1. An event without a "count" arrives here as empty text, fails
    // to parse and also gives 1.
    if (!ok || text.trimmed() != text)
        return 1;
    return value;
}

QString storyQuoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

} // namespace

namespace PetStory {

PetStoryMoment moment(const TarvelKit::PetHistory::Event& event,
                      const std::optional<TarvelKit::GenerationProfile>& profile, const QStringList& languages)
{
    using EventKind = TarvelKit::PetHistory::Kind;
    using Kind = PetStoryMoment::Kind;
    PetStoryMoment moment;
    // Upper-case hexadecimal text cannot equal the lower-case "born" and "home" that moments()
    // gives the card's entries.
    moment.id = event.id.toString(QUuid::WithoutBraces).toUpper();
    moment.date = event.date;
    switch (event.kind) {
    case EventKind::photosAdded:
        moment.kind = Kind::photos;
        moment.title = storyTr("Photos it was made from: %1").arg(storyCount(storyDetail(event, "count")));
        break;
    case EventKind::cameToDesk:
        moment.kind = Kind::joined;
        moment.title = storyTr("Joined TarvelPet");
        moment.picture = storyPicture(event);
        break;
    case EventKind::learned: {
        moment.kind = Kind::learned;
        const QString move = storyDetail(event, "move");
        QString named = move;
        if (profile && !move.isEmpty()) {
            // A move the profile does not know keeps its raw name in the title and leaves the
            // moment without a pack. The title is resolved first because the next step moves the
            // pack away.
            if (std::optional<TarvelKit::GenerationProfile::PackSpec> pack = profile->pack(move)) {
                named = pack->title.resolved(languages);
                moment.pack = std::move(pack);
            }
        }
        moment.title = storyTr("Learned %1").arg(storyQuoted(named));
        break;
    }
    case EventKind::renamed:
        moment.kind = Kind::renamed;
        moment.title = storyTr("Was named %1").arg(storyQuoted(storyDetail(event, "name")));
        break;
    case EventKind::redrawn:
        moment.kind = Kind::redrawn;
        moment.title = storyTr("Got a new look");
        moment.picture = storyPicture(event);
        break;
    case EventKind::reissued:
        moment.kind = Kind::reissued;
        moment.title = storyTr("Got a new ID card");
        break;
    }
    return moment;
}

std::vector<PetStoryMoment> moments(const TarvelKit::PetHistory& history, const TarvelKit::PetCard& card,
                                    const std::optional<TarvelKit::GenerationProfile>& profile,
                                    const QStringList& languages)
{
    std::vector<PetStoryMoment> all;
    for (const TarvelKit::PetHistory::Event& event : history.events())
        all.push_back(moment(event, profile, languages));
    // The card's entries are appended after the events, which decides their place among equal
    // dates. An approximate birthday is left out, since the timeline would show it as an exact
    // day.
    if (card.birthday && !card.birthdayIsApproximate)
        all.push_back({QStringLiteral("born"), PetStoryMoment::Kind::born, *card.birthday, storyTr("Was born"), {}, {}});
    if (card.cameHome)
        all.push_back({QStringLiteral("home"), PetStoryMoment::Kind::cameHome, *card.cameHome, storyTr("Came home"), {}, {}});
    // The sort has to be stable: the comparison sees dates and nothing else, so a plain sort could
    // shuffle entries of the same date.
    std::stable_sort(all.begin(), all.end(),
                     [](const PetStoryMoment& a, const PetStoryMoment& b) { return a.date > b.date; });
    return all;
}

QString icon(PetStoryMoment::Kind kind)
{
    switch (kind) {
    case PetStoryMoment::Kind::photos: return QStringLiteral("camera");
    case PetStoryMoment::Kind::joined: return QStringLiteral("star");
    case PetStoryMoment::Kind::learned: return QStringLiteral("sparkles");
    case PetStoryMoment::Kind::renamed: return QStringLiteral("text-cursor");
    case PetStoryMoment::Kind::redrawn: return QStringLiteral("paintbrush");
    case PetStoryMoment::Kind::reissued: return QStringLiteral("contact");
    case PetStoryMoment::Kind::born: return QStringLiteral("cake");
    case PetStoryMoment::Kind::cameHome: return QStringLiteral("house");
    }
    return {};
}

} // namespace PetStory
