/*
 * Tests the questions asked of a Look's clips: which loop a pose rests in, which transitions lead
 * from one pose to another, which pose the look rests in, and which clip carries a meaning. clipOf
 * and lookOf build small looks in which only the span, movement and meaning of the clips vary.
 * Ties are settled by name, so the expected answers follow from the clip and pose names chosen.
 * RestLoops gathers the loops of a look once, and its answers are held against those of restLoop.
 */
#include "LookRoutes.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using Span = Clip::Span;

namespace {

// The sheet, the single frame and the rate of 8 are the same for each clip, so two clips differ
// only in what the caller passes. Push is absent and flips is off.
Clip clipOf(Span span, std::optional<double> travel = std::nullopt, std::optional<std::vector<double>> advance = std::nullopt,
            std::optional<Term> meaning = std::nullopt)
{
    return Clip(QStringLiteral("look/sheet.png"), {FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 8, span, travel,
                std::move(advance), std::move(meaning), false, std::nullopt);
}

Look lookOf(std::vector<QString> poses, std::map<QString, Clip> clips)
{
    // Poses end up in a map sorted by name, so the order in which a test lists them has no
    // influence on the answer.
    std::map<QString, QString> pictures;
    for (const auto& p : poses)
        pictures[p] = QStringLiteral("look/") + p + QStringLiteral(".png");
    return Look(QStringLiteral("look/still.png"), {}, pictures, std::move(clips));
}

} // namespace

TEST(LookRoutes, RestLoopIsTheFirstStillLoopByName)
{
    const Look look = lookOf({"sit"}, {
        {"idle-b", clipOf(Span::loop("sit"))},
        {"idle-a", clipOf(Span::loop("sit"), std::nullopt, std::vector<double>{0, 0})},
        {"a-walk", clipOf(Span::loop("sit"), 0.4)},
        {"a-shuffle", clipOf(Span::loop("sit"), std::nullopt, std::vector<double>{0, 0.1})},
        {"a-once", clipOf(Span::once("sit"))},
    });
    // a-walk and a-shuffle come earlier by name but move, and a-once is no loop. That leaves
    // idle-a and idle-b, and an advance of all zeros does not count as moving.
    EXPECT_EQ(restLoop(look, "sit"), QStringLiteral("idle-a"));
    EXPECT_EQ(restLoop(look, "lie"), std::nullopt);
    // A pose whose only loop moves has no rest loop.
    EXPECT_FALSE(restLoop(lookOf({"sit"}, {{"walk", clipOf(Span::loop("sit"), 0.4)}}), "sit"));
}

TEST(LookRoutes, RoutesTakeTheFewestTransitionsAndEarliestReachedPoses)
{
    const Look look = lookOf({"A", "B", "C", "D", "E"}, {
        {"b", clipOf(Span::transition("A", "B"))},
        {"a", clipOf(Span::transition("A", "C"))},
        {"x", clipOf(Span::transition("B", "D"))},
        {"y", clipOf(Span::transition("C", "D"))},
        // A three-step way to E with early names, and a two-step one with late names.
        {"0", clipOf(Span::transition("A", "F"))},
        {"1", clipOf(Span::transition("F", "G"))},
        {"2", clipOf(Span::transition("G", "E"))},
        {"z", clipOf(Span::transition("D", "E"))},
        {"zz", clipOf(Span::transition("B", "E"))},
        {"loop", clipOf(Span::loop("A"))},
        {"once", clipOf(Span::once("D"))},
    });
    struct Case { QString from, to; std::optional<QStringList> route; };
    const Case cases[] = {
        {"A", "D", QStringList{"a", "y"}}, // C is reached before B
        {"A", "E", QStringList{"b", "zz"}},
        {"A", "A", QStringList{}},
        {"nowhere", "nowhere", QStringList{}},
        {"D", "A", std::nullopt},
        {"A", "nowhere", std::nullopt},
        {"F", "E", QStringList{"1", "2"}}, // poses that only clips name route like any other
    };
    // From A the clips in name order reach F by 0, C by a and B by b. D is then first reached from
    // C, giving a, y, although b, x is just as short. E takes two steps by b, zz, which beats the
    // three steps 0, 1, 2. Staying put is an empty route even for an unknown pose, which differs
    // from no route at all, and transitions are not followed backwards, so D never gets to A.
    for (const auto& c : cases)
        EXPECT_EQ(route(look, c.from, c.to), c.route) << c.from.toStdString() << "->" << c.to.toStdString();
}

TEST(LookRoutes, RestPose)
{
    // A transition from sit into the given pose that carries the sleep meaning, which is what
    // marks that pose as the preferred place to rest.
    const auto sleepInto = [](const QString& pose) {
        return clipOf(Span::transition("sit", pose), std::nullopt, std::nullopt, Term::sleep);
    };
    struct Case { const char* name; Look look; std::optional<QString> rest; };
    const Case cases[] = {
        {"sleep pose with a rest loop",
         lookOf({"a", "lie", "sit"}, {{"zz", sleepInto("lie")}, {"doze", clipOf(Span::loop("lie"))},
                                      {"idle", clipOf(Span::loop("a"))}}),
         "lie"},
        {"sleep pose and no loops anywhere", lookOf({"a", "sit"}, {{"zz", sleepInto("lie")}}), "lie"},
        {"sleep pose without a loop while another pose has one",
         lookOf({"a", "lie", "sit", "stand"}, {{"zz", sleepInto("lie")}, {"idle-s", clipOf(Span::loop("stand"))},
                                               {"idle-t", clipOf(Span::loop("sit"))}}),
         "sit"},
        {"no sleep clip: first pose with a rest loop",
         lookOf({"a", "b", "c"}, {{"idle", clipOf(Span::loop("c"))}, {"walk", clipOf(Span::loop("a"), 1)}}), "c"},
        {"poses without loops", lookOf({"sit", "lie"}, {}), "lie"},
        {"nothing at all", lookOf({}, {}), std::nullopt},
    };
    // The pose a sleep clip leads into wins if it has a rest loop, or if no pose has one.
    // Otherwise the first listed pose by name with a rest loop is taken, so sit comes before
    // stand. Without any loops or sleep clip the first pose by name is used, which is why lie is
    // chosen although sit was listed first. A look without poses or clips has no rest pose.
    for (const auto& c : cases)
        EXPECT_EQ(restPose(c.look), c.rest) << c.name;
}

// The rest loops found once for a whole look answer what asking the look pose by pose answers,
// over a look of many poses and clips of every kind: ties by name, loops that move, once clips,
// transitions, poses only clips name and poses without any loop.
TEST(LookRoutes, RestLoopsFoundOnceAnswerAsTheLookDoes)
{
    std::vector<QString> poses;
    std::map<QString, Clip> clips;
    for (int i = 0; i < 600; ++i) {
        // The number is padded to three digits, so sorting by name matches sorting by number;
        // unpadded, pose-10 would come before pose-2.
        const QString pose = QStringLiteral("pose-%1").arg(i, 3, 10, QLatin1Char('0'));
        poses.push_back(pose);
        const QString n = QString::number(i);
        // The six branches share the 600 poses evenly, 100 each, which the count further down
        // depends on.
        switch (i % 6) {
        case 0: // two rest loops: the first by name counts, wherever it was added
            clips.emplace("idle-b-" + n, clipOf(Span::loop(pose)));
            clips.emplace("idle-a-" + n, clipOf(Span::loop(pose), std::nullopt, std::vector<double>{0, 0}));
            break;
        case 1: // loops that move come first by name and never count
            clips.emplace("a-walk-" + n, clipOf(Span::loop(pose), 0.4));
            clips.emplace("a-shuffle-" + n, clipOf(Span::loop(pose), std::nullopt, std::vector<double>{0, 0.1}));
            // A travel of 0.0 is set but is not movement, so this loop still counts as resting.
            clips.emplace("rest-" + n, clipOf(Span::loop(pose), 0.0));
            break;
        case 2: // no loop at all
            clips.emplace("once-" + n, clipOf(Span::once(pose)));
            clips.emplace("into-" + n, clipOf(Span::transition(pose, "elsewhere")));
            break;
        case 3: // a loop on a pose the poses do not list
            clips.emplace("ghost-" + n, clipOf(Span::loop("ghost-" + n)));
            break;
        default:
            clips.emplace("idle-" + n, clipOf(Span::loop(pose)));
            break;
        }
    }
    clips.emplace("zz", clipOf(Span::transition("pose-000", "pose-599"), std::nullopt, std::nullopt, Term::sleep));
    const Look look = lookOf(poses, clips);
    const RestLoops loops(look);

    std::vector<QString> asked = poses;
    // ghost-3 and ghost-9 exist only as poses of clips, elsewhere only as the end of transitions,
    // and the empty name and nowhere do not occur at all.
    for (const QString extra : {"ghost-3", "ghost-9", "elsewhere", "", "nowhere"})
        asked.push_back(extra);
    qsizetype found = 0;
    for (const QString& pose : asked) {
        SCOPED_TRACE(pose.toStdString());
        EXPECT_EQ(loops.on(pose), restLoop(look, pose));
        // Counting the hits keeps the comparison above from passing merely because both sides find
        // nothing. The sum is 402: 400 listed poses and the two ghosts.
        found += loops.on(pose) ? 1 : 0;
    }
    EXPECT_EQ(found, 600 - 100 - 100 + 2); // cases 2 and 3 have none; two ghost poses asked have one
    EXPECT_EQ(loops.on("pose-000"), QStringLiteral("idle-a-0"));
    EXPECT_EQ(loops.on("pose-001"), QStringLiteral("rest-1"));

    // The rest pose is the same whether the loops were found first or not.
    EXPECT_EQ(restPose(look, loops), QStringLiteral("pose-599"));
    const Look noLoopOnSleepPose = lookOf(poses, [&] {
        auto changed = clips;
        // insert_or_assign is needed because zz already exists, and emplace would leave the old
        // clip in place. The new target, pose-002, belongs to the branch without loops.
        changed.insert_or_assign("zz", clipOf(Span::transition("pose-000", "pose-002"), std::nullopt, std::nullopt,
                                              Term::sleep));
        return changed;
    }());
    // The sleep pose has no loop while others do, so the first listed pose with one is taken. The
    // ghost poses have loops and earlier names, but they are not among the look's listed poses and
    // are passed over.
    EXPECT_EQ(restPose(noLoopOnSleepPose, RestLoops(noLoopOnSleepPose)), QStringLiteral("pose-000"));
    EXPECT_EQ(restPose(noLoopOnSleepPose), restPose(noLoopOnSleepPose, RestLoops(noLoopOnSleepPose)));
}

TEST(LookRoutes, ClipByMeaningAndPassingPoses)
{
    const Look look = lookOf({"sit"}, {
        {"nap-b", clipOf(Span::once("sit"), std::nullopt, std::nullopt, Term::sleep)},
        {"nap-a", clipOf(Span::once("sit"), std::nullopt, std::nullopt, Term::sleep)},
        {"eat", clipOf(Span::once("sit"), std::nullopt, std::nullopt, Term::eat)},
        {"plain", clipOf(Span::once("sit"))},
    });
    // Both naps carry the sleep meaning, so the earlier name decides, not the order in which they
    // were added.
    EXPECT_EQ(clip(look, Term::sleep), QStringLiteral("nap-a"));
    EXPECT_EQ(clip(look, Term::eat), QStringLiteral("eat"));
    EXPECT_EQ(clip(look, Term::jump), std::nullopt);

    // What counts is the prefix with its colon, in exact case; nothing needs to follow it.
    EXPECT_TRUE(isPassing("moving:walk"));
    EXPECT_TRUE(isPassing("moving:"));
    EXPECT_FALSE(isPassing("moving"));
    EXPECT_FALSE(isPassing("Moving:walk"));
}
