// The size choices of a piece and the size factor remembered for each piece.
#include "TempFolder.h"
#include "platform/Settings.h"
#include "ui/PieceSizes.h"

#include <QVariantMap>
#include <gtest/gtest.h>

// Checks the size choices by position, so their order counts as much as their factors, and then
// the factors saved per piece under one settings key. The second test writes through one Settings
// object and reads the same file through another.
TEST(PieceSizes, ThreeChoicesInOrder)
{
    const auto& choices = pieceSizeChoices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].title, QStringLiteral("Small"));
    EXPECT_EQ(choices[0].factor, 0.75);
    EXPECT_EQ(choices[1].title, QStringLiteral("Standard"));
    EXPECT_EQ(choices[1].factor, 1.0);
    EXPECT_EQ(choices[2].title, QStringLiteral("Large"));
    EXPECT_EQ(choices[2].factor, 1.35);
}

TEST(PieceSizes, RememberedPerPieceAndReadBackFromTheFile)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("settings.conf"));
    {
        // The block ends this object's life before the file is opened again below.
        Settings settings(file);
        EXPECT_EQ(savedPieceSize(settings, QStringLiteral("a/cat")), 1.0); // no key at all
        // A value of the wrong type reads as 1.0, and the saves after it still succeed: they put a
        // map in its place.
        settings.setValue(pieceSizesKey, QStringLiteral("not a map"));
        EXPECT_EQ(savedPieceSize(settings, QStringLiteral("a/cat")), 1.0);

        savePieceSize(settings, 1.35, QStringLiteral("a/cat"));
        savePieceSize(settings, 0.75, QStringLiteral("a/fern"));
        savePieceSize(settings, 1.0, QStringLiteral("a/cat"));
    }
    Settings reread(file);
    EXPECT_EQ(savedPieceSize(reread, QStringLiteral("a/cat")), 1.0);
    EXPECT_EQ(savedPieceSize(reread, QStringLiteral("a/fern")), 0.75);
    EXPECT_EQ(savedPieceSize(reread, QStringLiteral("a/never")), 1.0);

    // An entry that is not a number reads as 1.0 and is kept by the next save.
    QVariantMap sizes = reread.value(pieceSizesKey).toMap();
    sizes.insert(QStringLiteral("a/odd"), QStringLiteral("1.35"));
    reread.setValue(pieceSizesKey, sizes);
    EXPECT_EQ(savedPieceSize(reread, QStringLiteral("a/odd")), 1.0);
    savePieceSize(reread, 1.35, QStringLiteral("a/lamp"));
    // The cat, the fern, the odd entry and the lamp: saving 1.0 for the cat kept its entry, and
    // reading "a/never" added none.
    EXPECT_EQ(reread.value(pieceSizesKey).toMap().size(), 4);
}
