/*
 * Checks the untyped JSON tree: parsing text into a JSONValue, looking inside it, comparing and
 * hashing it, and writing it out again. Many cases parse a text and serialize the result, so
 * reader and writer are tested against each other as well as against fixed bytes. Malformed text
 * must end in a DecodeError, and numbers that JSON cannot express must end in an EncodeError.
 */
#include "JSONCoding.h"
#include "JSONValue.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

QByteArray roundTrip(const char* json) { return JSONValue::parse(json).serialized(); }

} // namespace

TEST(JSONValue, DecodesEachAlternativeInOrder)
{
    EXPECT_EQ(JSONValue::parse("null").kind(), JSONValue::Kind::Null);
    EXPECT_EQ(JSONValue::parse("true").kind(), JSONValue::Kind::Bool);
    EXPECT_EQ(JSONValue::parse("1").kind(), JSONValue::Kind::Number); // 1 is never a truth value
    EXPECT_EQ(JSONValue::parse("\"a\"").kind(), JSONValue::Kind::String);
    EXPECT_EQ(JSONValue::parse("[]").kind(), JSONValue::Kind::Array);
    EXPECT_EQ(JSONValue::parse("{}").kind(), JSONValue::Kind::Object);
    // Guards against truth values and numbers being folded together, which would make true equal
    // to 1.
    EXPECT_NE(JSONValue::parse("true"), JSONValue::parse("1"));
}

TEST(JSONValue, NumberRule)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1", "1"},
        {"1.0", "1"},
        {"1e0", "1"},
        {"1.5", "1.5"},
        {"-0.0", "0"},
        {"2.0", "2"},
        {"9007199254740991", "9007199254740991"},
        {"-9007199254740991", "-9007199254740991"},
        {"1e20", "1e+20"}, // whole but beyond 2^53: floating form
        {"1e300", "1e+300"},
        {"0.1", "0.1"},
        {"-2.5", "-2.5"},
    };
    // The output depends on the number, not on its spelling in the input: 1, 1.0 and 1e0 all come
    // out as 1, and negative zero loses its sign. Whole numbers up to 2^53 - 1 in size are written
    // with plain digits.
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(c.in), QByteArray(c.out)) << c.in;
    // 2^53 itself leaves the integer form; reading it back gives the same number.
    const QByteArray twoTo53 = formatJSONNumber(9007199254740992.0);
    EXPECT_EQ(*JSONValue::parse(twoTo53).number(), 9007199254740992.0);
}

TEST(JSONValue, NonFiniteNumbersFailToEncode)
{
    EXPECT_THROW(JSONValue(std::nan("")).serialized(), EncodeError);
    // A non-finite number nested in an array or object must be found too, so the check has to walk
    // the whole tree.
    EXPECT_THROW(JSONValue(JSONValue::Array{1, HUGE_VAL}).serialized(), EncodeError);
    EXPECT_THROW(requireEncodable(JSONValue::Object{{"a", -HUGE_VAL}}), EncodeError);
}

TEST(JSONValue, EqualityAndHashing)
{
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // Equal values must hash alike or lookups in a QHash would miss them. The two zeros have
    // different bits, so hashing the raw double would break this.
    EXPECT_EQ(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
    EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
    const auto a = JSONValue::parse(R"({"x":1,"y":[1,2]})");
    // Same content as a, with the keys swapped and 1 spelled 1.0; neither may affect equality or
    // the hash.
    const auto b = JSONValue::parse(R"({"y":[1,2],"x":1.0})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(JSONValue::parse("[1,2]"), JSONValue::parse("[2,1]"));
    EXPECT_NE(JSONValue(JSONValue::Array{}), JSONValue(JSONValue::Object{}));
    EXPECT_NE(JSONValue(nullptr), JSONValue(false));
}

TEST(JSONValue, ValueAtPath)
{
    const auto tree = JSONValue::parse(R"({"look":{"poses":["sit","lie"]}})");
    struct Case {
        const char* path;
        std::optional<JSONValue> expected;
    } cases[] = {
        {"look.poses.1", JSONValue("lie")},
        {"look.poses.+1", JSONValue("lie")},
        {"look.poses.-0", JSONValue("sit")},
        {"..look..poses.0.", JSONValue("sit")},
        {"look.poses.2", std::nullopt},
        {"look.poses.-1", std::nullopt},
        {"look.poses.x", std::nullopt},
        {"look.poses.1x", std::nullopt},
        {"look.poses.0.deeper", std::nullopt},
        {"missing", std::nullopt},
        {"", tree},
        {".", tree},
    };
    // Dots split the path and empty pieces are skipped, so an empty path or a lone dot yields the
    // whole tree. Inside an array a piece must be a whole number within range: +1 and -0 are read
    // as 1 and 0, while -1, 2 and 1x find nothing. Going below a string also finds nothing instead
    // of throwing.
    for (const auto& c : cases)
        EXPECT_EQ(tree.value(QString::fromUtf8(c.path)), c.expected) << c.path;
    EXPECT_EQ(tree.value("look")->object()->size(), 1u);
}

TEST(JSONValue, WriterSortsKeysAndHandlesSlashes)
{
    const auto tree = JSONValue::parse(R"({"b":{"z":1,"a":"x/y"},"a":[]})");
    EXPECT_EQ(tree.serialized(JSONFormat::compact()), QByteArray(R"({"a":[],"b":{"a":"x/y","z":1}})"));
    // The canonical form differs from the compact one here only in escaping the slash.
    EXPECT_EQ(tree.serialized(JSONFormat::canonical()), QByteArray(R"({"a":[],"b":{"a":"x\/y","z":1}})"));
    // The file form indents by two spaces, puts a space on both sides of the colon, keeps an empty
    // array on one line and ends without a newline.
    EXPECT_EQ(tree.serialized(JSONFormat::file()),
              QByteArray("{\n  \"a\" : [],\n  \"b\" : {\n    \"a\" : \"x/y\",\n    \"z\" : 1\n  }\n}"));
}

TEST(JSONValue, StringEscapesRoundTrip)
{
    const QString text = QStringLiteral("quote\" back\\ nl\n tab\t bell\x07 é 猫 🐈 \u2028");
    const QByteArray written = JSONValue(text).serialized();
    EXPECT_TRUE(written.contains("\\u0007"));
    EXPECT_TRUE(written.contains("猫")); // non-ASCII stays raw UTF-8
    EXPECT_EQ(*JSONValue::parse(written).string(), text);
    EXPECT_EQ(*JSONValue::parse(R"("\ud83d\udc08 \u00e9 \/")").string(), QStringLiteral("🐈 é /"));
}

TEST(JSONValue, RejectsMalformedText)
{
    const char* bad[] = {
        "",           "nul",        "[1,]",        "{\"a\":1,}",  "{\"a\" 1}", "01",      "1.",
        "-",          "1e",         "\"unterminated", "\"\\x\"",  "[1 2]",    "{1:2}",   "\"\\ud800\"",
        "\"a\nb\"",   "1e400",      "[] []",       "'a'",         "NaN",      "Infinity",
    };
    for (const char* text : bad)
        EXPECT_THROW(JSONValue::parse(text), DecodeError) << text;
    // C3 announces a two-byte character, but 28 is not a continuation byte.
    EXPECT_THROW(JSONValue::parse(QByteArray("\"\xC3\x28\"")), DecodeError);     // broken UTF-8
    // These three bytes spell the slash, which UTF-8 allows only as the single byte 2F.
    EXPECT_THROW(JSONValue::parse(QByteArray("\"\xE0\x80\xAF\"")), DecodeError); // overlong
    EXPECT_THROW(JSONValue::parse(QByteArray("\"\xED\xA0\x80\"")), DecodeError); // encoded surrogate
}

TEST(JSONValue, DeepNestingIsRefusedNotACrash)
{
    // A reader that recursed once per bracket without a limit could run out of stack here, which
    // no EXPECT_THROW can catch. The depth limit must still admit the 200 levels below.
    EXPECT_THROW(JSONValue::parse(QByteArray(100000, '[')), DecodeError);
    const QByteArray fine = QByteArray(200, '[') + QByteArray(200, ']');
    EXPECT_NO_THROW(JSONValue::parse(fine));
}

TEST(JSONValue, AcceptsByteOrderMarkAndRepeatedNames)
{
    EXPECT_EQ(JSONValue::parse("\xEF\xBB\xBF{\"a\":1}"), JSONValue::parse("{\"a\":1}"));
    // When a name is repeated the last value wins.
    EXPECT_EQ(*JSONValue::parse(R"({"a":1,"a":2})").value("a")->number(), 2.0);
}
