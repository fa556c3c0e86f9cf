/*
 * Pins down the text rules that names, object ids, terms and translated texts follow, mostly as
 * tables of input and expected verdict. The character rules come first, followed by the types
 * whose ids and terms have a similar form. Validity, folder naming, equality and hashing are
 * tested separately, because a text can pass one of them and fail another.
 */
#include "LocalizedText.h"
#include "NameRules.h"
#include "ObjectID.h"
#include "TarvelKit.h"
#include "Term.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace TarvelKit;

TEST(NameRules, CharacterAndCompositeRules)
{
    using Rule = bool (*)(const QString&);
    struct Case {
        const char* name;
        Rule rule;
        const char* text;
        bool expected;
    };
    // A function named directly in the table must have exactly the type Rule. A lambda without
    // captures converts to Rule and lets its body convert the argument as the called function
    // needs.
    const Rule nameWord = [](const QString& s) { return isNameWord(s); };
    const Rule slug = [](const QString& s) { return isSlug(s); };
    const Rule dotted = [](const QString& s) { return isDottedSlug(s); };
    const Rule digits = [](const QString& s) { return isDigits(s); };
    // The rules differ in small ways: a slug may begin with a digit and end in a hyphen, while a
    // name word must begin with a lower-case letter but may hold capitals later. Paths are judged
    // part by part, so "..." is an ordinary name, whereas ".", ".." and empty parts are refused.
    const Case cases[] = {
        {"nameWord", nameWord, "timeUp", true},
        {"nameWord", nameWord, "a--b", true},
        {"nameWord", nameWord, "Sleep", false},
        {"nameWord", nameWord, "1a", false},
        {"nameWord", nameWord, "", false},
        {"nameWord", nameWord, "a_b", false},
        {"slug", slug, "1a-", true},
        {"slug", slug, "aB", false},
        {"slug", slug, "a.b", false},
        {"slug", slug, "-a", false},
        {"slug", slug, "caf\u00e9", false},
        {"dotted", dotted, "com.example", true},
        {"dotted", dotted, "a..b", true},
        {"dotted", dotted, ".a", false},
        {"digits", digits, "0123", true},
        {"digits", digits, "1 ", false},
        {"triple", isVersionTriple, "1.0.0", true},
        {"triple", isVersionTriple, "01.2.30", true},
        {"triple", isVersionTriple, "1.2", false},
        {"triple", isVersionTriple, "1.2.3.4", false},
        {"triple", isVersionTriple, "1..3", false},
        {"triple", isVersionTriple, "1.2.x", false},
        {"pair", isVersionPair, "1.0", true},
        {"pair", isVersionPair, "1.0.0", false},
        {"versioned", isVersionedName, "tarvel.plush@1", true},
        {"versioned", isVersionedName, "tarvel.plush", false},
        {"versioned", isVersionedName, "a@b@1", false},
        {"versioned", isVersionedName, "Plush@1", false},
        {"path", isSafeRelativePath, "look/still.png", true},
        {"path", isSafeRelativePath, "look/.hidden", true},
        {"path", isSafeRelativePath, "a/.../b", true},
        {"path", isSafeRelativePath, "~/x", true},
        {"path", isSafeRelativePath, "a:b", true},
        {"path", isSafeRelativePath, "look//still.png", false},
        {"path", isSafeRelativePath, "look/", false},
        {"path", isSafeRelativePath, "look/./x", false},
        {"path", isSafeRelativePath, "../x", false},
        {"path", isSafeRelativePath, "a\\b", false},
        {"path", isSafeRelativePath, "/etc/passwd", false},
        {"path", isSafeRelativePath, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(QString::fromUtf8(c.text)), c.expected) << c.name << " " << c.text;
}

TEST(ObjectID, ValidityAndFolderNames)
{
    struct Case {
        const char* id;
        bool valid;
    } cases[] = {
        {"tarvel/black-cat", true}, {"com.example/cat", true}, {"tarvel/black.cat", false},
        {"tarvel", false},          {"a/b/c", false},          {"/cat", false},
        {"tarvel/", false},         {"Tarvel/cat", false},     {"X/y", false},
    };
    // A valid id has exactly two parts around one slash, and dots are allowed in the first part
    // but not in the second.
    for (const auto& c : cases)
        EXPECT_EQ(ObjectID(c.id).isValid(), c.valid) << c.id;
    EXPECT_EQ(ObjectID("tarvel/black-cat").folderName(), QStringLiteral("tarvel__black-cat"));
    // folderName does not check validity: each slash becomes two underscores, even in an id that
    // isValid refuses.
    EXPECT_EQ(ObjectID("a/b/c").folderName(), QStringLiteral("a__b__c"));
}

TEST(ObjectID, SafeFolderNameRefusesPathsThatEscape)
{
    for (const char* bad : {"", ".", "..", "a\\b"})
        EXPECT_FALSE(ObjectID(bad).safeFolderName()) << bad;
    // Built from a QChar because a C string would end at the NUL and test the empty id instead.
    EXPECT_FALSE(ObjectID(QString(QChar(u'\0')) + QStringLiteral("x")).safeFolderName());
    EXPECT_EQ(ObjectID("me/cat-1a2b3c").safeFolderName(), QStringLiteral("me__cat-1a2b3c"));
    EXPECT_EQ(ObjectID("local/copy of it").safeFolderName(), QStringLiteral("local__copy of it"));
}

TEST(ObjectID, EqualityIsCanonicalAndCaseSensitive)
{
    // The same word with é as one character and as e plus a combining accent. Equal ids must also
    // hash alike, or a QSet could hold both.
    EXPECT_EQ(ObjectID(QStringLiteral("me/caf\u00e9")), ObjectID(QStringLiteral("me/cafe\u0301")));
    EXPECT_EQ(qHash(ObjectID(QStringLiteral("me/caf\u00e9"))), qHash(ObjectID(QStringLiteral("me/cafe\u0301"))));
    EXPECT_NE(ObjectID("Tarvel/cat"), ObjectID("tarvel/cat"));
    QSet<ObjectID> set{ObjectID("a/b"), ObjectID("a/b")};
    EXPECT_EQ(set.size(), 1);
}

TEST(Term, StandardWordsAndValidity)
{
    // Stops the test on a wrong count, since front and back on an empty list are undefined.
    ASSERT_EQ(Term::standardWords().size(), 25u);
    EXPECT_EQ(Term::standardWords().front(), Term::food);
    EXPECT_EQ(Term::standardWords().back(), Term::roll);
    EXPECT_EQ(Term::timeUp.rawValue, QStringLiteral("tarvel:timeUp"));
    for (const Term& t : Term::standardWords())
        EXPECT_TRUE(t.isValid() && t.isStandard()) << t.rawValue.toStdString();
    // isStandard looks at the prefix alone, so "tarvel:" and "tarvel:Sleep" are standard yet not
    // valid. Other prefixes need "x-" and a lower-case name.
    struct Case {
        const char* term;
        bool valid;
        bool standard;
    } cases[] = {
        {"tarvel:anything-new", true, true},
        {"tarvel:", false, true},
        {"x-ann:wave", true, false},
        {"x-:wave", false, false},
        {"x-Ann:wave", false, false},
        {"other:wave", false, false},
        {"tarvel:Sleep", false, true},
        {"tarvel:a:b", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Term(c.term).isValid(), c.valid) << c.term;
        EXPECT_EQ(Term(c.term).isStandard(), c.standard) << c.term;
    }
    // This constant is separate from the schema of a WorldDocument, which starts at 1.
    EXPECT_EQ(schema, 2);
}

TEST(LocalizedText, ResolvesThroughShorterTagsEnglishThenSmallestTag)
{
    const LocalizedText catKatze{{"en", "Cat"}, {"de", "Katze"}};
    const LocalizedText noEnglish{{"fr", "Chat"}, {"de", "Katze"}};
    const LocalizedText emptyEnglish{{"en", ""}, {"fr", "Chat"}};
    const LocalizedText chinese{{"zh", "猫"}, {"zh-Hant", "貓"}, {"en", "Cat"}};
    // Each wanted language is shortened from the right before the next is tried: "zh-Hant-TW"
    // finds "zh-Hant" ahead of "zh", and "de-AT" finds "de". After that comes "en", then the
    // smallest tag, "de" before "fr". An empty text counts as absent, so the blank English entry
    // gives way to "Chat".
    struct Case {
        const LocalizedText* text;
        QStringList languages;
        QString expected;
    } cases[] = {
        {&catKatze, {"de-AT", "fr"}, "Katze"},
        {&catKatze, {"fr"}, "Cat"},
        {&catKatze, {"EN"}, "Cat"}, // tags match exactly; English is the fallback
        {&noEnglish, {"ja"}, "Katze"},
        {&emptyEnglish, {"en"}, "Chat"},
        {&chinese, {"zh-Hant-TW", "en"}, "貓"},
        {&chinese, {"zh-Hans-CN"}, "猫"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text->resolved(c.languages), c.expected) << c.languages.join(',').toStdString();
}

TEST(LocalizedText, EmptinessTrimsButResolutionDoesNot)
{
    const LocalizedText empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.resolved({"en"}), QString());
    // A text of blanks counts as empty, yet resolved returns it untrimmed, so a caller that wants
    // visible text has to ask isEmpty.
    const LocalizedText spaces{{"fr", "  "}};
    EXPECT_TRUE(spaces.isEmpty());
    EXPECT_EQ(spaces.resolved({"de"}), QStringLiteral("  "));
    EXPECT_TRUE(LocalizedText({{"en", "\u3000\n\t"}}).isEmpty());
    // The last entry for a repeated tag wins. Inserting into a std::map would keep the first, so
    // the values have to be assigned.
    const LocalizedText repeated{{"en", "A"}, {"en", "B"}};
    EXPECT_EQ(repeated.values, (std::map<QString, QString>{{"en", "B"}}));
    // The order in which entries are given must not reach the hash, because the two texts are
    // equal.
    EXPECT_EQ(qHash(LocalizedText{{"a", "1"}, {"b", "2"}}), qHash(LocalizedText{{"b", "2"}, {"a", "1"}}));
}
