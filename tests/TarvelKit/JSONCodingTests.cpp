/*
 * Exercises the typed JSON layer: decoding text into C++ values, encoding them back, and the
 * errors thrown when either direction fails. Sample plays a record with required, defaulted and
 * optional fields, and its decode and encode are what the typed calls run. Bad input goes through
 * decodeFailure, which turns a thrown DecodeError into a value whose kind and path can be
 * compared. The later tests leave Sample aside and convert single values with fromJSON and toJSON.
 */
#include "JSONCoding.h"
#include "LocalizedText.h"
#include "ObjectID.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// The round-trip test fills this struct from a braced list, so the fields must keep the order
// name, count, size, note, list.
struct Sample {
    QString name;
    int count = 0;
    double size = 1.0;
    std::optional<QString> note;
    std::vector<int> list;

    static Sample decode(const JSONDecoder& d)
    {
        auto k = d.keyed();
        Sample s;
        s.name = k.required<QString>("name");
        s.count = k.required<int>("count");
        // The second argument is used when the key is absent or null. A value that is present but
        // of the wrong type still throws.
        s.size = k.value<double>("size", 1.0);
        s.note = k.optional<QString>("note");
        s.list = k.value<std::vector<int>>("list", {});
        return s;
    }
    JSONValue encode() const
    {
        JSONValue::Object o{{"name", name}, {"count", count}, {"size", size}, {"list", toJSON(list)}};
        // An empty note leaves its key out of the object instead of writing null.
        putIfPresent(o, "note", note);
        return o;
    }
};

DecodeError decodeFailure(const char* json)
{
    try {
        decodeJSON<Sample>(json);
    } catch (const DecodeError& e) {
        return e;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so a placeholder error has to be
    // returned. Even if its kind happens to match the expected one, the test stays failed.
    ADD_FAILURE() << "decoding succeeded: " << json;
    return DecodeError(DecodeError::Kind::DataCorrupted, {}, {});
}

} // namespace

TEST(JSONCoding, DefaultsAndNullCountAsMissing)
{
    const Sample s = decodeJSON<Sample>(R"({"name":"a","count":3,"size":null,"note":null})");
    EXPECT_EQ(s.name, "a");
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.size, 1.0);
    EXPECT_FALSE(s.note);
    const Sample t = decodeJSON<Sample>(R"({"name":"a","count":2.0,"note":"n","list":[1,2]})");
    // 2.0 has no fraction, so it is accepted as an int; 1.5 is refused in the next test.
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.note, QStringLiteral("n"));
    EXPECT_EQ(t.list, (std::vector<int>{1, 2}));
}

TEST(JSONCoding, FailuresCarryKindAndPath)
{
    struct Case {
        const char* json;
        DecodeError::Kind kind;
        QStringList path;
    } cases[] = {
        {R"({"count":1})", DecodeError::Kind::KeyNotFound, {}},
        {R"({"name":null,"count":1})", DecodeError::Kind::ValueNotFound, {"name"}},
        {R"({"name":1,"count":1})", DecodeError::Kind::TypeMismatch, {"name"}},
        {R"({"name":"a","count":1.5})", DecodeError::Kind::DataCorrupted, {"count"}},
        {R"({"name":"a","count":3e10})", DecodeError::Kind::DataCorrupted, {"count"}},
        // A present value of the wrong type fails even where absence has a default.
        {R"({"name":"a","count":1,"size":"big"})", DecodeError::Kind::TypeMismatch, {"size"}},
        {R"({"name":"a","count":1,"list":[1,"x"]})", DecodeError::Kind::TypeMismatch, {"list", "1"}},
        {R"([1])", DecodeError::Kind::TypeMismatch, {}},
        {R"({"name":)", DecodeError::Kind::DataCorrupted, {}},
    };
    // A missing key is reported with the path of the object that lacks it, so a missing name gives
    // an empty path, while a null or unfit value is reported at its own path. Array positions join
    // the path as text, which puts the "x" in [1,"x"] at list, 1. 3e10 is a number but exceeds the
    // int maximum of 2147483647, so it counts as corrupted data, not as a type mismatch.
    for (const auto& c : cases) {
        const DecodeError e = decodeFailure(c.json);
        EXPECT_EQ(e.kind(), c.kind) << c.json << " " << e.describe().toStdString();
        EXPECT_EQ(e.path(), c.path) << c.json;
        EXPECT_FALSE(e.describe().isEmpty());
    }
}

TEST(JSONCoding, TypedRoundTripWritesOptionalsOnlyWhenPresent)
{
    Sample s{"cat/dog", 4, 0.5, std::nullopt, {3}};
    const QByteArray bytes = encodeJSON(s, JSONFormat::compact());
    // Compact text sorts the keys and leaves the slash unescaped, so the exact bytes can be
    // compared.
    EXPECT_EQ(bytes, QByteArray(R"({"count":4,"list":[3],"name":"cat/dog","size":0.5})"));
    s.note = QStringLiteral("hi");
    const Sample back = decodeJSON<Sample>(encodeJSON(s));
    EXPECT_EQ(back.note, s.note);
    EXPECT_EQ(back.name, s.name);
    // JSON has no way to write NaN, so building the tree must already throw.
    s.size = std::nan("");
    EXPECT_THROW(encodingTree(s), EncodeError);
}

TEST(JSONCoding, IntegerBounds)
{
    // 9007199254740991 is 2^53 - 1, below which a double holds whole numbers exactly. 9.3e18 lies
    // above the qint64 maximum of about 9.22e18, so it must throw instead of being cast.
    EXPECT_EQ(fromJSON<qint64>(JSONValue(9007199254740991.0)), 9007199254740991LL);
    EXPECT_THROW(fromJSON<qint64>(JSONValue(9.3e18)), DecodeError);
    // The lowest int is accepted, and one past the highest, 2147483648, is refused.
    EXPECT_EQ(fromJSON<int>(JSONValue(-2147483648.0)), std::numeric_limits<int>::min());
    EXPECT_THROW(fromJSON<int>(JSONValue(2147483648.0)), DecodeError);
    EXPECT_THROW(fromJSON<unsigned>(JSONValue(-1)), DecodeError);
    EXPECT_THROW(fromJSON<float>(JSONValue(1e300)), DecodeError);
    // Numbers do not stand in for truth values, not even 1.
    EXPECT_THROW(fromJSON<bool>(JSONValue(1)), DecodeError);
}

TEST(JSONCoding, Dates)
{
    const QDateTime date = fromJSON<QDateTime>(JSONValue("2024-05-01T09:30:00Z"));
    EXPECT_EQ(date.toSecsSinceEpoch(), 1714555800);
    // 11:30 at two hours ahead of UTC is 09:30 UTC, the same instant as date.
    EXPECT_EQ(fromJSON<QDateTime>(JSONValue("2024-05-01T11:30:00+02:00")), date);
    EXPECT_EQ(*toJSON(date.addMSecs(999)).string(), QStringLiteral("2024-05-01T09:30:00Z")); // fraction dropped
    // In turn: no time of day, a day February lacks, a fraction of a second, and plain words.
    // Fractions are refused on reading although writing drops them silently.
    for (const char* bad : {"2024-05-01", "2024-02-30T00:00:00Z", "2024-05-01T09:30:00.5Z", "yesterday"})
        EXPECT_THROW(fromJSON<QDateTime>(JSONValue(bad)), DecodeError) << bad;
}

TEST(JSONCoding, WordsAndTextsAreBareJSON)
{
    EXPECT_EQ(fromJSON<ObjectID>(JSONValue("X/y")).rawValue, QStringLiteral("X/y"));
    EXPECT_THROW(fromJSON<ObjectID>(JSONValue(3)), DecodeError);
    // A LocalizedText is an object from language code to string, so neither a bare string nor a
    // numeric entry will do.
    EXPECT_THROW(fromJSON<LocalizedText>(JSONValue("Cat")), DecodeError);
    EXPECT_THROW(fromJSON<LocalizedText>(JSONValue::parse(R"({"en":1})")), DecodeError);
    const LocalizedText text = fromJSON<LocalizedText>(JSONValue::parse(R"({"en":"Cat","de":"Katze"})"));
    EXPECT_EQ(toJSON(text).serialized(), QByteArray(R"({"de":"Katze","en":"Cat"})"));
}
