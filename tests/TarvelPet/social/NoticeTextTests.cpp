/*
 * Checks how a cloud notice becomes what the user sees: its symbol, its sentence, the friend
 * request it can still answer and the picture of the person it is about. Small builders make
 * notices, requests and friends from literals. The wording is driven by a table whose rows each
 * run as a separate test, while the request and avatar lookups use hand-made lists in which the
 * same user appears more than once, so that the result shows which entry was picked. There is no
 * cloud or account here: each call gets its data as arguments.
 */
#include "social/NoticeText.h"

#include "JSONValue.h"
#include "TextKit.h"

#include <gtest/gtest.h>

using TarvelKit::JSONValue;

namespace {

// Makes a notice from a kind and a JSON literal. The id is the same for all of them, so these
// tests tell notices apart by kind and payload alone.
CloudNotice noticeOf(const char* kind, const char* payload)
{
    CloudNotice notice;
    notice.id = 7;
    notice.kind = QString::fromUtf8(kind);
    // The literal has to be a JSON object, "{}" at the least, because the result of object() is
    // dereferenced at once.
    notice.payload = *JSONValue::parse(payload).object();
    return notice;
}

// One row of the table: the notice going in and the symbol and sentence coming out. The text is
// written without direction marks, as the test strips them before comparing. Its curly quotes are
// UTF-8, hence fromUtf8 where it is read.
struct NoticeCase {
    const char* kind;
    const char* payload;
    const char* symbol;
    const char* text;
};

class NoticeTextTable : public testing::TestWithParam<NoticeCase> {};

// Compares the sentence twice: without marks against the row's text, then with marks for the names
// inside it. The first alone would pass if the marks were lost, the second alone would not notice
// changed wording.
TEST_P(NoticeTextTable, SymbolAndSentence)
{
    const NoticeCase& c = GetParam();
    const CloudNotice notice = noticeOf(c.kind, c.payload);
    EXPECT_EQ(NoticeText::symbol(notice), QString::fromUtf8(c.symbol)) << c.kind << " " << c.payload;
    // The wording is the table's; every name from the notice stands in it set apart
    // (TarvelKit::isolated), so its direction marks cannot turn the sentence.
    const QString text = NoticeText::text(notice);
    // U+2068 opens a direction isolate and U+2069 closes it. All of them are removed from a copy,
    // and the marked text is kept for the check below.
    QString bare = text;
    bare.remove(QChar(0x2068)).remove(QChar(0x2069));
    EXPECT_EQ(bare, QString::fromUtf8(c.text)) << c.kind << " " << c.payload;
    // The payload keys whose values are put into sentences as names. The "text" of an unknown kind
    // is left out, since it is shown as sent and not set apart. A new kind that takes a name from
    // another key needs that key here, or its marks go unchecked.
    for (const char* key : {"by", "name", "title", "pet_name", "mine", "theirs", "a", "b"}) {
        const std::optional<QString> value = notice.string(QString::fromLatin1(key));
        // Skips values the sentence does not use. The "wave" row has the pet name "Pip", but its
        // sentence is "Bo left a paw print on your Tarvel.", so there is nothing to find set
        // apart. An absent or empty value is skipped as well.
        if (value && !value->isEmpty() && bare.contains(*value)) {
            EXPECT_TRUE(text.contains(TarvelKit::isolated(*value))) << c.kind << " " << key;
        }
    }
}

const NoticeCase noticeCases[] = {
    {"work.liked", R"({"by":"Bo","name":"Moon lamp"})", "heart", "Bo liked “Moon lamp”."},
    // Without "by" the name serves as actor and subject; without both, "Somebody" and empty quotes.
    {"work.liked", R"({"name":"Moon lamp"})", "heart", "Moon lamp liked “Moon lamp”."},
    {"work.liked", R"({})", "heart", "Somebody liked “”."},
    // A mistyped or empty value counts as absent.
    {"work.liked", R"({"by":"","name":12})", "heart", "Somebody liked “”."},
    {"work.favorited", R"({"by":"Bo","name":"Fern"})", "star", "Bo added “Fern” to their favourites."},
    {"work.installed", R"({"by":"Bo","name":"Fern"})", "arrow-down", "Bo put “Fern” on their Tarvel."},
    {"work.adapted", R"({"by":"Bo","name":"Fern"})", "git-fork", "Bo made their own version of “Fern”."},
    {"work.hidden", R"({"by":"Bo","name":"Fern"})", "triangle-alert",
     "“Fern” is hidden for now. It may have been reported."},
    {"comment.on_work", R"({"by":"Bo","name":"Fern"})", "message-circle", "Bo commented on “Fern”."},
    {"comment.reply", R"({"by":"Bo"})", "message-circle", "Bo replied to your comment."},
    {"friend.request", R"({"name":"Cy","user":"user-cy"})", "user-plus", "Cy asks to be your friend."},
    {"friend.accepted", R"({"name":"Cy"})", "user-plus", "Cy is your friend now."},
    {"gift.received", R"({"by":"Bo","title":"a party hat"})", "gift", "Bo gave you a party hat."},
    {"gift.received", R"({"by":"Bo"})", "gift", "Bo gave you a gift."},
    {"visit.arrived", R"({"by":"Bo","pet_name":"Miso"})", "plane", "Bo's Miso is visiting."},
    {"visit.arrived", R"({"by":"Bo"})", "plane", "Bo's pet is visiting."},
    {"reward.earned", R"({"reason":"invite_rung","need":3,"tier":"standard"})", "paw-print",
     "3 friends you invited are in. You got a free Standard plan: its gift code is on the Invite page."},
    {"reward.earned", R"({"reason":"invite_rung"})", "paw-print",
     "0 friends you invited are in. You got a free  plan: its gift code is on the Invite page."},
    {"reward.earned", R"({"reason":"beta","coins":50})", "paw-print",
     "Thanks for testing TarvelPet. You got 50 paw coins."},
    {"reward.earned", R"({"reason":"daily","coins":12.9})", "paw-print", "You got 12 paw coins."},
    {"reward.earned", R"({"coins":"40"})", "paw-print", "You got 0 paw coins."},
    {"invite.joined", R"({"name":"Di"})", "gift", "Di joined with your invite. They count once they draw their pet."},
    {"litter.requested", R"({"by":"Bo","mine":"Pip","theirs":"Miso"})", "baby",
     "Bo asks for a litter between Pip and Miso."},
    {"litter.requested", R"({"by":"Bo"})", "baby", "Bo asks for a litter between your pet and theirs."},
    {"litter.declined", R"({"by":"Bo"})", "baby", "Bo said not this time to a litter."},
    {"litter.born", R"({"size":4,"a":"Pip","b":"Miso"})", "baby",
     "4 kittens were born to Pip and Miso. Bring yours home in Friends."},
    {"litter.born", R"({})", "baby", "0 kittens were born to  and . Bring yours home in Friends."},
    {"pet.sold", R"({"by":"Bo","pet_name":"Pip","coins":120})", "coins", "Bo adopted Pip. You got 120 paw coins."},
    {"pet.sold", R"({"by":"Bo"})", "coins", "Bo adopted your pet. You got 0 paw coins."},
    {"friend.interacted", R"({"by":"Bo","kind":"pat","pet_name":"Pip"})", "hand-heart", "Bo patted Pip."},
    {"friend.interacted", R"({"by":"Bo","kind":"treat"})", "hand-heart", "Bo left your pet a treat."},
    {"friend.interacted", R"({"by":"Bo","kind":"cake","pet_name":"Pip"})", "hand-heart",
     "Bo brought Pip a birthday cake."},
    {"friend.interacted", R"({"by":"Bo","kind":"wave","pet_name":"Pip"})", "hand-heart",
     "Bo left a paw print on your Tarvel."},
    {"friend.interacted", R"({"by":"Bo"})", "hand-heart", "Bo left a paw print on your Tarvel."},
    {"postcard.new", R"({"by":"Bo","pet_name":"Pip"})", "stamp", "Bo sent a postcard of Pip's visit."},
    {"postcard.new", R"({"by":"Bo"})", "stamp", "Bo sent a postcard of your pet's visit."},
    // Kinds are whole and case-sensitive; an unknown kind shows its "text" as sent.
    {"Work.Liked", R"({"by":"Bo","name":"Fern"})", "bell", "There is news."},
    {"shop.sale", R"({"text":"Hats are 20% off: %1 <b>today</b>"})", "bell", "Hats are 20% off: %1 <b>today</b>"},
    {"shop.sale", R"({})", "bell", "There is news."},
    // Names are inserted literally and in one pass.
    {"comment.on_work", R"({"by":"%2","name":"<b>x</b>"})", "message-circle", "%2 commented on “<b>x</b>”."},
    {"litter.born", R"({"size":2,"a":"%2","b":"%1"})", "baby",
     "2 kittens were born to %2 and %1. Bring yours home in Friends."},
};

// Each row becomes a test of its own, numbered from 0 by its place in the table. A row added in
// the middle shifts the numbers after it, so failures are better recognised by the kind and
// payload they print.
INSTANTIATE_TEST_SUITE_P(Kinds, NoticeTextTable, testing::ValuesIn(noticeCases));

// The name repeats the user id, as the tests below look only at the user and the avatar. An avatar
// of nullopt is a person without a picture.
CloudRequest requestOf(const char* user, std::optional<QString> avatar)
{
    CloudRequest request;
    request.userId = QString::fromUtf8(user);
    request.name = request.userId;
    request.avatar = std::move(avatar);
    return request;
}

// The same for a friend. The trailing underscore in the variable is there because friend is a C++
// keyword.
CloudFriend friendOf(const char* user, std::optional<QString> avatar)
{
    CloudFriend friend_;
    friend_.userId = QString::fromUtf8(user);
    friend_.name = friend_.userId;
    friend_.avatar = std::move(avatar);
    return friend_;
}

TEST(NoticeTextRequests, PendingRequestIsTheFirstIncomingOfThatUser)
{
    // Bo asks twice with different pictures, so the avatar of the result tells the first request
    // from the second.
    const std::vector<CloudRequest> incoming{requestOf("user-bo", QStringLiteral("a/bo-1.png")),
                                             requestOf("user-cy", std::nullopt),
                                             requestOf("user-bo", QStringLiteral("a/bo-2.png"))};
    const std::optional<CloudRequest> bo =
        NoticeText::pendingRequest(noticeOf("friend.request", R"({"user":"user-bo"})"), incoming);
    // Stops the test when nothing was found, because the next line dereferences the result.
    ASSERT_TRUE(bo);
    EXPECT_EQ(bo->avatar, QStringLiteral("a/bo-1.png"));
    // Answered or withdrawn: no buttons.
    EXPECT_FALSE(NoticeText::pendingRequest(noticeOf("friend.request", R"({"user":"user-di"})"), incoming));
    // No user, or another kind naming a requester.
    EXPECT_FALSE(NoticeText::pendingRequest(noticeOf("friend.request", R"({"name":"Bo"})"), incoming));
    // Bo does have a request in the list, so only the kind of the notice can make this one come
    // out empty.
    EXPECT_FALSE(NoticeText::pendingRequest(noticeOf("friend.accepted", R"({"user":"user-bo"})"), incoming));
}

// The lookup goes by the notice's "user" and ends at the first entry that has a picture, not at
// the first entry for that user. The file name of each picture says which list it came from.
TEST(NoticeTextRequests, ActorAvatarLooksAtFriendsThenIncomingThenOutgoing)
{
    // Bo is also in the incoming list with another picture, which shows that friends come first.
    // Cy is a friend without one, so the search has to go on.
    const std::vector<CloudFriend> friends{friendOf("user-bo", QStringLiteral("a/bo-friend.png")),
                                           friendOf("user-cy", std::nullopt)};
    // Di is here and in the outgoing list, which shows that incoming comes before outgoing.
    const std::vector<CloudRequest> incoming{requestOf("user-bo", QStringLiteral("a/bo-asks.png")),
                                             requestOf("user-cy", QStringLiteral("a/cy-asks.png")),
                                             requestOf("user-di", QStringLiteral("a/di-asks.png"))};
    // Ed is in this list alone and proves it is searched at all. Fa is also only here but has no
    // picture, so the search ends with nothing.
    const std::vector<CloudRequest> outgoing{requestOf("user-di", QStringLiteral("a/di-asked.png")),
                                             requestOf("user-ed", QStringLiteral("a/ed-asked.png")),
                                             requestOf("user-fa", std::nullopt)};
    // An avatar of nullopt is the expected answer "no picture", and differs from an empty path.
    struct AvatarCase {
        const char* kind;
        const char* payload;
        std::optional<QString> avatar;
    };
    // For user-cy the friend entry matches without a picture, the incoming request has
    // "a/cy-asks.png", and that is the answer. The last two rows name user-bo, whose picture the
    // first row finds, so there it is the kind that rules a picture out.
    const AvatarCase cases[] = {
        {"work.liked", R"({"user":"user-bo"})", QStringLiteral("a/bo-friend.png")},
        // A friend without a picture gives way to the request of the same user.
        {"gift.received", R"({"user":"user-cy"})", QStringLiteral("a/cy-asks.png")},
        {"friend.request", R"({"user":"user-di"})", QStringLiteral("a/di-asks.png")},
        {"friend.accepted", R"({"user":"user-ed"})", QStringLiteral("a/ed-asked.png")},
        // A match without a picture, no match, no user, a kind that is not about a person.
        {"visit.arrived", R"({"user":"user-fa"})", std::nullopt},
        {"comment.reply", R"({"user":"user-zz"})", std::nullopt},
        {"work.liked", R"({"by":"Bo"})", std::nullopt},
        {"friend.interacted", R"({"user":"user-bo"})", std::nullopt},
        {"work.hidden", R"({"user":"user-bo"})", std::nullopt},
    };
    // A failed expectation does not end the loop, so one run reports each wrong case with its kind
    // and payload.
    for (const AvatarCase& c : cases)
        EXPECT_EQ(NoticeText::actorAvatar(noticeOf(c.kind, c.payload), friends, incoming, outgoing), c.avatar)
            << c.kind << " " << c.payload;
}

} // namespace
