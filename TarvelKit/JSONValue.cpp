/*
 * Reads JSON text into a tree of variant values, finds values in that tree, compares and hashes
 * them, and writes them back as bytes. Parsing is recursive descent over one shared byte cursor:
 * each sub-parser starts on the first byte of its construct and leaves the cursor just past the
 * last, and a fault leaves by exception, so no partial tree is returned. Writing walks the tree
 * recursively and appends to one buffer, with numbers going through formatJSONNumber. Objects are
 * ordered maps, so output, equality and hash do not depend on insertion order.
 */
#include "JSONValue.h"

#include "JSONCoding.h"

#include <QHashFunctions>
#include <charconv>
#include <cmath>
#include <cstring>

namespace TarvelKit {

// Matches the bool alternative alone and converts nothing, so a number 1 gives none rather than
// true.
std::optional<bool> JSONValue::boolean() const
{
    if (auto b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

std::optional<double> JSONValue::number() const
{
    if (auto d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<QString> JSONValue::string() const
{
    if (auto s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

// The pointer refers into this value's own map, so it is no longer valid once the member is erased
// or this value is destroyed or assigned over.
const JSONValue* JSONValue::member(const QString& key) const
{
    const Object* o = object();
    if (!o)
        return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

const char* JSONValue::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
    }
    // Reached when the argument was cast from an integer that matches no enumerator.
    return "value";
}

// ---- path ----

static std::optional<qint64> parseIndex(const QString& piece)
{
    // An optional sign, then at least one digit, nothing else.
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    if (i == piece.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Tested before multiplying: value is then at most 922337203685477579, so value * 10 + 9
        // is at most 9223372036854775799 and still fits a qint64.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt; // far beyond any array
        value = value * 10 + (c - u'0');
    }
    // "-0" comes out as 0 and so still names the first element, while "-1" is turned away by the
    // range check in value().
    return negative ? -value : value;
}

std::optional<JSONValue> JSONValue::value(const QString& path) const
{
    const JSONValue* current = this;
    // A member whose name is empty or contains a dot cannot be reached by a path; member() takes
    // the name whole.
    const auto pieces = path.split(u'.', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (const Array* a = current->array()) {
            auto index = parseIndex(piece);
            // The sign is checked before the conversion to size_t below, where a negative index
            // would turn into a huge one.
            if (!index || *index < 0 || *index >= qint64(a->size()))
                return std::nullopt;
            current = &(*a)[size_t(*index)];
        } else if (const Object* o = current->object()) {
            // The kind of the current value decides how a piece is read, so inside an object "0"
            // is a member name and not an index.
            auto it = o->find(piece);
            if (it == o->end())
                return std::nullopt;
            current = &it->second;
        } else {
            return std::nullopt;
        }
    }
    // The walk moves just a pointer; this copies the subtree it ended on, so the result does not
    // depend on this tree staying alive.
    return *current;
}

// ---- equality and hashing ----

bool operator==(const JSONValue& a, const JSONValue& b)
{
    // With the kinds known to be equal, the dereferences below cannot meet an empty optional or a
    // null pointer.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::Null: return true;
    case JSONValue::Kind::Bool: return *a.boolean() == *b.boolean();
    case JSONValue::Kind::Number: return *a.number() == *b.number(); // 0 == -0, NaN != NaN
    case JSONValue::Kind::String: return std::get<QString>(a.m_value) == std::get<QString>(b.m_value);
    // Vector comparison comes back to this operator for each pair of elements, so an array holding
    // NaN is not equal even to itself.
    case JSONValue::Kind::Array: return *a.array() == *b.array();
    case JSONValue::Kind::Object: return *a.object() == *b.object();
    }
    return false;
}

// Must agree with operator==: values that compare equal have to hash alike, or a hash container
// would miss them. Each child is hashed with seed 0 and then mixed into the running seed in order,
// so [1,2] and [2,1] are fed in differently.
size_t qHash(const JSONValue& value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // Mixing in the kind keeps null, false and 0 from feeding the combiner the same input.
    seed = combine(seed, int(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::Null: return seed;
    case JSONValue::Kind::Bool: return combine(seed, *value.boolean());
    case JSONValue::Kind::Number: {
        double d = *value.number();
        if (d == 0)
            d = 0; // -0 hashes like 0
        return combine(seed, d);
    }
    case JSONValue::Kind::String: return combine(seed, *value.string());
    case JSONValue::Kind::Array: {
        seed = combine(seed, value.array()->size());
        for (const auto& e : *value.array())
            seed = combine(seed, qHash(e, 0));
        return seed;
    }
    case JSONValue::Kind::Object: {
        // Members are held sorted, so the hash never depends on insertion order.
        for (const auto& [k, v] : *value.object()) {
            seed = combine(seed, k);
            seed = combine(seed, qHash(v, 0));
        }
        return seed;
    }
    }
    return seed;
}

// ---- parsing ----

namespace {

// Bounds the recursion, since each open container costs stack frames. The outermost container has
// depth 1, so 512 nested levels are accepted and the 513th fails.
constexpr int kMaxDepth = 512;

// Holds raw pointers into the caller's bytes, which must stay alive until parseDocument returns.
// The text needs no terminating zero, because p is compared with end before it is read. The
// finished tree owns its strings and keeps no pointer into the text.
class Parser {
public:
    explicit Parser(QByteArrayView text) : p(text.data()), begin(text.data()), end(text.data() + text.size()) {}

    JSONValue parseDocument()
    {
        // begin stays where it is, so reported offsets still count these three bytes.
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3; // a UTF-8 byte-order mark
        skipSpace();
        JSONValue v = parseValue(0);
        skipSpace();
        // One value is the whole document: for "1 2" the cursor stops on the 2 and the fault is
        // reported at byte 2.
        if (p != end)
            fail("Garbage at end");
        return v;
    }

private:
    const char* p;
    const char* begin;
    const char* end;

    // Reports wherever p stands at the call, so callers that have already scanned ahead move p
    // back first. Being noreturn, it lets them leave out a return after it.
    [[noreturn]] void fail(const char* what)
    {
        throw DecodeError(DecodeError::Kind::DataCorrupted, {},
                          QStringLiteral("The given data was not valid JSON: %1 at byte %2.")
                              .arg(QLatin1String(what))
                              .arg(p - begin));
    }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    // Moves p on a full match and otherwise leaves it, so a misspelt word is reported at its first
    // byte. What follows is not examined: "truex" passes here and its x is refused by the caller.
    bool literal(const char* word)
    {
        const size_t n = std::strlen(word);
        if (size_t(end - p) >= n && std::memcmp(p, word, n) == 0) {
            p += n;
            return true;
        }
        return false;
    }

    // depth counts the containers already open around this value; it goes up by one for '{' and
    // '[' alone.
    JSONValue parseValue(int depth)
    {
        if (p == end)
            fail("Unexpected end of data");
        switch (*p) {
        case '{': return parseObject(depth + 1);
        case '[': return parseArray(depth + 1);
        case '"': return parseString();
        case 't':
            if (literal("true"))
                return true;
            fail("Invalid value");
        case 'f':
            if (literal("false"))
                return false;
            fail("Invalid value");
        case 'n':
            if (literal("null"))
                return nullptr;
            fail("Invalid value");
        default:
            if (*p == '-' || (*p >= '0' && *p <= '9'))
                return parseNumber();
            fail("Invalid value");
        }
    }

    // The grammar is checked by hand first, because std::from_chars also takes forms that JSON
    // bars, such as 01, 1. or inf.
    JSONValue parseNumber()
    {
        const char* start = p;
        if (*p == '-')
            ++p;
        if (p == end)
            fail("Invalid number");
        // A leading zero ends the integer part. In 01 the scan stops after the 0, and the caller
        // then finds a 1 where a separator or the end should be.
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        } else {
            fail("Invalid number");
        }
        if (p < end && *p == '.') {
            ++p;
            if (p == end || *p < '0' || *p > '9')
                fail("Invalid number");
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || *p < '0' || *p > '9')
                fail("Invalid number");
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        }
        double value = 0;
        auto [ptr, ec] = std::from_chars(start, p, value);
        // from_chars gives the same code for 1e400 and 1e-400 and leaves value untouched. strtod,
        // which needs the terminated copy, separates them: the first gives HUGE_VAL, the second
        // zero or something tiny.
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow cannot be represented.
            if (std::fabs(std::strtod(std::string(start, p).c_str(), nullptr)) == HUGE_VAL) {
                // Back to the first byte, so the offset shows where the number begins.
                p = start;
                fail("Number is not representable");
            }
            value = 0;
        } else if (ec != std::errc() || ptr != p) {
            p = start;
            fail("Invalid number");
        }
        return value;
    }

    // Code points from U+10000 up become a surrogate pair. For U+1F600 the remainder is 0xF600;
    // its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    static void appendUtf16(QString& out, char32_t cp)
    {
        if (cp < 0x10000) {
            out.append(QChar(char16_t(cp)));
        } else {
            cp -= 0x10000;
            out.append(QChar(char16_t(0xD800 + (cp >> 10))));
            out.append(QChar(char16_t(0xDC00 + (cp & 0x3FF))));
        }
    }

    unsigned hex4()
    {
        if (end - p < 4)
            fail("Invalid escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else fail("Invalid escape");
        }
        return v;
    }

    // Decodes one UTF-8 sequence strictly (no overlongs, no surrogates, nothing above U+10FFFF).
    char32_t utf8()
    {
        const auto b0 = static_cast<unsigned char>(*p);
        int len;
        char32_t cp;
        if (b0 < 0x80) { ++p; return b0; }
        // The lead byte fixes the length. 80 to BF are continuation bytes, C0 and C1 could begin
        // nothing but overlong forms, and F5 upwards would exceed U+10FFFF, so they all fail here.
        if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
        else fail("Invalid UTF-8");
        if (end - p < len)
            fail("Invalid UTF-8");
        for (int i = 1; i < len; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if ((b & 0xC0) != 0x80)
                fail("Invalid UTF-8");
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // Catches what the lead byte cannot show: E0 80 80 decodes to 0, which is overlong, and ED
        // A0 80 to the surrogate 0xD800.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            fail("Invalid UTF-8");
        // Moved once the whole sequence has passed, so a fault is reported at its lead byte.
        p += len;
        return cp;
    }

    QString parseString()
    {
        ++p; // opening quote
        QString out;
        // First byte not yet copied to out. Plain ASCII is appended a run at a time, so a branch
        // that handles other bytes must call flushAscii before moving p and set runStart to p
        // afterwards; otherwise text would be lost or copied twice.
        const char* runStart = p;
        auto flushAscii = [&] {
            if (p > runStart)
                out.append(QLatin1String(runStart, p - runStart));
        };
        while (true) {
            if (p == end)
                fail("Unterminated string");
            const char c = *p;
            if (c == '"') {
                flushAscii();
                ++p;
                return out;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // would pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("Unescaped control character");
            if (c == '\\') {
                flushAscii();
                ++p;
                if (p == end)
                    fail("Invalid escape");
                const char e = *p++;
                switch (e) {
                case '"': out.append(u'"'); break;
                case '\\': out.append(u'\\'); break;
                case '/': out.append(u'/'); break;
                case 'b': out.append(u'\b'); break;
                case 'f': out.append(u'\f'); break;
                case 'n': out.append(u'\n'); break;
                case 'r': out.append(u'\r'); break;
                case 't': out.append(u'\t'); break;
                case 'u': {
                    unsigned u = hex4();
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                            fail("Unpaired surrogate");
                        p += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF)
                            fail("Unpaired surrogate");
                        appendUtf16(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    } else if (u >= 0xDC00 && u <= 0xDFFF) {
                        fail("Unpaired surrogate");
                    } else {
                        appendUtf16(out, u);
                    }
                    break;
                }
                default: fail("Invalid escape");
                }
                runStart = p;
                continue;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                flushAscii();
                appendUtf16(out, utf8());
                runStart = p;
                continue;
            }
            ++p;
        }
    }

    JSONValue parseArray(int depth)
    {
        // Tested before the bracket is consumed, so the offset points at the container that went
        // too deep.
        if (depth > kMaxDepth)
            fail("Too many nested arrays or objects");
        ++p;
        JSONValue::Array a;
        skipSpace();
        // The empty array is settled here because the loop demands a value after '[' and after
        // each comma. That is also why "[1,]" fails: parseValue meets the ']'.
        if (p < end && *p == ']') {
            ++p;
            return a;
        }
        while (true) {
            skipSpace();
            a.push_back(parseValue(depth));
            skipSpace();
            if (p == end)
                fail("Unterminated array");
            if (*p == ',') { ++p; continue; }
            if (*p == ']') { ++p; return a; }
            fail("Expected ',' or ']'");
        }
    }

    JSONValue parseObject(int depth)
    {
        if (depth > kMaxDepth)
            fail("Too many nested arrays or objects");
        ++p;
        JSONValue::Object o;
        skipSpace();
        if (p < end && *p == '}') {
            ++p;
            return o;
        }
        while (true) {
            skipSpace();
            // Also reached after a comma, so a trailing comma as in {"a":1,} is refused here.
            if (p == end || *p != '"')
                fail("Expected a member name");
            QString key = parseString();
            skipSpace();
            if (p == end || *p != ':')
                fail("Expected ':'");
            ++p;
            skipSpace();
            // std::move is just a cast, so key stays intact while parseValue runs and is taken
            // inside insert_or_assign.
            o.insert_or_assign(std::move(key), parseValue(depth)); // a repeated name: the last one wins
            skipSpace();
            if (p == end)
                fail("Unterminated object");
            if (*p == ',') { ++p; continue; }
            if (*p == '}') { ++p; return o; }
            fail("Expected ',' or '}'");
        }
    }
};

// ---- writing ----

class Writer {
public:
    Writer(JSONFormat format) : f(format) {}
    QByteArray out;

    // indent is the level of the line v starts on. The container breaks the line before each
    // child, so a value never starts a line itself.
    void write(const JSONValue& v, int indent)
    {
        switch (v.kind()) {
        case JSONValue::Kind::Null: out += "null"; break;
        case JSONValue::Kind::Bool: out += *v.boolean() ? "true" : "false"; break;
        case JSONValue::Kind::Number: out += formatJSONNumber(*v.number()); break;
        case JSONValue::Kind::String: writeString(*v.string()); break;
        case JSONValue::Kind::Array: {
            const auto& a = *v.array();
            // Empty containers stay on one line, in pretty form too.
            if (a.empty()) { out += "[]"; break; }
            out += '[';
            bool first = true;
            for (const auto& e : a) {
                if (!first) out += ',';
                first = false;
                newline(indent + 1);
                write(e, indent + 1);
            }
            newline(indent);
            out += ']';
            break;
        }
        case JSONValue::Kind::Object: {
            const auto& o = *v.object();
            if (o.empty()) { out += "{}"; break; }
            out += '{';
            bool first = true;
            // Map order follows QString comparison by UTF-16 code unit, so "B" is written before
            // "a".
            for (const auto& [k, e] : o) {
                if (!first) out += ',';
                first = false;
                newline(indent + 1);
                writeString(k);
                out += f.pretty ? " : " : ":";
                write(e, indent + 1);
            }
            newline(indent);
            out += '}';
            break;
        }
        }
    }

private:
    JSONFormat f;

    // Does nothing in compact form, which lets write() call it without testing the format.
    void newline(int indent)
    {
        if (!f.pretty)
            return;
        out += '\n';
        out.append(QByteArray(indent * 2, ' '));
    }

    void writeString(const QString& s)
    {
        static const char hex[] = "0123456789abcdef";
        out += '"';
        const QByteArray utf8 = s.toUtf8();
        // Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they match no case and are
        // copied unchanged.
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += f.escapeSlashes ? "\\/" : "/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 0xF];
                } else {
                    out += c;
                }
            }
        }
        out += '"';
    }
};

} // namespace

JSONValue JSONValue::parse(QByteArrayView text)
{
    return Parser(text).parseDocument();
}

QByteArray JSONValue::serialized(JSONFormat format) const
{
    Writer w(format);
    w.write(*this, 0);
    // A member of a local is not moved implicitly on return, so the move is spelled out to avoid a
    // copy.
    return std::move(w.out);
}

QByteArray formatJSONNumber(double number)
{
    // JSON has no spelling for NaN or infinity, so these are refused before any formatting.
    if (!std::isfinite(number))
        throw EncodeError(QStringLiteral("Unable to encode the number %1 directly in JSON.").arg(number));
    constexpr double twoTo53 = 9007199254740992.0;
    // Room for either branch: an integer below 2^53 takes at most 17 characters with its sign and
    // a shortest-form double at most 24, so ec is not consulted.
    char buffer[64];
    // The magnitude limit also keeps the cast within long long. 3.0 is written as 3, while 0.5 and
    // 1e21 take the other branch and give 0.5 and 1e+21.
    if (std::round(number) == number && std::fabs(number) < twoTo53) {
        const auto whole = static_cast<long long>(number); // -0.0 becomes 0
        auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, whole);
        return QByteArray(buffer, ptr - buffer);
    }
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return QByteArray(buffer, ptr - buffer);
}

} // namespace TarvelKit
