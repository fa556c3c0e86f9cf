/*
 * Checks the invite record from the server's reply to its use in QML. Most tests start from one
 * canned reply, decoded through CloudCodec or decodeCloudReply, and then edit either the JSON tree
 * before decoding or the record after it. The decoding tests fix which keys may be absent and
 * where a fault is reported; the rest cover equality and the values worked out from the record,
 * such as the next open rung, progress towards it, friend ids and plan titles. The title tests
 * change process-wide state, a locale and a translator, and put it back.
 */
#include "CloudReplyFixtures.h"

#include "cloud/CloudDates.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QQmlEngine>
#include <QTranslator>
#include <gtest/gtest.h>
#include <unicode/locid.h>

using TarvelKit::DecodeError;
using TarvelKit::JSONDecoder;
using TarvelKit::JSONValue;
using Kind = DecodeError::Kind;
namespace Fixtures = CloudReplyFixtures;

namespace {

const QString reply = QStringLiteral("my_invites");

// Decodes the fixture afresh at each call, so a test may change its copy without touching
// another's.
CloudInvites canned()
{
    return decodeCloudReply<CloudInvites>(Fixtures::bytes(reply));
}

// The text must be one that CloudDates::parse accepts: the result is dereferenced without a check.
QDateTime utc(const char* text)
{
    return *CloudDates::parse(QString::fromUtf8(text));
}

CloudInvites::Rung rung(qint64 need, const char* count, bool reached = false)
{
    return {.need = need, .count = QString::fromUtf8(count), .tier = QStringLiteral("lite"), .reached = reached,
            .giftCode = std::nullopt, .giftStatus = std::nullopt};
}

// Where a fault lies, as one dotted key path: the path of the error, and for a missing key the key.
std::string faultPath(const DecodeError& e)
{
    // A missing key has no value to point at, so the error's path ends at the object that lacks
    // it, and the key stands only in the detail, between curly quotes. Without friends.1.name the
    // path is friends.1 and the name is added here.
    QStringList path = e.path();
    if (e.kind() == Kind::KeyNotFound) {
        const qsizetype open = e.detail().indexOf(u'“');
        const qsizetype close = e.detail().indexOf(u'”');
        // With the quotes at 0 and 5, as in a detail that begins “drew”, this takes 4 characters
        // from position 1.
        path.append(e.detail().mid(open + 1, close - open - 1));
    }
    return path.join(u'.').toStdString();
}

// Answers one context's texts from a table, as a loaded translation would.
class TableTranslator : public QTranslator {
public:
    explicit TableTranslator(std::map<QString, QString> texts) : m_texts(std::move(texts)) {}

    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QLatin1String(context) != QLatin1String("CloudInvites"))
            return {};
        // A null string tells Qt that this translator has no such text, so the lookup goes on and
        // ends with the source text.
        const auto found = m_texts.find(QString::fromUtf8(source));
        return found == m_texts.end() ? QString() : found->second;
    }
    // A QTranslator with no file loaded counts as empty, and installTranslator returns false for
    // an empty one.
    bool isEmpty() const override { return false; }

private:
    std::map<QString, QString> m_texts;
};

} // namespace

// ---- decoding ----

TEST(CloudInvites, DecodesTheCannedReplyInOrderWithItsOptionals)
{
    const CloudInvites invites = canned();
    EXPECT_EQ(invites.code, QStringLiteral("MIA7Q2"));
    EXPECT_EQ(invites.drew, 4);
    EXPECT_EQ(invites.paid, 1);
    EXPECT_EQ(invites.maxRungsPerMonth, 3);
    EXPECT_EQ(invites.rewardedThisMonth, 1);
    EXPECT_EQ(invites.invitedBy, QStringLiteral("Ann"));
    EXPECT_TRUE(invites.redeemed);
    EXPECT_FALSE(invites.canRedeem);

    // A wrong size stops the test here, before the elements are indexed.
    ASSERT_EQ(invites.rungs.size(), 3u);
    std::vector<qint64> needs;
    for (const auto& r : invites.rungs)
        needs.push_back(r.need);
    EXPECT_EQ(needs, (std::vector<qint64>{3, 6, 9}));
    EXPECT_EQ(invites.rungs[0].giftCode, QStringLiteral("LITE-9XK3"));
    EXPECT_EQ(invites.rungs[0].giftStatus, QStringLiteral("open"));
    EXPECT_EQ(invites.rungs[1].giftCode, std::nullopt); // null
    EXPECT_EQ(invites.rungs[2].giftCode, std::nullopt); // missing
    EXPECT_EQ(invites.rungs[1].count, QStringLiteral("paid"));
    EXPECT_EQ(invites.rungs[2].tier, QStringLiteral("max"));

    ASSERT_EQ(invites.friends.size(), 3u);
    EXPECT_EQ(invites.friends[0].name, QStringLiteral("Mia"));
    EXPECT_EQ(invites.friends[0].joinedAt, utc("2025-02-11T09:15:00.25Z"));
    EXPECT_EQ(invites.friends[0].reason, std::nullopt);
    EXPECT_EQ(invites.friends[1].reason, QStringLiteral("same_mac"));
    EXPECT_FALSE(invites.friends[1].counts);
    EXPECT_TRUE(invites.friends[1].drew);
    // A friend's name may be empty although its key is required: an empty text is not an absent
    // one.
    EXPECT_EQ(invites.friends[2].name, QString());
    EXPECT_EQ(invites.friends[2].joinedAt, utc("2025-02-20T06:30:00.5Z")); // "+01:00" read as an offset
    EXPECT_EQ(invites.friends[2].reason, std::nullopt);
}

TEST(CloudInvites, EveryRequiredKeyFailsTheWholeReplyAndOptionalTextsMayGo)
{
    struct Case {
        const char* name;
        // Dots part the steps and a number is a list index: rungs.1.need is the need of the second
        // rung.
        const char* path;  // the member edited
        // The text "null" sets a JSON null, while nullptr takes the key away; the two give
        // different faults for a required key.
        const char* value; // JSON set there, or nullptr to remove the member
        // A required key can fault in four ways: gone is KeyNotFound, null is ValueNotFound,
        // another JSON type is TypeMismatch, and the right type with an unusable value, such as
        // 3.5 for a cap or "last week" for a date, is DataCorrupted. Optional texts may be gone or
        // null, but a wrong type still fails, as 7 for code does.
        std::optional<Kind> fails;
        const char* at = ""; // the fault's key path
    } cases[] = {
        {"no friends", "friends", nullptr, Kind::KeyNotFound, "friends"},
        {"null drew", "drew", "null", Kind::ValueNotFound, "drew"},
        {"null code", "code", "null", {}},
        {"no code", "code", nullptr, {}},
        {"no invited_by", "invited_by", nullptr, {}},
        {"null invited_by", "invited_by", "null", {}},
        {"no rungs", "rungs", nullptr, Kind::KeyNotFound, "rungs"},
        {"an empty ladder", "rungs", "[]", {}},
        {"no friends yet", "friends", "[]", {}},
        {"paid as text", "paid", "\"1\"", Kind::TypeMismatch, "paid"},
        {"a monthly cap of 3.5", "max_rungs_per_month", "3.5", Kind::DataCorrupted, "max_rungs_per_month"},
        {"no rewards this month", "rewarded_this_month", nullptr, Kind::KeyNotFound, "rewarded_this_month"},
        {"no redeemed", "redeemed", nullptr, Kind::KeyNotFound, "redeemed"},
        {"can_redeem as text", "can_redeem", "\"yes\"", Kind::TypeMismatch, "can_redeem"},
        {"a numeric code", "code", "7", Kind::TypeMismatch, "code"},
        // One bad rung or friend fails everything.
        {"a need written as text", "rungs.1.need", "\"6\"", Kind::TypeMismatch, "rungs.1.need"},
        {"a rung without reached", "rungs.2.reached", nullptr, Kind::KeyNotFound, "rungs.2.reached"},
        {"a rung with a null count", "rungs.0.count", "null", Kind::ValueNotFound, "rungs.0.count"},
        {"a rung without a tier", "rungs.0.tier", nullptr, Kind::KeyNotFound, "rungs.0.tier"},
        {"a rung without a gift status", "rungs.0.gift_status", nullptr, {}},
        {"a gift code that is not text", "rungs.0.gift_code", "true", Kind::TypeMismatch, "rungs.0.gift_code"},
        {"a friend without a name", "friends.1.name", nullptr, Kind::KeyNotFound, "friends.1.name"},
        {"a friend with a null name", "friends.0.name", "null", Kind::ValueNotFound, "friends.0.name"},
        {"a friend joined in words", "friends.2.joined_at", "\"last week\"", Kind::DataCorrupted,
         "friends.2.joined_at"},
        {"a friend joined without a fraction", "friends.0.joined_at", "\"2025-02-11T09:15:00Z\"", {}},
        {"a friend without counts", "friends.0.counts", nullptr, Kind::KeyNotFound, "friends.0.counts"},
        {"a reason that is not text", "friends.1.reason", "5", Kind::TypeMismatch, "friends.1.reason"},
        {"an unknown reason", "friends.1.reason", "\"moon_phase\"", {}},
        {"a newer server field", "streak", "{\"days\": 4}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row keeps the edits from adding up.
        JSONValue tree = Fixtures::tree(reply);
        if (c.value)
            Fixtures::set(tree, QString::fromUtf8(c.path), JSONValue::parse(c.value));
        else
            Fixtures::remove(tree, QString::fromUtf8(c.path));
        try {
            (void)CloudCodec<CloudInvites>::decode(JSONDecoder(tree));
            EXPECT_FALSE(c.fails.has_value()) << "decoded";
        } catch (const DecodeError& e) {
            ASSERT_TRUE(c.fails.has_value()) << e.describe().toStdString();
            EXPECT_EQ(e.kind(), *c.fails) << e.describe().toStdString();
            EXPECT_EQ(faultPath(e), c.at);
        }
    }
}

TEST(CloudInvites, NullOrMissingOptionalTextsReadAsNone)
{
    JSONValue tree = Fixtures::tree(reply);
    // Here nullptr becomes a JSON null, whereas remove takes the key away; both must read as an
    // empty optional.
    Fixtures::set(tree, QStringLiteral("code"), nullptr);
    Fixtures::remove(tree, QStringLiteral("invited_by"));
    Fixtures::set(tree, QStringLiteral("rungs.0.gift_code"), nullptr);
    Fixtures::remove(tree, QStringLiteral("rungs.0.gift_status"));
    Fixtures::remove(tree, QStringLiteral("friends.1.reason"));
    const CloudInvites invites = CloudCodec<CloudInvites>::decode(JSONDecoder(tree));
    EXPECT_EQ(invites.code, std::nullopt);
    EXPECT_EQ(invites.invitedBy, std::nullopt);
    EXPECT_EQ(invites.rungs[0].giftCode, std::nullopt);
    EXPECT_EQ(invites.rungs[0].giftStatus, std::nullopt);
    EXPECT_EQ(invites.friends[1].reason, std::nullopt);
    // The rest is as sent.
    CloudInvites expected = canned();
    // The same five texts are cleared in an unedited record, so equality shows that nothing else
    // moved.
    expected.code.reset();
    expected.invitedBy.reset();
    expected.rungs[0].giftCode.reset();
    expected.rungs[0].giftStatus.reset();
    expected.friends[1].reason.reset();
    EXPECT_EQ(invites, expected);
}

// ---- equality ----

TEST(CloudInvites, EqualOnlyWhenEveryFieldAndEveryElementInOrderIs)
{
    struct Case {
        const char* name;
        void (*edit)(CloudInvites&);
        // True in three rows: no change, a name in another Unicode form, and the same join instant
        // at an offset of one hour. One millisecond more, or two elements swapped, makes the
        // records differ.
        bool equal;
    } cases[] = {
        {"nothing changed", [](CloudInvites&) {}, true},
        {"invited_by decomposed", [](CloudInvites& v) { v.invitedBy = QStringLiteral("Zoe\u0301"); }, true},
        {"invited_by another name", [](CloudInvites& v) { v.invitedBy = QStringLiteral("Zoe"); }, false},
        {"code absent, not empty", [](CloudInvites& v) { v.code.reset(); }, false},
        {"code empty, not absent", [](CloudInvites& v) { v.code = QString(); }, false},
        {"one more drawn friend", [](CloudInvites& v) { v.drew += 1; }, false},
        {"one more paying friend", [](CloudInvites& v) { v.paid += 1; }, false},
        {"a month's cap apart", [](CloudInvites& v) { v.maxRungsPerMonth = 4; }, false},
        {"a month's rewards apart", [](CloudInvites& v) { v.rewardedThisMonth = 0; }, false},
        {"redeemed apart", [](CloudInvites& v) { v.redeemed = false; }, false},
        {"can_redeem apart", [](CloudInvites& v) { v.canRedeem = true; }, false},
        {"a rung reached", [](CloudInvites& v) { v.rungs[2].reached = true; }, false},
        {"a rung's gift status", [](CloudInvites& v) { v.rungs[0].giftStatus = QStringLiteral("used"); }, false},
        {"a rung's counter word", [](CloudInvites& v) { v.rungs[1].count = QStringLiteral("Paid"); }, false},
        {"rungs reordered", [](CloudInvites& v) { std::swap(v.rungs[1], v.rungs[2]); }, false},
        {"a rung fewer", [](CloudInvites& v) { v.rungs.pop_back(); }, false},
        {"friends reordered", [](CloudInvites& v) { std::swap(v.friends[0], v.friends[1]); }, false},
        {"a friend joined a millisecond later",
         [](CloudInvites& v) { v.friends[0].joinedAt = v.friends[0].joinedAt.addMSecs(1); }, false},
        {"the same join instant in another zone",
         [](CloudInvites& v) { v.friends[0].joinedAt = v.friends[0].joinedAt.toOffsetFromUtc(3600); }, true},
        {"a friend now paying", [](CloudInvites& v) { v.friends[1].paid = true; }, false},
        {"a friend now counting", [](CloudInvites& v) { v.friends[1].counts = true; }, false},
        {"a friend's reason gone", [](CloudInvites& v) { v.friends[1].reason.reset(); }, false},
    };
    CloudInvites base = canned();
    // The é here is one code point, and the decomposed row writes e and U+0301. The two are
    // canonically equivalent, so they must compare equal although their UTF-16 units differ.
    base.invitedBy = QStringLiteral("Zo\u00e9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudInvites edited = base;
        c.edit(edited);
        EXPECT_EQ(edited == base, c.equal);
        // Asked both ways round, since equality must not depend on which record stands on the
        // left.
        EXPECT_EQ(base == edited, c.equal);
    }
}

// ---- derived members ----

TEST(CloudInvites, NextRungIsTheFirstOpenOneInListOrder)
{
    struct Case {
        const char* name;
        std::vector<CloudInvites::Rung> rungs;
        // Empty when no rung is open. List order decides, not the size of the need: with 9 and
        // then 3 both open the answer is 9.
        std::optional<qint64> next; // its need
    } cases[] = {
        {"first reached, second and third open", {rung(3, "drew", true), rung(6, "paid"), rung(9, "paid")}, 6},
        {"all open", {rung(3, "drew"), rung(6, "paid"), rung(9, "paid")}, 3},
        {"only the last open", {rung(3, "drew", true), rung(6, "paid", true), rung(9, "paid")}, 9},
        {"an open rung after a gap", {rung(3, "drew"), rung(6, "paid", true), rung(9, "paid")}, 3},
        {"list order, not the smallest need", {rung(9, "paid"), rung(3, "drew")}, 9},
        {"every rung reached", {rung(3, "drew", true), rung(6, "paid", true)}, std::nullopt},
        {"an empty ladder", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The canned reply has 4 drawn friends, yet an unmarked drew rung of need 3 is still next:
        // the reached flag counts, not the number of friends.
        CloudInvites invites = canned();
        invites.rungs = c.rungs;
        const std::optional<CloudInvites::Rung> next = invites.nextRung();
        EXPECT_EQ(next ? std::optional(next->need) : std::nullopt, c.next);
    }
    // The whole rung comes back, not only its need.
    EXPECT_EQ(canned().nextRung(), canned().rungs.at(1));
}

// Progress is the friend count the rung asks for, held down to the rung's need: with 5 drawn, a
// drew rung of 3 shows 3 and one of 6 shows 5. An unknown word, or paid in another case or with a
// blank, falls back to the drawn count.
TEST(CloudInvites, OnlyTheExactWordPaidCountsPaidFriendsAndProgressStopsAtTheNeed)
{
    struct Case {
        const char* count;
        qint64 need;
        bool countsPaid;
        qint64 have; // with 5 drawn and 2 paying friends
    } cases[] = {
        {"paid", 6, true, 2},
        {"drew", 6, false, 5},
        {"Paid", 6, false, 5},
        {"PAID", 6, false, 5},
        {" paid", 6, false, 5},
        {"bought", 6, false, 5},
        {"", 6, false, 5},
        {"drew", 3, false, 3}, // not yet marked reached by the server: full, not over-full
        {"paid", 2, true, 2},
        {"paid", 0, true, 0},
    };
    CloudInvites invites = canned();
    invites.drew = 5;
    invites.paid = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " of " + std::to_string(c.need));
        const CloudInvites::Rung r = rung(c.need, c.count);
        EXPECT_EQ(r.countsPaid(), c.countsPaid);
        EXPECT_EQ(invites.have(r), c.have);
    }
}

// The id joins name and join time with a dash. The time is in seconds since 1970, in the fewest
// digits that give the number back and with at least one after the point, so 12 s gives 12.0.
// Earlier times keep their minus sign: 1.5 s before 1970 gives Bo-Bo--1.5.
TEST(CloudInvites, FriendIdIsNameDashShortestSeconds)
{
    struct Case {
        const char* name;
        const char* joined;
        const char* id;
    } cases[] = {
        {"Mia", "1970-01-01T00:00:12Z", "Mia-12.0"},
        {"Mia", "1970-01-01T00:00:12.5Z", "Mia-12.5"},
        {"Mia", "2023-11-14T22:13:20Z", "Mia-1700000000.0"}, // never 1.7e+09
        {"Mia", "2023-11-14T23:13:20.1+01:00", "Mia-1700000000.1"},
        {"", "1970-01-01T00:00:12Z", "-12.0"},
        {"Bo-Bo", "1969-12-31T23:59:58.5Z", "Bo-Bo--1.5"},
        {"Zoë", "1970-01-01T00:00:00Z", "Zoë-0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CloudInvites::Friend f{.name = QString::fromUtf8(c.name), .joinedAt = utc(c.joined), .drew = false,
                                     .paid = false, .counts = false, .reason = std::nullopt};
        EXPECT_EQ(f.id().toStdString(), c.id);
    }
    const CloudInvites invites = canned();
    EXPECT_EQ(invites.friends[0].id(), QStringLiteral("Mia-1739265300.25"));
    // This friend has no name, so the dash in front is the separator and not a sign.
    EXPECT_EQ(invites.friends[2].id(), QStringLiteral("-1740033000.5"));
}

// The first letter of each word goes to title case and the rest to lower case. An underscore does
// not split a word, so pro_plus gives Pro_plus.
TEST(CloudInvites, PlanTitles)
{
    struct Case {
        const char* key;
        const char* title;
    } cases[] = {
        {"lite", "Lite"},
        {"standard", "Standard"},
        {"max", "Max"},
        {"LITE", "Lite"},
        {"gold", "Gold"},
        {"", ""},
        {"gold plan", "Gold Plan"},
        {"  mAX\tplus ", "  Max\tPlus "}, // white space kept as it is
        {"pro_plus", "Pro_plus"},
        {"iki", "Iki"},                   // not the Turkish dotted capital
        {"ßig", "Ssig"},                  // full title-case mapping
        {"ǆemal", "ǅemal"},               // title case, not upper case
        {"ÉCLAIR", "Éclair"},
        {"2x", "2X"},                     // the first letter, not the first character
        {"(gold)", "(Gold)"},
    };
    // Plan names must not follow the process's ICU locale.
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode error = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr"), error);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // EXPECT and not ASSERT: the loop must run to its end so that the default locale is set
        // back for the rest of the process.
        EXPECT_EQ(planTitle(QString::fromUtf8(c.key)).toStdString(), c.title);
    }
    icu::Locale::setDefault(before, error);
}

TEST(CloudInvites, OnlyTheThreeKnownPlanKeysAreTranslated)
{
    // Gold has an entry although gold must stay Gold: a lookup of unknown plans would show up as
    // Golden.
    TableTranslator german({{QStringLiteral("Lite"), QStringLiteral("Leicht")},
                            {QStringLiteral("Standard"), QStringLiteral("Normal")},
                            {QStringLiteral("Max"), QStringLiteral("Maximal")},
                            {QStringLiteral("Gold"), QStringLiteral("Golden")}});
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    // The key must match exactly. Lite and MAX give the titles Lite and Max, which are in the
    // table, yet they come back untranslated.
    const std::pair<const char*, const char*> cases[] = {
        {"lite", "Leicht"}, {"standard", "Normal"}, {"max", "Maximal"},
        {"Lite", "Lite"},   {"MAX", "Max"},         {"gold", "Gold"},
    };
    for (const auto& [key, title] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(planTitle(QString::fromUtf8(key)).toStdString(), title);
    }
    EXPECT_EQ(canned().rungs.at(2).tierTitle(), QStringLiteral("Maximal"));
    QCoreApplication::removeTranslator(&german);
    // With the translator gone the source text is back, so no translated title may be kept between
    // calls.
    EXPECT_EQ(planTitle(QStringLiteral("lite")), QStringLiteral("Lite"));
}

// ---- QML ----

TEST(CloudInvites, ReadsInQmlWithUndefinedForAbsentTextsAndTheDerivedMembers)
{
    QQmlEngine engine;
    // Puts the expression into a function of r, calls it with the record and returns the result as
    // JSON text.
    auto probe = [&engine](const char* body, const CloudInvites& invites) {
        const QJSValue f =
            engine.evaluate(QStringLiteral("(function(r) { return JSON.stringify(%1); })").arg(QLatin1String(body)));
        return f.call({engine.toScriptValue(QVariant::fromValue(invites))}).toString().toStdString();
    };
    CloudInvites invites = canned();
    invites.invitedBy.reset();
    // Absent texts are compared with === undefined because JSON.stringify writes an undefined
    // array element as null. The next rung counts paid friends, so have gives min(1, 6) = 1; the
    // first counts drawn ones, min(4, 3) = 3. JavaScript months start at 0, so the 1 in Date.UTC
    // is February.
    EXPECT_EQ(probe("[r.code, r.drew, r.paid, r.maxRungsPerMonth, r.rewardedThisMonth, r.invitedBy === undefined,"
                    " r.redeemed, r.canRedeem, r.rungs.length, r.rungs[0].giftCode, r.rungs[1].giftCode === undefined,"
                    " r.rungs[1].countsPaid, r.rungs[2].tierTitle, r.nextRung.need, r.have(r.nextRung),"
                    " r.have(r.rungs[0]), r.friends.length, r.friends[2].id, r.friends[1].reason,"
                    " r.friends[0].reason === undefined,"
                    " r.friends[0].joinedAt.getTime() === Date.UTC(2025, 1, 11, 9, 15, 0, 250)]",
                    invites),
              R"(["MIA7Q2",4,1,3,1,true,true,false,3,"LITE-9XK3",true,true,"Max",6,1,3,3,"-1740033000.5",)"
              R"("same_mac",true,true])");

    // With each rung reached nothing is open, and nextRung must be undefined, not null or an empty
    // rung.
    for (auto& r : invites.rungs)
        r.reached = true;
    invites.code.reset();
    EXPECT_EQ(probe("[r.nextRung === undefined, r.code === undefined]", invites), "[true,true]");
}
