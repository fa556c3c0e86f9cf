#include "cloud/InviteCode.h"

#include <gtest/gtest.h>

TEST(InviteCode, ReadsAppAndWebLinks)
{
    const QString domain = QStringLiteral("tarvel.example");
    struct Case {
        const char* url;
        std::optional<QString> code;
    } cases[] = {
        {"tarvelpet://invite/ab-12%20cd", QStringLiteral("AB12CD")},
        {"tarvelpet://invite/AB12/more", QStringLiteral("AB12")},
        {"tarvelpet://invite", std::nullopt},
        {"tarvelpet://invite/", std::nullopt},
        {"tarvelpet://invite?code=AB12", std::nullopt},
        {"tarvelpet://invite/--%20--", std::nullopt},
        {"tarvelpet://gift/AB12", std::nullopt},
        {"tarvelpet://invite/stra%C3%9Fe", QStringLiteral("STRASSE")},
        {"tarvelpet://invite/%D0%BA%D0%BE%D1%82-1", QString::fromUtf8("КОТ1")},
        {"https://tarvel.example/i/ab12", QStringLiteral("AB12")},
        {"https://www.tarvel.example/i/ab12/x", QStringLiteral("AB12")},
        {"ftp://eviltarvel.example/i/ab12", QStringLiteral("AB12")}, // a plain suffix test, any scheme
        {"https://tarvel.example/i", std::nullopt},
        {"https://tarvel.example/j/ab12", std::nullopt},
        {"https://other.example/i/ab12", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(inviteCode(QUrl(QString::fromUtf8(c.url)), domain), c.code);
    }
    // Codes at the length limits: the longest code is read, one more character is no code at all
    // (never a cut one), and a part padded far beyond the limit with dashes is refused unread.
    const QString longest(inviteCodeMaxLength, u'A');
    const auto at = [&](const QString& part) {
        return inviteCode(QUrl(QStringLiteral("https://tarvel.example/i/") + part), domain);
    };
    EXPECT_EQ(at(longest), longest);
    EXPECT_EQ(inviteCode(QUrl(QStringLiteral("tarvelpet://invite/") + longest), domain), longest);
    EXPECT_EQ(at(longest + u'B'), std::nullopt);
    EXPECT_EQ(inviteCode(QUrl(QStringLiteral("tarvelpet://invite/") + longest + u'B'), domain), std::nullopt);
    EXPECT_EQ(at(QStringLiteral("AB-12").repeated(40)), std::nullopt); // 200 characters, 160 kept
    EXPECT_EQ(at(QStringLiteral("AB-12").repeated(12)), QStringLiteral("AB12").repeated(12));
    EXPECT_EQ(at(QString(invitePartMaxLength, u'-') + QStringLiteral("AB12")), std::nullopt);
    EXPECT_EQ(at(QString(100000, u'A')), std::nullopt);
    // Without a web domain no web link matches.
    EXPECT_EQ(inviteCode(QUrl(QStringLiteral("https://tarvel.example/i/ab12")), QString()), std::nullopt);
}
