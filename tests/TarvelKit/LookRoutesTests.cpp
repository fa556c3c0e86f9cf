#include "LookRoutes.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using Span = Clip::Span;

namespace {

Clip clipOf(Span span, std::optional<double> travel = std::nullopt, std::optional<std::vector<double>> advance = std::nullopt,
            std::optional<Term> meaning = std::nullopt)
{
    return Clip(QStringLiteral("look/sheet.png"), {FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 8, span, travel,
                std::move(advance), std::move(meaning), false, std::nullopt);
}

Look lookOf(std::vector<QString> poses, std::map<QString, Clip> clips)
{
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
    EXPECT_EQ(restLoop(look, "sit"), QStringLiteral("idle-a"));
    EXPECT_EQ(restLoop(look, "lie"), std::nullopt);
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
    for (const auto& c : cases)
        EXPECT_EQ(route(look, c.from, c.to), c.route) << c.from.toStdString() << "->" << c.to.toStdString();
}

TEST(LookRoutes, RestPose)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(restPose(c.look), c.rest) << c.name;
}

TEST(LookRoutes, ClipByMeaningAndPassingPoses)
{
    const Look look = lookOf({"sit"}, {
        {"nap-b", clipOf(Span::once("sit"), std::nullopt, std::nullopt, Term::sleep)},
        {"nap-a", clipOf(Span::once("sit"), std::nullopt, std::nullopt, Term::sleep)},
        {"eat", clipOf(Span::once("sit"), std::nullopt, std::nullopt, Term::eat)},
        {"plain", clipOf(Span::once("sit"))},
    });
    EXPECT_EQ(clip(look, Term::sleep), QStringLiteral("nap-a"));
    EXPECT_EQ(clip(look, Term::eat), QStringLiteral("eat"));
    EXPECT_EQ(clip(look, Term::jump), std::nullopt);

    EXPECT_TRUE(isPassing("moving:walk"));
    EXPECT_TRUE(isPassing("moving:"));
    EXPECT_FALSE(isPassing("moving"));
    EXPECT_FALSE(isPassing("Moving:walk"));
}
