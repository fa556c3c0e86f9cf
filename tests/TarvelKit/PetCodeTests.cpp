/*
 * Pins the short code made from a species and an object id: a prefix drawn from the species, a
 * hyphen, then eight characters drawn from a SHA-256 digest of the id. Fixed expected codes guard
 * against a change that would give existing pets new codes, and a run over many ids checks the
 * shape and alphabet.
 */
#include "PetCode.h"

#include <gtest/gtest.h>

#include <set>

using namespace TarvelKit;

TEST(PetCode, KnownDigestGivesPinnedCharacters)
{
    // SHA-256 of "abc" begins ba 78 16 bf 8f.
    struct Case {
        std::optional<QString> species;
        const char* code;
    };
    // The first 40 bits are cut into eight groups of five, each an index into the alphabet: ba 78
    // begins 10111 01001, which is 23 and 9, giving Q and 9. The prefix takes three characters
    // before upper-casing, so it can grow to four letters; a shorter or absent species falls back
    // to PET.
    const Case cases[] = {
        {QStringLiteral("cat"), "CAT-Q9W1DFWF"},
        {std::nullopt, "PET-Q9W1DFWF"},
        {QString(), "PET-Q9W1DFWF"},
        {QStringLiteral("c"), "PET-Q9W1DFWF"},
        {QStringLiteral("ca"), "PET-Q9W1DFWF"},
        {QStringLiteral("dog"), "DOG-Q9W1DFWF"},
        {QStringLiteral("rabbit"), "RAB-Q9W1DFWF"},
        // Full upper-casing: one character may become two.
        {QStringLiteral("\u00DFab"), "SSAB-Q9W1DFWF"},
        // Three user-perceived characters, not three code units.
        {QStringLiteral("e\u0301ab"), "E\u0301AB-Q9W1DFWF"},
        // Two user-perceived characters made of three code units are too short.
        {QStringLiteral("e\u0301a"), "PET-Q9W1DFWF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PetCode::make(c.species, ObjectID("abc")).toStdString(), std::string(c.code))
            << (c.species ? c.species->toStdString() : "(none)");
}

TEST(PetCode, OnlyTheIdFeedsTheDigest)
{
    const ObjectID id("me/mochi-3fa2c1");
    const QString a = PetCode::make(QStringLiteral("cat"), id);
    EXPECT_EQ(a, PetCode::make(QStringLiteral("cat"), id));
    // Skipping four characters drops the three-letter prefix and the hyphen, leaving the digest
    // part.
    EXPECT_EQ(a.mid(4), PetCode::make(QStringLiteral("hamster"), id).mid(4));
    // The id is hashed with its case kept, so ids differing only in case get different digits.
    EXPECT_NE(a.mid(4), PetCode::make(QStringLiteral("cat"), ObjectID("ME/MOCHI-3FA2C1")).mid(4));
}

TEST(PetCode, EveryCodeIsPrefixHyphenAndEightAlphabetCharacters)
{
    const QString& alphabet = PetCode::alphabet();
    EXPECT_EQ(alphabet.size(), 32);
    for (const QChar banned : {u'I', u'L', u'O', u'U'})
        EXPECT_FALSE(alphabet.contains(banned));
    std::set<QChar> seen;
    for (int i = 0; i < 400; ++i) {
        const QString code = PetCode::make(std::nullopt, ObjectID(QStringLiteral("me/pet-%1").arg(i)));
        // Three for PET, one hyphen and eight digits. The ids are fixed, so each run sees the same
        // codes.
        ASSERT_EQ(code.size(), 12) << code.toStdString();
        EXPECT_TRUE(code.startsWith(u"PET-"));
        for (const QChar c : code.mid(4)) {
            EXPECT_TRUE(alphabet.contains(c)) << code.toStdString();
            seen.insert(c);
        }
    }
    // 3200 digits over 32 symbols: every digit value turns up.
    EXPECT_EQ(seen.size(), 32u);
}
