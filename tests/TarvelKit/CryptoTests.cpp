/*
 * Checks that digest bytes turn into hex pairs in order, first on small hand-made inputs and then
 * on a real SHA-256 digest.
 */
#include "Crypto.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

TEST(Crypto, DigestHexPairsAreTwoLowerCaseDigitsPerByteInOrder)
{
    // Where char is signed, bytes from 0x80 up are negative; widened carelessly, 0x80 would print
    // as ffffff80 instead of 80.
    struct Case {
        const char* name;
        QByteArray digest;
        QStringList pairs;
    } cases[] = {
        {"nothing", QByteArray(), {}},
        {"small bytes keep their leading zero", QByteArray::fromHex("00010a0f"), {"00", "01", "0a", "0f"}},
        {"high bytes are not sign-extended", QByteArray::fromHex("80abff7f"), {"80", "ab", "ff", "7f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digestHexPairs(c.digest), c.pairs);
    }

    // A SHA-256 digest gives 32 pairs, joined into its 64-digit text.
    const QStringList pairs = digestHexPairs(sha256("velquard-pcx:0123456789abcdef0123456789abcdef"));
    ASSERT_EQ(pairs.size(), 32);
    EXPECT_EQ(pairs.join(QString()),
              QStringLiteral("771279e28255da0e7c6211cb28c0433339f8881d01c57c970747eb4fb16919ed"));
}
