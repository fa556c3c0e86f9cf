// The pet story's moments: one per history event, then the card's birthday and came-home day, the
// latest first with ties kept in that order, and the titles read from the events' details.

#include "pets/PetStory.h"

#include <gtest/gtest.h>

using TarvelKit::PetHistory;
using StoryKind = PetStoryMoment::Kind;

namespace {

// The year is fixed at 2025 and the clock at UTC, so two calls with the same month and day give
// equal instants. The tie cases need that equality to hold whatever the machine's time zone.
QDateTime storyDay(int month, int day, int hour = 12)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, 0), Qt::UTC);
}

// Just the three values a story can show are open to the caller; the rest of the card stays empty.
// With no arguments the card adds no moment, so a case then sees its history events alone.
TarvelKit::PetCard storyCard(std::optional<QDateTime> birthday = std::nullopt, bool approximate = false,
                             std::optional<QDateTime> cameHome = std::nullopt)
{
    return TarvelKit::PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::move(birthday), approximate,
                              std::move(cameHome));
}

// One pack, whose id is the text a learned event carries under "move". It has an English and a
// German title, so a case can tell which language was picked from the title alone.
TarvelKit::GenerationProfile storyProfile()
{
    TarvelKit::GenerationProfile profile;
    profile.packs.push_back({QStringLiteral("tricks-1"),
                             TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Little Tricks")},
                                                      {QStringLiteral("de"), QStringLiteral("Kleine Tricks")}},
                             std::nullopt, QStringLiteral("sparkles"), {QStringLiteral("spin")}, std::nullopt});
    return profile;
}

// Keeps the order of the moments, so comparing the result with a list of titles checks the sorting
// and the wording at once.
std::vector<QString> storyTitles(const std::vector<PetStoryMoment>& moments)
{
    std::vector<QString> titles;
    for (const PetStoryMoment& moment : moments)
        titles.push_back(moment.title);
    return titles;
}

} // namespace

TEST(PetStoryMoments, LatestFirstWithTiesInTheirOrder)
{
    const QStringList en{QStringLiteral("en")};
    struct Case {
        const char* name;
        PetHistory history;
        TarvelKit::PetCard card;
        std::vector<QString> titles;
    };
    // Appended as January, March, February. Simply turning this round would give February, March,
    // January, so the expected March, February, January can come only from comparing the dates.
    PetHistory months;
    months.append(PetHistory::Kind::reissued, {}, storyDay(1, 5));
    months.append(PetHistory::Kind::redrawn, {}, storyDay(3, 5));
    months.append(PetHistory::Kind::cameToDesk, {}, storyDay(2, 5));
    // Both events share one instant, and the card in this case adds a birthday and a homecoming at
    // that instant too. Equal dates must keep the order they were gathered in, so the sort has to
    // be stable.
    PetHistory tie;
    tie.append(PetHistory::Kind::reissued, {}, storyDay(4, 1));
    tie.append(PetHistory::Kind::redrawn, {}, storyDay(4, 1));
    const Case cases[] = {
        {"January, March, February", months, storyCard(),
         {QStringLiteral("Got a new look"), QStringLiteral("Joined TarvelPet"), QStringLiteral("Got a new ID card")}},
        {"an event and the birthday at one time, came home then too", tie,
         storyCard(storyDay(4, 1), false, storyDay(4, 1)),
         {QStringLiteral("Got a new ID card"), QStringLiteral("Got a new look"), QStringLiteral("Was born"),
          QStringLiteral("Came home")}},
        {"an approximate birthday gives no moment", PetHistory(), storyCard(storyDay(4, 1), true, storyDay(5, 1)),
         {QStringLiteral("Came home")}},
        {"an exact birthday ahead still counts", PetHistory(), storyCard(QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC)),
         {QStringLiteral("Was born")}},
        {"nothing recorded", PetHistory(), storyCard(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No profile is passed: none of these histories holds a learned event, whose title is the
        // one that looks up a pack.
        EXPECT_EQ(storyTitles(PetStory::moments(c.history, c.card, std::nullopt, en)), c.titles);
    }
}

TEST(PetStoryMoments, IdsKindsAndCardMoments)
{
    PetHistory history;
    history.append(PetHistory::Kind::photosAdded, {{QStringLiteral("count"), QStringLiteral("2")}}, storyDay(1, 1));
    // The event is on 1 January, the birthday on 1 February and the homecoming on 1 March, so the
    // latest-first result is home, born, event: the reverse of the order for ties.
    const auto moments = PetStory::moments(history, storyCard(storyDay(2, 1), false, storyDay(3, 1)), std::nullopt,
                                           {QStringLiteral("en")});
    // Stops the test here on a wrong count, since the lines below index up to moments[2].
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_EQ(moments[0].id, QStringLiteral("home"));
    EXPECT_EQ(moments[0].kind, StoryKind::cameHome);
    EXPECT_EQ(moments[1].id, QStringLiteral("born"));
    EXPECT_EQ(moments[1].kind, StoryKind::born);
    // An event's moment takes its id from the event itself, written in capitals without braces: 32
    // hex digits and 4 hyphens make the 36 characters checked below. The card's two moments have
    // fixed words instead.
    const QString eventId = history.events()[0].id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(moments[2].id, eventId);
    EXPECT_EQ(moments[2].id.size(), 36);
    EXPECT_EQ(moments[2].kind, StoryKind::photos);
    EXPECT_EQ(moments[2].date, storyDay(1, 1));
}

TEST(PetStoryMoments, TitlesPacksAndPicturesFromTheDetails)
{
    using Detail = std::map<QString, QString>;
    const std::optional<TarvelKit::GenerationProfile> profile = storyProfile();
    struct Case {
        const char* name;
        PetHistory::Kind kind;
        Detail detail;
        std::optional<TarvelKit::GenerationProfile> profile;
        // The case with "de-AT" has no title under that exact tag, so the regional tag must fall
        // back to the plain "de" title.
        QStringList languages;
        StoryKind expectedKind;
        // A photo count that is not a whole number reads as 1: "two", an empty text, "2.5" and a
        // missing count all give "Photos it was made from: 1".
        QString title;
        // Whether the move was found among the profile's packs. When it was not, the title shows
        // the raw move, as with "zoomies", and the moment carries no pack.
        bool pack;
        // Taken over for joined and redrawn moments. The reissued case has a picture in its
        // details and still expects none, so the detail must not be copied for each kind alike.
        std::optional<QString> picture;
    } cases[] = {
        {"count 2", PetHistory::Kind::photosAdded, {{"count", "2"}, {"fingerprint", "ab"}}, std::nullopt, {"en"},
         StoryKind::photos, "Photos it was made from: 2", false, std::nullopt},
        {"count missing", PetHistory::Kind::photosAdded, {}, std::nullopt, {"en"}, StoryKind::photos,
         "Photos it was made from: 1", false, std::nullopt},
        {"count a word", PetHistory::Kind::photosAdded, {{"count", "two"}}, std::nullopt, {"en"}, StoryKind::photos,
         "Photos it was made from: 1", false, std::nullopt},
        {"count empty", PetHistory::Kind::photosAdded, {{"count", ""}}, std::nullopt, {"en"}, StoryKind::photos,
         "Photos it was made from: 1", false, std::nullopt},
        {"count with a fraction", PetHistory::Kind::photosAdded, {{"count", "2.5"}}, std::nullopt, {"en"},
         StoryKind::photos, "Photos it was made from: 1", false, std::nullopt},
        {"learned a known pack", PetHistory::Kind::learned, {{"move", "tricks-1"}}, profile, {"en"}, StoryKind::learned,
         "Learned \u201CLittle Tricks\u201D", true, std::nullopt},
        {"learned, title in German", PetHistory::Kind::learned, {{"move", "tricks-1"}}, profile, {"de-AT"},
         StoryKind::learned, "Learned \u201CKleine Tricks\u201D", true, std::nullopt},
        {"learned an unknown pack", PetHistory::Kind::learned, {{"move", "zoomies"}}, profile, {"en"},
         StoryKind::learned, "Learned \u201Czoomies\u201D", false, std::nullopt},
        {"learned without a profile", PetHistory::Kind::learned, {{"move", "tricks-1"}}, std::nullopt, {"en"},
         StoryKind::learned, "Learned \u201Ctricks-1\u201D", false, std::nullopt},
        {"learned without a move", PetHistory::Kind::learned, {}, profile, {"en"}, StoryKind::learned,
         "Learned \u201C\u201D", false, std::nullopt},
        {"renamed", PetHistory::Kind::renamed, {{"name", "Bo"}}, std::nullopt, {"en"}, StoryKind::renamed,
         "Was named \u201CBo\u201D", false, std::nullopt},
        {"renamed without a name", PetHistory::Kind::renamed, {}, std::nullopt, {"en"}, StoryKind::renamed,
         "Was named \u201C\u201D", false, std::nullopt},
        {"joined with a picture", PetHistory::Kind::cameToDesk, {{"picture", "history/still-1.png"}}, std::nullopt,
         {"en"}, StoryKind::joined, "Joined TarvelPet", false, QStringLiteral("history/still-1.png")},
        {"joined without one", PetHistory::Kind::cameToDesk, {}, std::nullopt, {"en"}, StoryKind::joined,
         "Joined TarvelPet", false, std::nullopt},
        {"redrawn", PetHistory::Kind::redrawn, {{"picture", "history/still-2.png"}}, std::nullopt, {"en"},
         StoryKind::redrawn, "Got a new look", false, QStringLiteral("history/still-2.png")},
        {"reissued", PetHistory::Kind::reissued, {{"picture", "x.png"}}, std::nullopt, {"en"}, StoryKind::reissued,
         "Got a new ID card", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PetHistory history;
        // The event goes through a real history and is read back from it, so the moment is built
        // from an event with an id and date as the history stores them.
        history.append(c.kind, c.detail, storyDay(6, 1));
        const PetStoryMoment moment = PetStory::moment(history.events()[0], c.profile, c.languages);
        EXPECT_EQ(moment.kind, c.expectedKind);
        EXPECT_EQ(moment.title, c.title);
        EXPECT_EQ(moment.pack.has_value(), c.pack);
        if (c.pack) {
            EXPECT_EQ(moment.pack->id, QStringLiteral("tricks-1"));
        }
        EXPECT_EQ(moment.picture, c.picture);
    }
}
