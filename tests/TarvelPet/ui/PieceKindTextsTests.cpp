// The words of each kind of piece and the subtitle a card shows under a piece.
#include "ObjectManifest.h"
#include "ui/PieceKindTexts.h"

#include <gtest/gtest.h>
#include <iterator>
#include <vector>

using TarvelKit::PieceKind;

// Holds each kind's words to a table, then checks the subtitle worked out from a whole manifest.
// Both tests go through pieceKindTitle: given a kind it returns the bare title, and given a
// manifest it picks the kind from the tags and may add the demo mark.
TEST(PieceKindTexts, EveryKind)
{
    struct Case {
        PieceKind kind;
        QString title;
        QString plural;
        QString blurb;
    };
    const Case cases[] = {
        {PieceKind::animal, "Animal", "Animals", "They nap, wake up and wander your Tarvel."},
        {PieceKind::plant, "Plant", "Plants", "Quiet green things that sway a little."},
        {PieceKind::ornament, "Ornament", "Ornaments", "Small things to stand on your Tarvel."},
        {PieceKind::abstract, "Abstract", "Abstract", "Companions made of simple shapes, each with a temper of its own."},
        {PieceKind::widget, "Widget", "Widgets", "Things with a job: tell the time, count down, show a number."},
    };
    // A kind added to allCases() without a row here stops the test: five rows would no longer
    // match six kinds.
    ASSERT_EQ(std::size(cases), PieceKind::allCases().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.rawValue().toStdString());
        EXPECT_EQ(pieceKindTitle(c.kind), c.title);
        EXPECT_EQ(pieceKindPluralTitle(c.kind), c.plural);
        EXPECT_EQ(pieceKindBlurb(c.kind), c.blurb);
    }
}

TEST(PieceKindTexts, CardSubtitle)
{
    struct Case {
        const char* name;
        std::vector<QString> tags;
        QString subtitle;
    };
    // A tag that names no kind leaves the piece an Ornament, and "avatar" wins over "pet" although
    // it comes second. "Demo" with a capital adds no mark, so that row reads "Widget" from "clock"
    // alone.
    const Case cases[] = {
        {.name = "a demo pet", .tags = {"demo", "pet"}, .subtitle = QStringLiteral("Animal \u00B7 Demo")},
        {.name = "a plant", .tags = {"plant"}, .subtitle = "Plant"},
        {.name = "no tags", .tags = {}, .subtitle = "Ornament"},
        {.name = "a demo with no kind tag", .tags = {"demo"}, .subtitle = QStringLiteral("Ornament \u00B7 Demo")},
        {.name = "demo compares exactly", .tags = {"Demo", "clock"}, .subtitle = "Widget"},
        {.name = "an avatar", .tags = {"pet", "avatar"}, .subtitle = "Abstract"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelKit::ObjectManifest manifest;
        manifest.tags = c.tags;
        EXPECT_EQ(pieceKindTitle(manifest), c.subtitle);
    }
}
