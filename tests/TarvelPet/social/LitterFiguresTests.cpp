// The litters' figures and texts as tables: the pet card's well, species lines, portrait
// addresses, the odds bars and average, a litter card's title, status line and fill, a kitten's
// picture, sex and controls, and the user's pets that may pair with a friend's pet.

#include "social/view/LitterFigures.h"

#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"

#include <ObjectManifest.h>

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Only the odds vary; their keys are litter sizes as text. The limits of 5 litters and 30 days
// differ on purpose from the fallback of 3 and 14, so a text shows which of the two it was made
// from.
CloudLitterRules figuresRules(std::map<QString, double> odds)
{
    CloudLitterRules rules;
    rules.odds = std::move(odds);
    rules.maxLittersPerPet = 5;
    rules.cooldownDays = 30;
    return rules;
}

// A pet's package put together in memory. The folder need not exist, since the tests go by the id
// and the tags, which replace whatever tags the manifest began with.
ObjectPackage figuresPackage(const char* id, std::vector<QString> tags)
{
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(QString::fromLatin1(id)), LocalizedText{{QStringLiteral("en"), QString::fromLatin1(id)}},
                                                  QStringLiteral("sit"), 0.6, 0.08);
    manifest.tags = std::move(tags);
    return ObjectPackage(QStringLiteral("/nowhere/") + QString::fromLatin1(id), manifest);
}

} // namespace

TEST(LitterFiguresTests, ThePetWellIsEightyNinetySixthsOfTheCardWidthRoundedAwayFromZero)
{
    // The height is the width times 80/96. A width of 100 gives 83.33 and so 83; 111 gives exactly
    // 92.5, the half that has to go up to 93.
    const std::vector<std::pair<double, int>> cases = {{96, 80}, {150, 125}, {100, 83}, {111, 93}, {0, 0}};
    for (const auto& [width, height] : cases)
        EXPECT_EQ(litters::petWellHeight(width), height) << width;
}

TEST(LitterFiguresTests, TheSpeciesLineUsesTheCatalogueElseTheIdCapitalised)
{
    // A catalogue that knows one species under a name unlike its id, so "Katze" can only have come
    // from here.
    const auto names = [](const QString& id) -> std::optional<QString> {
        if (id == u"cat")
            return QStringLiteral("Katze");
        return std::nullopt;
    };
    // Without a catalogue name each word gets one capital and the rest goes to lower case, so "rED
    // pANDA" becomes "Red Panda". An empty species and a missing one both give an empty line.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {QStringLiteral("cat"), "Katze"},
        {QStringLiteral("maine coon"), "Maine Coon"},
        {QStringLiteral("rED pANDA"), "Red Panda"},
        {QString(), ""},
        {std::nullopt, ""},
    };
    for (const auto& [species, line] : cases)
        EXPECT_EQ(litters::speciesLine(species, names), line) << qPrintable(species.value_or("<none>"));
}

TEST(LitterFiguresTests, APortraitAddressTakesTheBucketWithoutItsPrefix)
{
    // Answers both of the configuration's lookups with nothing, which leaves the values given in
    // Info to stand.
    const auto nothing = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    const CloudConfig config(CloudConfig::Info{QStringLiteral("https://cloud.example.com"), QStringLiteral("key"), QString(), QString()},
                             nothing, nothing);
    const auto publicURL = [&](const QString& bucket, const QString& path) { return CloudClient::publicURL(config, bucket, path); };
    // Without a store the card has no portrait at all, which is a different case from having no
    // card.
    const auto card = [](std::optional<QString> store) {
        CloudPetCard c;
        c.id = QStringLiteral("pet-tom");
        if (store)
            c.portrait = CloudPetCardFile{*store, QStringLiteral("u1/pet-tom/portrait.png"), 10};
        return c;
    };
    struct Case {
        std::optional<CloudPetCard> card;
        std::optional<QString> url;
    };
    // The prefix is dropped even when it is there twice, and a bucket without it is taken as it
    // stands. With no portrait or no card there is no address, rather than an empty one.
    const std::vector<Case> cases = {
        {card(QStringLiteral("supabase:pet-media")), "https://cloud.example.com/storage/v1/object/public/pet-media/u1/pet-tom/portrait.png"},
        {card(QStringLiteral("pet-media")), "https://cloud.example.com/storage/v1/object/public/pet-media/u1/pet-tom/portrait.png"},
        {card(QStringLiteral("supabase:supabase:pets")), "https://cloud.example.com/storage/v1/object/public/pets/u1/pet-tom/portrait.png"},
        {card(std::nullopt), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = litters::portraitURL(c.card, publicURL);
        // Compared as optional strings, so that a missing address stays distinct from an empty
        // one.
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, c.url);
    }
}

TEST(LitterFiguresTests, OddsColumnsScaleToTheLargestWeightAndTheAverageHasOneDigit)
{
    const CloudLitterRules rules =
        figuresRules({{"1", 5}, {"2", 20}, {"3", 40}, {"4", 30}, {"5", 4.6}, {"6", 0.4}});
    const std::vector<litters::OddsColumn> columns = litters::oddsColumns(rules);
    struct Row {
        qint64 size;
        QString percent;
        double bar;
        bool solid;
        QString accessible;
    };
    // The largest weight, 40, gets the full 64 and the others their share: 5 gives 64 * 5 / 40 = 8
    // and 4.6 gives 7.36. A weight of 0.4 would give 0.64 but is raised to the least height, 4.
    // Its label says "<1%", while the accessible name rounds to 0.
    const std::vector<Row> expected = {
        {1, "5%", 8, false, "1 kittens: 5 percent"},   {2, "20%", 32, false, "2 kittens: 20 percent"},
        {3, "40%", 64, true, "3 kittens: 40 percent"}, {4, "30%", 48, false, "4 kittens: 30 percent"},
        {5, "5%", 7.36, false, "5 kittens: 5 percent"}, {6, "<1%", 4, false, "6 kittens: 0 percent"},
    };
    // The loop below indexes both lists together, so they must be equally long.
    ASSERT_EQ(columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i].size, expected[i].size);
        EXPECT_EQ(columns[i].percent, expected[i].percent);
        // The heights come from floating point division, hence the small tolerance.
        EXPECT_NEAR(columns[i].barHeight, expected[i].bar, 1e-9);
        EXPECT_EQ(columns[i].solid, expected[i].solid);
        EXPECT_EQ(columns[i].accessibleName, expected[i].accessible);
    }
    // The sizes times their weights add up to 310.4 and the weights to 100, which gives 3.104,
    // shown with one digit and the locale's own decimal sign.
    EXPECT_EQ(litters::averageText(rules, QLocale(QLocale::English)), QStringLiteral("3.1"));
    EXPECT_EQ(litters::averageText(rules, QLocale(QLocale::German)), QStringLiteral("3,1"));

    // Ties are all solid; halves round away from zero.
    const std::vector<litters::OddsColumn> tied = litters::oddsColumns(figuresRules({{"1", 40}, {"2", 40}, {"3", 2.5}}));
    ASSERT_EQ(tied.size(), 3u);
    EXPECT_TRUE(tied[0].solid && tied[1].solid);
    EXPECT_FALSE(tied[2].solid);
    EXPECT_EQ(tied[2].percent, QStringLiteral("3%"));

    // With no weights there is nothing to divide by, so the average has to come out as zero and
    // the list as empty.
    const CloudLitterRules none = figuresRules({});
    EXPECT_TRUE(litters::oddsColumns(none).empty());
    EXPECT_EQ(litters::averageText(none, QLocale(QLocale::English)), QStringLiteral("0.0"));
}

// The fallback is for missing rules only. Rules without odds still count as rules, and their 5 and
// 30 are used.
TEST(LitterFiguresTests, TheRestFactFallsBackToThreeLittersAndFourteenDays)
{
    EXPECT_EQ(litters::restDetail(std::nullopt), QStringLiteral("Each pet can have 3 litters, 14 days apart."));
    EXPECT_EQ(litters::restDetail(figuresRules({})), QStringLiteral("Each pet can have 5 litters, 30 days apart."));
}

TEST(LitterFiguresTests, StatusLinesAndFillFollowTheStatusAndWhoAsked)
{
    // Two different days, so a line with a date shows which of the two it took.
    const QDateTime requested(QDate(2025, 9, 5), QTime(10, 0), Qt::UTC);
    const QDateTime decided(QDate(2025, 9, 7), QTime(10, 0), Qt::UTC);
    struct Case {
        const char* status;
        bool askedByMe;
        std::optional<qint64> size;
        int kittens;
        std::optional<QDateTime> decidedAt;
        QString line;
        bool accent;
    };
    // For "born" the given size wins over the kittens listed, 3 against 2, and the day of the
    // decision over that of the request; each falls back to the other when missing. Statuses are
    // compared exactly: "Requested" with a capital is not "requested" and ends in the same line as
    // "cancelled".
    const std::vector<Case> cases = {
        {"requested", true, std::nullopt, 0, std::nullopt, "Waiting for \u2068Bo\u2069 to answer", false},
        {"requested", false, std::nullopt, 0, std::nullopt, "\u2068Bo\u2069 asks for a litter", true},
        {"born", true, 3, 2, decided, "3 kittens, born Sep 7, 2025", false},
        {"born", false, std::nullopt, 2, std::nullopt, "2 kittens, born Sep 5, 2025", false},
        {"declined", true, std::nullopt, 0, decided, "\u2068Bo\u2069 said not this time", false},
        {"expired", false, std::nullopt, 0, std::nullopt, "Nobody answered in time", false},
        {"cancelled", false, std::nullopt, 0, std::nullopt, "Taken back", false},
        {"Requested", false, std::nullopt, 0, std::nullopt, "Taken back", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + std::string(c.askedByMe ? " by me" : ""));
        CloudLitter litter;
        litter.status = QString::fromLatin1(c.status);
        litter.askedByMe = c.askedByMe;
        litter.friendName = QStringLiteral("Bo");
        litter.size = c.size;
        litter.kittens.resize(size_t(c.kittens));
        litter.requestedAt = requested;
        litter.decidedAt = c.decidedAt;
        EXPECT_EQ(litters::statusLine(litter, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()), c.line);
        // Only a request made by the friend awaits this user's answer; the user's own request does
        // not.
        EXPECT_EQ(litters::awaitsAnswer(litter), c.accent);
    }
    // The names are joined with " & " and otherwise left alone, so an ampersand inside a name
    // stays as it is.
    CloudLitter two;
    two.parents.resize(2);
    two.parents[0].name = QStringLiteral("Momo");
    two.parents[1].name = QStringLiteral("Tom & Co");
    EXPECT_EQ(litters::litterTitle(two), QStringLiteral("Momo & Tom & Co"));
}

// Three separate rules are checked on the same kitten: which picture it shows, what its sex is
// called, and whether it can be brought home.
TEST(LitterFiguresTests, AKittensPictureSexAndControlsFollowItsFields)
{
    struct Case {
        const char* name;
        std::optional<QString> url;
        std::optional<QString> state;
        std::optional<QString> sex;
        bool mine;
        bool home;
        litters::KittenPicture picture;
        QString sexText;
        bool bringHome;
    };
    using P = litters::KittenPicture;
    // A usable address wins, even over "failed". Without one, "failed" shows as failed and any
    // other state here, or none, as drawing. The sex must be exactly "male" or "female", or the
    // text is empty. Bringing home asks for "succeeded", the user's own kitten and one not home
    // yet, but not for an address, as "succeeded without url" shows.
    const std::vector<Case> cases = {
        {"drawn", QStringLiteral("https://x.example/k.png"), QStringLiteral("succeeded"), QStringLiteral("male"), true, false, P::picture, "Boy", true},
        {"a url wins over failed", QStringLiteral("https://x.example/k.png"), QStringLiteral("failed"), QStringLiteral("female"), true, false, P::picture, "Girl", false},
        {"unparsable url", QStringLiteral("http://exa mple/%zz"), QStringLiteral("failed"), std::nullopt, true, false, P::failed, "", false},
        {"empty url", QString(), QStringLiteral("submitted"), QStringLiteral("Male"), true, false, P::drawing, "", false},
        {"succeeded without url", std::nullopt, QStringLiteral("succeeded"), QStringLiteral("unknown"), true, false, P::drawing, "", true},
        {"no state", std::nullopt, std::nullopt, std::nullopt, true, false, P::drawing, "", false},
        {"home", QStringLiteral("https://x.example/k.png"), QStringLiteral("succeeded"), QStringLiteral("male"), true, true, P::picture, "Boy", false},
        {"the friend's", QStringLiteral("https://x.example/k.png"), QStringLiteral("succeeded"), QStringLiteral("male"), false, false, P::picture, "Boy", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudLitterKitten k;
        k.url = c.url;
        k.state = c.state;
        k.sex = c.sex;
        k.mine = c.mine;
        k.home = c.home;
        EXPECT_EQ(litters::kittenPicture(k), c.picture);
        EXPECT_EQ(litters::kittenSex(k.sex), c.sexText);
        EXPECT_EQ(litters::canBringHome(k), c.bringHome);
    }
}

// A candidate has to pass on its tags, its species and the ownership rule, each of which is a
// separate argument or part of the package. The results keep the order of the shelf.
TEST(LitterFiguresTests, CandidatesArePetsOfTheSameSpeciesButNoVisitorsOrDemoPets)
{
    // Two cats, a dog, a visiting cat, the demo cat, a cat without card (its manifest tag), a pet
    // without species, and a plant.
    const std::vector<ObjectPackage> shelf = {
        figuresPackage("me/mimi", {"pet", "cat"}),      figuresPackage("me/rex", {"pet", "dog"}),
        figuresPackage("bo/otto", {"pet", "visitor", "cat"}), figuresPackage("tarvel/demo", {"pet", "demo", "cat"}),
        figuresPackage("me/nala", {"pet", "cat"}),      figuresPackage("me/blob", {"pet"}),
        figuresPackage("me/fern", {"plant"}),
    };
    // Cards: Mimi's says "cat"; Nala has no card file (its manifest tag stands); Rex's card says dog.
    const auto cardSpecies = [](const ObjectPackage& p) -> std::optional<QString> {
        if (p.manifest.id.rawValue == u"me/mimi")
            return QStringLiteral("cat");
        if (p.manifest.id.rawValue == u"me/rex")
            return QStringLiteral("dog");
        // For the packages without a card of their own here, the species comes from the manifest's
        // tags.
        return litters::packageSpecies(p);
    };
    // Lets each package through, so the first checks depend on tags and species alone.
    const auto everyOne = [](const ObjectPackage&) { return true; };
    const auto ids = [&](const std::optional<QString>& species) {
        QStringList out;
        for (const ObjectPackage& p : litters::candidates(shelf, species, cardSpecies, everyOne))
            out.append(p.manifest.id.rawValue);
        return out;
    };
    // Otto and the demo pet are cats too, but their "visitor" and "demo" tags keep them out.
    EXPECT_EQ(ids(QStringLiteral("cat")), (QStringList{"me/mimi", "me/nala"}));
    EXPECT_EQ(ids(QStringLiteral("dog")), (QStringList{"me/rex"}));
    // No species matches only pets without one. The fern has none either but lacks the "pet" tag,
    // so just Blob is left.
    EXPECT_EQ(ids(std::nullopt), (QStringList{"me/blob"}));
    // The species is compared exactly, so a capital letter finds nothing.
    EXPECT_EQ(ids(QStringLiteral("Cat")), QStringList{});

    // A pet the account store's rule does not give the person is no candidate.
    const auto notNala = [](const ObjectPackage& p) { return p.manifest.id.rawValue != u"me/nala"; };
    // Nala is a cat and passed above; only the ownership rule has changed, and it alone takes her
    // out.
    QStringList mine;
    for (const ObjectPackage& p : litters::candidates(shelf, QStringLiteral("cat"), cardSpecies, notNala))
        mine.append(p.manifest.id.rawValue);
    EXPECT_EQ(mine, (QStringList{"me/mimi"}));
}
