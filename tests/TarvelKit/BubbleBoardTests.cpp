/*
 * Drives a BubbleBoard with hand-picked times in seconds, so expiry and repeat windows are tested
 * without waiting on a real clock. A post adds a bubble or, when its owner already has one with
 * the same key, changes that one in place; bubbles() gives what is stored, while update(now) drops
 * what has expired and returns what is on show, in display order. The sequence of update calls
 * matters: a say starts its four seconds at the first update that shows it, so tests often call
 * update just to start that clock.
 */
#include "BubbleBoard.h"
#include "TextKit.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Three owners are needed because two chatty bubbles may show at once; the third proves that the
// rest wait.
const QUuid kCat = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
const QUuid kDog = QUuid::fromString(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
const QUuid kFern = QUuid::fromString(QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da"));

// Hands back the optional as it is, because a repeated say within 30 seconds is refused and tests
// need to see that refusal.
std::optional<Bubble> say(BubbleBoard& board, const QUuid& owner, const QString& text, double now,
                          std::optional<QString> key = std::nullopt)
{
    return board.post(owner, BubbleKind::say, text, key, {}, now);
}

// For posts the board must accept, so a test can use the bubble and its id directly. Expected
// refusals go through say() instead.
Bubble post(BubbleBoard& board, const QUuid& owner, BubbleKind kind, const QString& text, double now,
            std::optional<QString> key = std::nullopt)
{
    auto bubble = board.post(owner, kind, text, key, {}, now);
    EXPECT_TRUE(bubble.has_value());
    return *bubble;
}

// Keeps the order of the bubbles, so comparing the result checks display or board order as well as
// content.
QStringList texts(const std::vector<Bubble>& bubbles)
{
    QStringList out;
    for (const auto& b : bubbles)
        out << b.text;
    return out;
}

} // namespace

TEST(BubbleBoard, LongTextsAreCutToFortyCharacters)
{
    const QString emoji = QStringLiteral("👩‍👩‍👧"); // one character of several code points
    struct Case { QString text; QString stored; };
    // The ellipsis counts towards the limit: 41 letters become 39 plus the ellipsis, while exactly
    // 40 stay whole. The emoji takes 8 UTF-16 units, so 40 of them make 320 units and must still
    // pass uncut; a limit on QString::size() would fail here.
    const Case cases[] = {
        {QString(41, u'a'), QString(39, u'a') + QChar(0x2026)},
        {QString(40, u'a'), QString(40, u'a')},
        {emoji.repeated(40), emoji.repeated(40)},
        {emoji.repeated(45), emoji.repeated(39) + QChar(0x2026)},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        BubbleBoard board;
        const auto bubble = board.post(kCat, BubbleKind::status, c.text, std::nullopt, {}, 0);
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->text, c.stored);
        EXPECT_LE(graphemeCount(bubble->text), BubbleBoard::maxLength);
    }
}

TEST(BubbleBoard, RepeatRuleCountsFromTheLastAcceptedSay)
{
    struct Step { QUuid owner; QString text; double now; bool accepted; };
    const QString hello = QStringLiteral("Hello");
    // The refusal at 120 must leave the window starting at 100, or the post at 130.0 would be only
    // 10 s after it and fail. That accepted post restarts the window, so 159.0 is 29 s later and
    // refused. "Bye" in between does not make the board forget "Hello".
    const Step steps[] = {
        {kCat, hello, 100, true},
        {kCat, hello, 120, false},   // dropped: does not move the window
        {kDog, hello, 120, true},    // another piece may say it
        {kCat, QStringLiteral("Bye"), 120, true},
        {kCat, hello, 129.9, false},
        {kCat, hello, 130.0, true},  // 30 s is not less than 30 s
        {kCat, hello, 159.0, false},
    };
    BubbleBoard board;
    for (const auto& s : steps) {
        // Taken before each step so that a refused say is also shown to leave nothing on the
        // board, not just to return nothing.
        const auto before = board.bubbles().size();
        const auto bubble = say(board, s.owner, s.text, s.now);
        EXPECT_EQ(bubble.has_value(), s.accepted) << s.now;
        EXPECT_EQ(board.bubbles().size(), before + (s.accepted ? 1 : 0)) << s.now;
    }
}

TEST(BubbleBoard, RepeatRuleComparesTextsAfterCuttingAndCanonically)
{
    BubbleBoard board;
    // Both texts have 42 characters and differ only in the last three, which the cut replaces with
    // an ellipsis.
    ASSERT_TRUE(say(board, kCat, QString(39, u'x') + QStringLiteral("abc"), 0));
    EXPECT_FALSE(say(board, kCat, QString(39, u'x') + QStringLiteral("xyz"), 1)); // same once cut
    // The same word with a single accented letter, then with a plain e and a combining accent. The
    // code points differ, so a plain string comparison would let the second through.
    ASSERT_TRUE(say(board, kCat, QStringLiteral("caf\u00e9"), 2));
    EXPECT_FALSE(say(board, kCat, QStringLiteral("cafe\u0301"), 3));
    // Other kinds neither consult nor feed the repeat memory.
    EXPECT_TRUE(board.post(kDog, BubbleKind::think, QStringLiteral("Hmm"), std::nullopt, {}, 0));
    EXPECT_TRUE(board.post(kDog, BubbleKind::think, QStringLiteral("Hmm"), std::nullopt, {}, 1));
    EXPECT_TRUE(say(board, kDog, QStringLiteral("Hmm"), 2));
}

TEST(BubbleBoard, RepeatMemoryForgetsSayingsOlderThanTheWindow)
{
    // Days on the ledge: a new saying every 10 seconds.
    BubbleBoard board;
    // The last saying is at 199990. Those from 199970 and 199980 are still inside the 30 s window,
    // while the one at 199960 is exactly 30 s old and may go, which gives the bound of 3 below.
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(say(board, kCat, QStringLiteral("line %1").arg(i), i * 10.0));
    EXPECT_LE(board.rememberedSayings(), 3);

    // Forgetting changes nothing a caller can see: a saying inside the window is still held back,
    // one just outside it is accepted.
    const double now = 20000 * 10.0;
    EXPECT_FALSE(say(board, kCat, QStringLiteral("line 19998"), now));
    EXPECT_TRUE(say(board, kCat, QStringLiteral("line 19997"), now));
}

TEST(BubbleBoard, KeyedPostsUpdateTheOwnersBubbleInPlace)
{
    BubbleBoard board;
    const Bubble first = post(board, kCat, BubbleKind::think, QStringLiteral("drawing"), 5, QStringLiteral("redraw"));
    // An unkeyed bubble of the same owner, posted later, so the update below has to find its
    // target by key and not take the owner's newest.
    post(board, kCat, BubbleKind::status, QStringLiteral("other"), 6);
    const Bubble other = post(board, kDog, BubbleKind::think, QStringLiteral("dog"), 6, QStringLiteral("redraw"));

    // Calls the board directly because the helpers pass no buttons. Kind, text and buttons are
    // replaced, but id, place and posting time stay those of the first post.
    board.post(kCat, BubbleKind::status, QStringLiteral("done"), QStringLiteral("redraw"),
               {BubbleButton(QStringLiteral("ok"), QStringLiteral("OK"))}, 9);
    ASSERT_EQ(board.bubbles().size(), 3u);
    const Bubble& updated = board.bubbles()[0];
    EXPECT_EQ(updated.id(), first.id());
    EXPECT_EQ(updated.kind, BubbleKind::status);
    EXPECT_EQ(updated.text, QStringLiteral("done"));
    EXPECT_EQ(updated.posted, 5);
    EXPECT_EQ(updated.buttons, std::vector<BubbleButton>{BubbleButton(QStringLiteral("ok"), QStringLiteral("OK"))});
    EXPECT_EQ(board.bubbles()[2], other);

    // An owner without a bubble of that key gets a new one, even though another owner has one.
    const Bubble fern = post(board, kFern, BubbleKind::think, QStringLiteral("fern"), 10, QStringLiteral("redraw"));
    EXPECT_EQ(board.bubbles().size(), 4u);
    EXPECT_EQ(board.bubbles().back(), fern);
}

// The star said at 0 is still remembered at 10, although its bubble has read "x" since 1. Were the
// key handled first, the refused say would already have turned that bubble back into a star.
TEST(BubbleBoard, RepeatedKeyedSayIsDroppedBeforeTheKeyIsLookedAt)
{
    BubbleBoard board;
    const Bubble learned = post(board, kCat, BubbleKind::say, QStringLiteral("⭐"), 0, QStringLiteral("learned"));
    post(board, kCat, BubbleKind::think, QStringLiteral("x"), 1, QStringLiteral("learned")); // turns it into think
    // A copy, so the comparison after the refused say is against the earlier state.
    const Bubble before = board.bubbles()[0];
    EXPECT_FALSE(say(board, kCat, QStringLiteral("⭐"), 10, QStringLiteral("learned")));
    EXPECT_EQ(board.bubbles()[0], before);
    EXPECT_EQ(before.id(), learned.id());
}

TEST(BubbleBoard, SayIsShownForFourSecondsFromItsFirstShowing)
{
    struct Check { double now; bool shown; };
    // First shown at 10, so it ends at 14: 3.9 s still shows and exactly 4 s does not. Counting
    // from the post at 2 would have ended it at 6.
    const Check checks[] = {{10, true}, {13.9, true}, {14.0, false}, {20, false}};
    BubbleBoard board;
    say(board, kCat, QStringLiteral("Hi"), 2); // posted earlier; the clock starts when first shown
    for (const auto& c : checks)
        EXPECT_EQ(board.update(c.now).size(), c.shown ? 1u : 0u) << c.now;
    // An expired say is removed from the board, not merely hidden.
    EXPECT_TRUE(board.isEmpty());
}

TEST(BubbleBoard, SayUpdatedInPlaceKeepsCountingFromItsFirstShowing)
{
    BubbleBoard board;
    say(board, kCat, QStringLiteral("one"), 0, QStringLiteral("k"));
    // Starts the clock at 10. The new text at 12 does not restart it, so the bubble goes at 14 and
    // not at 16.
    board.update(10);
    say(board, kCat, QStringLiteral("two"), 12, QStringLiteral("k"));
    EXPECT_EQ(texts(board.update(13.9)), QStringList{QStringLiteral("two")});
    EXPECT_TRUE(board.update(14).empty());
}

TEST(BubbleBoard, AtMostTwoChattyBubblesAndTheRestQueue)
{
    BubbleBoard board;
    say(board, kCat, QStringLiteral("cat"), 0);
    say(board, kDog, QStringLiteral("dog"), 0);
    say(board, kFern, QStringLiteral("fern"), 0);
    say(board, kCat, QStringLiteral("cat again"), 0); // one chatty bubble per piece
    // The steps build on one another. At 5 the first two have had their four seconds and free both
    // places; "fern" and "cat again" start their own clocks there and end at 9.
    const std::pair<double, QStringList> steps[] = {
        {1, {"cat", "dog"}},
        {4.9, {"cat", "dog"}},
        {5, {"fern", "cat again"}},
        {8.9, {"fern", "cat again"}},
        {9, {}},
    };
    for (const auto& [now, expected] : steps)
        EXPECT_EQ(texts(board.update(now)), expected) << now;
}

TEST(BubbleBoard, AlertsComeFirstAndHoldBackThePiecesChattyBubble)
{
    BubbleBoard board;
    say(board, kCat, QStringLiteral("meow"), 0);
    const Bubble alert = post(board, kCat, BubbleKind::alert, QStringLiteral("Delete?"), 0);
    // One piece shows one alert at a time, so this one waits until the first is removed. Time
    // alone does not end an alert, as the update at 100 shows.
    post(board, kCat, BubbleKind::alert, QStringLiteral("second alert"), 0);
    say(board, kDog, QStringLiteral("woof"), 0);
    EXPECT_EQ(texts(board.update(0)), (QStringList{"Delete?", "woof"}));
    EXPECT_EQ(texts(board.update(100)), (QStringList{"Delete?"}));  // woof expired; meow never shown
    board.remove(alert.id());
    EXPECT_EQ(texts(board.update(101)), (QStringList{"second alert"}));
    // No bubble has this key, so nothing is removed: "meow" and the second alert remain, in
    // posting order, which puts the alert at index 1.
    board.clear(kCat, QStringLiteral("none"));
    EXPECT_EQ(board.bubbles().size(), 2u);
    board.remove(board.bubbles()[1].id());
    // With the alerts gone, "meow" is shown for the first time at 102, long after its post at 0,
    // and gets its full four seconds until 106.
    EXPECT_EQ(texts(board.update(102)), (QStringList{"meow"}));
    EXPECT_EQ(texts(board.update(105.9)), (QStringList{"meow"}));
    EXPECT_TRUE(board.update(106).empty());
}

TEST(BubbleBoard, StatusShowsTheLastPerPieceInReverseBoardOrder)
{
    BubbleBoard board;
    post(board, kCat, BubbleKind::status, QStringLiteral("cat 1"), 0, QStringLiteral("action"));
    post(board, kDog, BubbleKind::status, QStringLiteral("dog"), 0);
    post(board, kCat, BubbleKind::status, QStringLiteral("cat 2"), 0);
    post(board, kCat, BubbleKind::status, QStringLiteral("cat 1b"), 0, QStringLiteral("action")); // stays first
    post(board, kDog, BubbleKind::alert, QStringLiteral("dog alert"), 0);
    say(board, kFern, QStringLiteral("fern"), 0);
    // "Last" goes by place on the board, not by time of change: "cat 1b" is the newest text but
    // keeps the first place, so "cat 2" wins. The dog's alert does not hold back its status.
    EXPECT_EQ(texts(board.update(1)), (QStringList{"dog alert", "fern", "cat 2", "dog"}));
}

TEST(BubbleBoard, QuietHoldsChattyBubblesBack)
{
    BubbleBoard board;
    say(board, kCat, QStringLiteral("shown"), 0);
    board.update(1);
    say(board, kDog, QStringLiteral("waiting"), 2);
    post(board, kFern, BubbleKind::status, QStringLiteral("status"), 2);
    board.quiet = true;
    // Quiet hides even a say that was already on show, yet both stay stored, hence three bubbles.
    EXPECT_EQ(texts(board.update(3)), QStringList{QStringLiteral("status")});
    EXPECT_EQ(board.bubbles().size(), 3u);
    board.update(5); // "shown" expires 4 s after it was first shown, quiet or not
    EXPECT_EQ(board.bubbles().size(), 2u);
    board.update(50); // "waiting" was never shown: it waits
    board.quiet = false;
    // The first showing of "waiting" is here at 60, so it lasts until 64.
    EXPECT_EQ(texts(board.update(60)), (QStringList{"waiting", "status"}));
    EXPECT_TRUE(texts(board.update(63.9)).contains(QStringLiteral("waiting")));
    EXPECT_EQ(texts(board.update(64)), QStringList{QStringLiteral("status")});
}

TEST(BubbleBoard, ThinkNeverExpires)
{
    BubbleBoard board;
    post(board, kCat, BubbleKind::think, QStringLiteral("hmm"), 0, QStringLiteral("training"));
    // Gives the bubble its first showing, so a lifetime counted from there would have run out by
    // 3600.
    board.update(0);
    EXPECT_EQ(board.update(3600).size(), 1u);
    board.clear(kCat, QStringLiteral("training"));
    EXPECT_TRUE(board.isEmpty());
}

TEST(BubbleBoard, ClearByOwnerAndKeyLeavesEverythingElse)
{
    BubbleBoard board;
    post(board, kCat, BubbleKind::status, QStringLiteral("a"), 0, QStringLiteral("action"));
    post(board, kCat, BubbleKind::status, QStringLiteral("b"), 0);
    post(board, kCat, BubbleKind::think, QStringLiteral("c"), 0, QStringLiteral("redraw"));
    post(board, kDog, BubbleKind::status, QStringLiteral("d"), 0, QStringLiteral("action"));
    // The key alone is not enough to match: the dog's bubble has the same key and stays.
    board.clear(kCat, QStringLiteral("action"));
    EXPECT_EQ(texts(board.bubbles()), (QStringList{"b", "c", "d"}));
    // Without a key, the owner's bubbles go whether they have a key or not.
    board.clear(kCat);
    EXPECT_EQ(texts(board.bubbles()), QStringList{QStringLiteral("d")});
    // An id that is not on the board is ignored.
    board.remove(QUuid::createUuid());
    EXPECT_EQ(board.bubbles().size(), 1u);
}

TEST(BubbleBoard, EmptyBoardShowsNothing)
{
    BubbleBoard board;
    EXPECT_TRUE(board.isEmpty());
    EXPECT_TRUE(board.update(5).empty());
    EXPECT_TRUE(board.isEmpty());
    EXPECT_FALSE(board.quiet);
}

TEST(BubbleKind, TextsAndJSON)
{
    QStringList names;
    for (BubbleKind kind : allBubbleKinds())
        names << bubbleKindText(kind);
    EXPECT_EQ(names, (QStringList{"say", "think", "status", "alert"}));
    // JSON uses the same lower-case texts, and matching is case-sensitive: "Alert" throws instead
    // of falling back to some kind.
    EXPECT_EQ(fromJSON<BubbleKind>(JSONValue("alert")), BubbleKind::alert);
    EXPECT_THROW(fromJSON<BubbleKind>(JSONValue("Alert")), DecodeError);
    EXPECT_EQ(toJSON(BubbleKind::think), JSONValue("think"));
}
