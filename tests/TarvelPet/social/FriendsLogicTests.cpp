// The Friends page's derived values: birthdays, selection, widths, litters, account pets and the
// texts of the friendship widgets and keepsakes.

#include "social/BirthdayCalendar.h"
#include "social/FriendsLogic.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace TarvelKit;

namespace {

// The id doubles as the name, so a test that expects "Mochi" in a sentence can pass "Mochi" as the
// id. An absent birthday means the record has none.
CloudPetCard birthdayPet(const QString& id, std::optional<QString> birthday)
{
    CloudPetCard pet;
    pet.id = id;
    pet.code = id.toUpper();
    pet.name = id;
    pet.birthday = std::move(birthday);
    return pet;
}

// Fields not set here, such as doneToday, keep their defaults until a test fills them in.
CloudFriend namedFriend(const QString& userId, const QString& name, std::vector<CloudPetCard> pets = {})
{
    CloudFriend f;
    f.userId = userId;
    f.name = name;
    f.pets = std::move(pets);
    return f;
}

// The parents carry no birthday, because the litter tests tell them apart by id. A litter counts
// as "requested" unless a test passes another status.
CloudLitter litterWith(const QString& id, const QString& friendName, QStringList parentIds,
                       const QString& status = QStringLiteral("requested"))
{
    CloudLitter litter;
    litter.id = id;
    litter.status = status;
    litter.friendName = friendName;
    for (const QString& parent : parentIds)
        litter.parents.push_back(birthdayPet(parent, std::nullopt));
    return litter;
}

// The text has to end in "Z": without it Qt::ISODate reads the time as local, and the results
// would depend on the machine that runs the tests.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

// The window runs from today to seven days ahead, both ends included. Now is 11:00 on 10 June in
// Berlin, so the 17th is listed with 7 and the 18th, eight days off, is not. Yesterday's birthday
// has moved on to next year. A pet born on 11 June 2026 has its first birthday tomorrow and is
// listed with 1.
TEST(BirthdayCalendar, DaysUntilTheBirthdayWithinTheWeek)
{
    const QTimeZone zone("Europe/Berlin");
    const QDateTime now = utc("2027-06-10T09:00:00Z");
    struct Case {
        const char* birthday;
        // No value means the pet is left out of the result altogether, not listed with some
        // special number.
        std::optional<int> days;
    } cases[] = {
        {"2020-06-10", 0}, {"2020-06-13", 3}, {"2020-06-17", 7}, {"2020-06-18", std::nullopt},
        {"2020-06-09", std::nullopt}, {"2026-06-11", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birthday);
        const auto found = BirthdayCalendar::upcoming({birthdayPet("a", QString::fromLatin1(c.birthday))}, now, zone);
        if (!c.days) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        // This has to stop the test, since the next line would read past the end of an empty
        // vector.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].days, *c.days);
    }
}

// "far" comes first in the input and last in the result, so the sort is by days. "mochi" and
// "bean" are both 2 days away and keep their input order, whatever their birth years, so the sort
// has to be stable. "none" has no birthday and drops out.
TEST(BirthdayCalendar, NearestFirstAndListOrderAmongEquals)
{
    const QTimeZone zone("Europe/Berlin");
    const QDateTime now = utc("2027-06-10T09:00:00Z");
    const auto found = BirthdayCalendar::upcoming(
        {birthdayPet("far", "2019-06-15"), birthdayPet("none", std::nullopt), birthdayPet("mochi", "2019-06-12"),
         birthdayPet("bean", "2021-06-12")},
        now, zone);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].pet.id, "mochi");
    EXPECT_EQ(found[1].pet.id, "bean");
    EXPECT_EQ(found[2].pet.id, "far");
    EXPECT_EQ(found[0].days, 2);
    EXPECT_EQ(found[2].days, 5);
}

// A pet born on 29 February is celebrated on the 28th in common years, and the countdown aims at
// that day too: from 25 February 2027 it is 3 days. In 2028 the real date exists, so on the 28th
// there is still 1 day to go.
TEST(BirthdayCalendar, LeapDayBirthdays)
{
    const QTimeZone zone("Europe/Berlin");
    struct Case {
        const char* now;
        std::optional<int> days;
    } cases[] = {
        {"2027-02-28T10:00:00Z", 0},             // no 29 February: the 28th stands in
        {"2027-02-25T10:00:00Z", 3},
        {"2027-03-01T10:00:00Z", std::nullopt},  // the day after is too late
        {"2028-02-28T10:00:00Z", 1},             // a leap year waits for the 29th
        {"2028-02-29T10:00:00Z", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        const auto found = BirthdayCalendar::upcoming({birthdayPet("leap", "2024-02-29")}, utc(c.now), zone);
        if (!c.days) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].days, *c.days);
    }
}

// A birthday must be exactly yyyy-MM-dd and a real day. Spaces around it, a time after it, a
// missing zero, a sign or 30 February each make it no date at all. The clock stands on 10 June
// 2020, so a lenient reading of a text like "2020-6-10" would show up as a birthday today.
TEST(BirthdayCalendar, OnlyPlainValidDatesCount)
{
    const char* texts[] = {"", "2020-6-10", "2020-06-10T00:00:00Z", " 2020-06-10", "2020-06-10 ", "2020-02-30",
                           "2020-13-01", "10.06.2020", "20200610", "2020-06-1x", "+2020-06-10"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(BirthdayCalendar::bornDate(QString::fromLatin1(text)));
        EXPECT_TRUE(BirthdayCalendar::upcoming({birthdayPet("a", QString::fromLatin1(text))},
                                               utc("2020-06-10T10:00:00Z"), QTimeZone("UTC"))
                        .empty());
    }
    // The strict form does parse, so the refusals above don't come from a function that refuses
    // everything.
    EXPECT_EQ(BirthdayCalendar::bornDate("2020-06-10"), QDate(2020, 6, 10));
}

TEST(BirthdayCalendar, FarEastZonesSeeTheBirthdayOnTheirOwnDay)
{
    // Local morning of 10 June east of UTC+12 is still 9 June in UTC.
    struct Case {
        const char* zone;
        const char* now;
    } cases[] = {
        {"Pacific/Auckland", "2027-01-09T20:00:00Z"},   // 10 January, 09:00 NZDT (UTC+13)
        {"Pacific/Kiritimati", "2027-06-09T20:00:00Z"}, // 10 June, 10:00 (UTC+14)
        {"Pacific/Honolulu", "2027-06-10T20:00:00Z"},   // 10 June, 10:00 (UTC-10)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const QTimeZone zone(c.zone);
        // A system without this zone in its time zone data stops here, rather than failing later
        // with a confusing day count.
        ASSERT_TRUE(zone.isValid());
        // The birthday is built from the zone's own calendar day, so 0 is the right answer in each
        // case. Counting from the UTC date would give 1 for Auckland and Kiritimati, where the
        // local date is already a day ahead. Honolulu has the same date as UTC here.
        const QDate local = utc(c.now).toTimeZone(zone).date();
        const QString birthday = QStringLiteral("2019-") + local.toString(QStringLiteral("MM-dd"));
        const auto found = BirthdayCalendar::upcoming({birthdayPet("a", birthday)}, utc(c.now), zone);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].days, 0);
        // The name sits between a first strong isolate and its closing mark, so a right-to-left
        // name can't reorder the words around it.
        EXPECT_EQ(BirthdayCalendar::title(found[0]), "It's \u2068a\u2069's birthday today!");
    }
}

// The title takes its number from the entry's days and not from the pet's birthday, which is
// absent here. Day 0 has its own wording in both texts.
TEST(BirthdayCalendar, CardLines)
{
    EXPECT_EQ(BirthdayCalendar::title({birthdayPet("Mochi", std::nullopt), 3}), "\u2068Mochi\u2069's birthday is in 3 days");
    EXPECT_EQ(BirthdayCalendar::subtitle(3), "On the day, friends can bring it a cake.");
    EXPECT_EQ(BirthdayCalendar::subtitle(0), "Friends can bring it a cake, today only.");
}

// A level below zero fills no hearts, and one above the row's length fills the whole row: level 7
// still gives 4.
TEST(FriendsLogic, Hearts)
{
    struct Case {
        qint64 level;
        int filled;
    } cases[] = {{0, 0}, {-1, 0}, {2, 2}, {4, 4}, {7, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        int filled = 0;
        for (int i = 0; i < FriendsLogic::hearts; ++i) {
            if (FriendsLogic::heartFilled(c.level, i)) {
                // At this point filled is the number of filled hearts before this one, so it
                // equals the index as long as there is no gap. With hearts 0 and 2 filled, the
                // check would compare 2 with 1 and fail.
                EXPECT_EQ(i, filled) << "filled hearts come first";
                ++filled;
            }
        }
        EXPECT_EQ(filled, c.filled);
    }
    EXPECT_EQ(FriendsLogic::heartsLabel(3), "Friendship level 3");
}

// The next field is the day total at which the next heart comes, not the days left: 60 with 40
// days behind them reads "20 to the next heart". No value means there is no further heart, which
// differs from having 0 days left.
TEST(FriendsLogic, BondLine)
{
    struct Case {
        qint64 days;
        std::optional<qint64> next;
        const char* text;
    } cases[] = {
        {40, std::nullopt, "40 days together · best friends"},
        {40, 60, "40 days together · 20 to the next heart"},
        {40, 40, "40 days together · 0 to the next heart"},
    };
    for (const Case& c : cases) {
        CloudFriendBond bond;
        bond.days = c.days;
        bond.next = c.next;
        // The expected texts hold a middle dot, which takes two bytes in UTF-8, so reading them as
        // Latin-1 would never match.
        EXPECT_EQ(FriendsLogic::bondText(bond), QString::fromUtf8(c.text));
    }
}

// The things come in a fixed order, pat, treat, paw print, and the checks below go by index. Pat
// and treat name the friend's first pet, or the friend when there are no pets. The paw print names
// the friend in both cases.
TEST(FriendsLogic, LittleThings)
{
    CloudFriend lonely = namedFriend("u1", "Bo");
    lonely.doneToday = QStringList{"pawprint"};
    CloudFriend owner = namedFriend("u2", "Cy", {birthdayPet("Mochi", std::nullopt), birthdayPet("Bean", std::nullopt)});
    // The entries of doneToday are matched against the kind with case, so "Pat" doesn't mark the
    // kind "pat" as done.
    owner.doneToday = QStringList{"Pat"};

    const auto alone = FriendsLogic::things(lonely);
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(alone[0].kind, "pat");
    EXPECT_EQ(alone[0].done, "You patted Bo.");
    EXPECT_EQ(alone[1].done, "You left Bo a treat.");
    EXPECT_EQ(alone[2].done, "You left a paw print on Bo's Tarvel.");
    EXPECT_EQ((std::vector<bool>{alone[0].isDone, alone[1].isDone, alone[2].isDone}),
              (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(FriendsLogic::gesturePet(lonely));

    const auto withPets = FriendsLogic::things(owner);
    EXPECT_EQ(withPets[0].done, "You patted Mochi.");
    EXPECT_EQ(withPets[1].done, "You left Mochi a treat.");
    EXPECT_EQ(withPets[2].done, "You left a paw print on Cy's Tarvel.");
    for (const auto& thing : withPets)
        EXPECT_FALSE(thing.isDone) << "a title is not a kind: " << thing.kind.toStdString();
    // With several pets the first in the friend's list is the one meant, the same one that the
    // sentences above name.
    ASSERT_TRUE(FriendsLogic::gesturePet(owner));
    EXPECT_EQ(FriendsLogic::gesturePet(owner)->id, "Mochi");
}

// A selection that is absent or no longer in the list falls back to the first friend, so the
// detail has somebody to show after a friend is removed. An empty list gives no friend, even with
// an id still selected.
TEST(FriendsLogic, SelectedFriend)
{
    const std::vector<CloudFriend> friends{namedFriend("u1", "Bo"), namedFriend("u2", "Cy")};
    struct Case {
        std::vector<CloudFriend> friends;
        std::optional<QString> selected;
        std::optional<QString> expected;
    } cases[] = {
        {friends, QStringLiteral("u2"), QStringLiteral("u2")},
        {friends, QStringLiteral("gone"), QStringLiteral("u1")},
        {friends, std::nullopt, QStringLiteral("u1")},
        {{}, QStringLiteral("u1"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = FriendsLogic::selectedFriend(c.friends, c.selected);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->userId) : std::nullopt, c.expected);
    }
}

// The width is the available space less 48, kept between 0 and 720: 600 gives 552, 1000 stops at
// 720, and 30 gives 0 rather than -18.
TEST(FriendsLogic, DetailWidth)
{
    const std::pair<double, double> cases[] = {{768, 720}, {600, 552}, {1000, 720}, {30, 0}, {48, 0}};
    for (const auto& [available, width] : cases)
        EXPECT_EQ(FriendsLogic::detailWidth(available), width) << available;
}

TEST(FriendsLogic, LittersBelongToTheRightFriend)
{
    // Two friends named Ann: only the pets tell them apart. Bo has an empty name.
    const std::vector<CloudFriend> friends{
        namedFriend("ann-1", "Ann", {birthdayPet("p1", std::nullopt)}),
        namedFriend("ann-2", "Ann", {birthdayPet("p2", std::nullopt)}),
        namedFriend("bo", "", {birthdayPet("p3", std::nullopt)}),
        namedFriend("cy", "Cy"),
    };
    // The name has to match first, and the pets then decide between friends who share it. l3 has
    // two Anns and no pet of either, so it stays without an owner. l5 needs no known pet, since
    // there is one Cy. l6 has a pet of ann-1 but names Dee, and l4 has Bo's pet but an empty name,
    // so neither finds a friend.
    struct Case {
        CloudLitter litter;
        std::optional<QString> owner;
    } cases[] = {
        {litterWith("l1", "Ann", {"mine", "p2"}), QStringLiteral("ann-2")},
        {litterWith("l2", "Ann", {"p1", "mine"}), QStringLiteral("ann-1")},
        {litterWith("l3", "Ann", {"mine", "unknown"}), std::nullopt},
        {litterWith("l4", "", {"mine", "p3"}), std::nullopt},
        {litterWith("l5", "Cy", {"mine", "hidden"}), QStringLiteral("cy")},
        {litterWith("l6", "Dee", {"mine", "p1"}), std::nullopt},
    };
    std::vector<CloudLitter> litters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.litter.id.toStdString());
        EXPECT_EQ(FriendsLogic::litterFriend(c.litter, friends), c.owner);
        litters.push_back(c.litter);
    }
    // A cancelled litter is dropped from a friend's list and a born one stays, so Cy ends up with
    // l5 and l8 but not l7.
    litters.push_back(litterWith("l7", "Cy", {"mine", "x"}, QStringLiteral("cancelled")));
    litters.push_back(litterWith("l8", "Cy", {"mine", "y"}, QStringLiteral("born")));

    // The whole friend list goes in along with the one friend, because a name shared by two
    // friends can't be settled from one of them alone.
    const auto ids = [&](const CloudFriend& f) {
        QStringList result;
        for (const CloudLitter& litter : FriendsLogic::littersWith(litters, f, friends))
            result << litter.id;
        return result;
    };
    EXPECT_EQ(ids(friends[0]), QStringList{"l2"});
    EXPECT_EQ(ids(friends[1]), QStringList{"l1"});
    EXPECT_EQ(ids(friends[2]), QStringList{});
    EXPECT_EQ(ids(friends[3]), (QStringList{"l5", "l8"}));
}

TEST(FriendsLogic, AccountPetsNeedAReadableCloudRecord)
{
    TempFolder temp;
    std::vector<ObjectPackage> packages;
    // A null byte array means that no record is written, which is how the "missing" package is
    // made. An empty but non-null one would write an empty file.
    const auto package = [&](const QString& name, QStringList tags, const QByteArray& cloud) {
        const QString root = temp.file(name);
        QDir().mkpath(root);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + name),
                                                      LocalizedText{{QStringLiteral("en"), name}},
                                                      QStringLiteral("sit"), 1.0, 0);
        // Cleared so that the tags passed in are the only ones, whatever ObjectManifest::pet sets
        // by itself.
        manifest.tags.clear();
        for (const QString& tag : tags)
            manifest.tags.push_back(tag);
        if (!cloud.isNull())
            writeTestFile(root + QStringLiteral("/source/cloud.json"), cloud);
        packages.emplace_back(root, manifest);
    };
    // Each use copies this first, because QByteArray::replace changes the array it is called on.
    const QByteArray record = R"({"id":"cloud-%1","code":"C"})";
    package("tofu", {"pet"}, QByteArray(record).replace("%1", "tofu"));
    package("demo", {"pet", "demo"}, QByteArray(record).replace("%1", "demo"));
    package("missing", {"pet"}, QByteArray());
    package("broken", {"pet"}, "{ not json");
    package("nocode", {"pet"}, R"({"id":"cloud-nocode"})");
    package("plant", {"plant"}, QByteArray(record).replace("%1", "plant"));
    package("pets", {"pets"}, QByteArray(record).replace("%1", "pets"));
    package("mochi", {"creature", "pet"}, R"({"id":"cloud-mochi","code":"M","adoptedFrom":"l1"})");

    // Ownership lets everything through here, so that the tags and the records alone decide.
    const auto everyOne = [](const CloudPet&) { return true; };
    QStringList offered;
    for (const auto& [pkg, pet] : FriendsLogic::accountPets(packages, everyOne))
        offered << pet.id;
    // The tag must be exactly "pet", in any position, which rules out "plant" and "pets" but keeps
    // "mochi". A "demo" tag excludes a package even with a good record, and a record that is
    // absent, unreadable or without a code does the same.
    EXPECT_EQ(offered, (QStringList{"cloud-tofu", "cloud-mochi"}));

    // Once the missing pet's record is written it is offered too.
    writeTestFile(packages[2].root() + QStringLiteral("/source/cloud.json"), R"({"id":"cloud-missing","code":"X"})");
    // Index 2 is "missing", so the order of the package calls above matters. The record is read
    // again on each call, so the new file counts at once and the two offered pets become three.
    EXPECT_EQ(FriendsLogic::accountPets(packages, everyOne).size(), 3u);
}

// Whose a pet is, the account store's rule answers (CloudAccount::ownsPet, its own tests): the
// list offers what it answers yes for, and asks it with the pet's record as read.
TEST(FriendsLogic, AccountPetsAreThoseTheRuleGivesThePerson)
{
    TempFolder temp;
    std::vector<ObjectPackage> packages;
    for (const char* name : {"tofu", "milo", "nala"}) {
        const QString root = temp.file(QString::fromLatin1(name));
        writeTestFile(root + QStringLiteral("/source/cloud.json"),
                      QStringLiteral(R"({"id":"cloud-%1","code":"C","owner":"user-%1"})").arg(QString::fromLatin1(name)).toUtf8());
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + QString::fromLatin1(name)),
                                                      LocalizedText{{QStringLiteral("en"), QString::fromLatin1(name)}},
                                                      QStringLiteral("sit"), 1.0, 0);
        manifest.tags = {QStringLiteral("pet")};
        packages.emplace_back(root, manifest);
    }
    QStringList asked;
    const auto owns = [&](const CloudPet& record) {
        // An absent owner would be noted as an empty string, so each question leaves one entry in
        // the list.
        asked << record.owner.value_or(QString());
        return record.id != u"cloud-milo";
    };
    QStringList offered;
    for (const auto& [pkg, pet] : FriendsLogic::accountPets(packages, owns))
        offered << pkg.manifest.id.rawValue;
    EXPECT_EQ(offered, (QStringList{"me/tofu", "me/nala"}));
    // The rule is asked once for each package, in list order, including "milo", which it turns
    // down.
    EXPECT_EQ(asked, (QStringList{"user-tofu", "user-milo", "user-nala"}));
}

TEST(FriendsLogic, KeepsakeCaptionsAndSeparators)
{
    // The hosted flag picks the side: when true the caption ends in "visited you", otherwise it
    // names the host. A hosted visit without a pet name falls back to the guest's name.
    const auto postcard = [](bool hosted, std::optional<QString> pet) {
        CloudPostcard card;
        card.hosted = hosted;
        card.host = QStringLiteral("Cy");
        card.guest = QStringLiteral("Bo");
        card.petName = std::move(pet);
        return card;
    };
    EXPECT_EQ(FriendsLogic::postcardCaption(postcard(true, QStringLiteral("Mochi"))), "Mochi visited you");
    EXPECT_EQ(FriendsLogic::postcardCaption(postcard(true, std::nullopt)), "Bo visited you");
    EXPECT_EQ(FriendsLogic::postcardCaption(postcard(false, QStringLiteral("Bean"))), "Bean visited Cy");
    EXPECT_EQ(FriendsLogic::postcardCaption(postcard(false, std::nullopt)), " visited Cy");

    // The third guest brings the same pet as the first and, like the first, gets no separator. The
    // other two do.
    std::vector<CloudGuest> guests(4);
    const char* ids[] = {"a", "b", "a", "c"};
    for (int i = 0; i < 4; ++i)
        guests[i].pet.id = QString::fromLatin1(ids[i]);
    EXPECT_EQ((std::vector<bool>{FriendsLogic::guestSeparated(guests, 0), FriendsLogic::guestSeparated(guests, 1),
                                 FriendsLogic::guestSeparated(guests, 2), FriendsLogic::guestSeparated(guests, 3)}),
              (std::vector<bool>{false, true, false, true}));
}

TEST(FriendsLogic, VisitAndSinceTexts)
{
    EXPECT_EQ(FriendsLogic::visitedSentence("Tofu", "Bo"), "Tofu is on its way to Bo.");
    // The month name comes from the locale passed in, not from the system's. A day early in the
    // month but not at its edge gives the same month in every time zone.
    EXPECT_EQ(FriendsLogic::sinceText(utc("2026-03-05T10:00:00Z"), QLocale(QLocale::English, QLocale::UnitedStates)),
              "Friends since Mar 2026");
}

// The column's own texts: names, the waiting line, litter requests and the code field's rule.
TEST(FriendsLogic, ColumnTexts)
{
    EXPECT_EQ(FriendsLogic::displayName(QString()), "Somebody");
    EXPECT_EQ(FriendsLogic::displayName(QStringLiteral("Kai")), "Kai");

    // Names are joined as they are, with no escaping, so the line has to be shown as plain text.
    // An empty name isn't replaced by "Somebody" here, which leaves two spaces in the last case.
    // With nobody waiting the line is empty.
    struct WaitCase {
        const char* name;
        QStringList people;
        QString line;
    } waits[] = {
        {"nobody", {}, QString()},
        {"one", {"Di"}, "Waiting for Di to answer."},
        {"three in order", {"Di", "Kai", "Bo"}, "Waiting for Di, Kai, Bo to answer."},
        {"names as sent", {"<b>x</b>", ""}, "Waiting for <b>x</b>,  to answer."},
    };
    for (const WaitCase& c : waits) {
        SCOPED_TRACE(c.name);
        std::vector<CloudRequest> outgoing;
        for (const QString& person : c.people) {
            CloudRequest r;
            r.userId = QStringLiteral("user-") + person;
            r.name = person;
            outgoing.push_back(r);
        }
        EXPECT_EQ(FriendsLogic::waitingLine(outgoing), c.line);
    }

    // Spaces and tabs alone don't count as a code, but a line break does. Blanks around real text
    // don't matter.
    struct CodeCase {
        const char* code;
        bool typed;
    } codes[] = {{"", false}, {"   ", false}, {" \t ", false}, {" TP-BO ", true}, {"\n", true}};
    for (const CodeCase& c : codes) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(FriendsLogic::codeTyped(QString::fromLatin1(c.code)), c.typed);
    }

    CloudLitter litter;
    litter.friendName = QStringLiteral("Ana");
    litter.parents = {birthdayPet(QStringLiteral("Nori"), std::nullopt), birthdayPet(QStringLiteral("Tom"), std::nullopt)};
    EXPECT_EQ(FriendsLogic::litterRequestText(litter), "Ana: Nori & Tom");
    const std::vector<CloudFriend> friends{namedFriend("a1", "Ana"), namedFriend("a2", "Ana"), namedFriend("b", "Bo")};
    // Two friends are called Ana, and the first in the list is taken. This differs from
    // litterFriend, which gives no friend when neither the name nor the pets settle it.
    EXPECT_EQ(FriendsLogic::litterRequestFriend(litter, friends), QStringLiteral("a1")) << "the first of that name";
    litter.friendName = QStringLiteral("ana");
    EXPECT_EQ(FriendsLogic::litterRequestFriend(litter, friends), std::nullopt) << "whole, exact names only";
}
