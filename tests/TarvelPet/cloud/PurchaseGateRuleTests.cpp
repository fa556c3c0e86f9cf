// One purchase at a time holds by construction: the backend's checkout function is named in the
// app's sources only inside the account store's gate (CloudAccount::requestCheckout, which takes
// the pass of the one purchase under way), so a buy button added later cannot send a checkout of
// its own. The first test holds the rule to a table of ways around it; the second reads every
// source file of the app.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Literal {
    qsizetype start = 0; // where the literal begins in the source
    qsizetype end = 0;   // just past it
    QString text;        // its contents as written (escapes left as they are)
};

// The string literals of C++ source, comments and character literals skipped. Handles the
// prefixes u8, u, U and L and raw strings R"delim(…)delim".
std::vector<Literal> stringLiterals(const QString& source)
{
    std::vector<Literal> out;
    const qsizetype n = source.size();
    qsizetype i = 0;
    const auto identifierChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = source[i];
        if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
            while (i < n && source[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
            const qsizetype close = source.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        if (c == u'\'') {
            // A character literal ('"', '\'') or a digit separator (1'000): skip to its end.
            const bool separator = i > 0 && source[i - 1].isDigit();
            ++i;
            if (separator)
                continue;
            while (i < n && source[i] != u'\'') {
                if (source[i] == u'\\')
                    ++i;
                ++i;
            }
            ++i;
            continue;
        }
        if (c == u'"') {
            // The prefix right before the quote: R for a raw string (after u8, u, U or L).
            qsizetype start = i;
            while (start > 0 && identifierChar(source[start - 1]))
                --start;
            const QString prefix = source.mid(start, i - start);
            static const QRegularExpression literalPrefix(QStringLiteral("^(u8|u|U|L)?R?$"));
            const bool prefixed = literalPrefix.match(prefix).hasMatch();
            if (!prefixed)
                start = i;
            if (prefixed && prefix.endsWith(u'R')) {
                const qsizetype open = source.indexOf(u'(', i + 1);
                if (open < 0)
                    break;
                const QString delimiter = QStringLiteral(")") + source.mid(i + 1, open - i - 1) + QStringLiteral("\"");
                const qsizetype close = source.indexOf(delimiter, open + 1);
                const qsizetype stop = close < 0 ? n : close;
                out.push_back({start, stop + delimiter.size(), source.mid(open + 1, stop - open - 1)});
                i = stop + delimiter.size();
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && source[j] != u'"') {
                if (source[j] == u'\\')
                    ++j;
                ++j;
            }
            out.push_back({start, j + 1, source.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        ++i;
    }
    return out;
}

// What may stand between two literals that still make one name: nothing but space (adjacent
// literals are joined by the compiler), or a `+` with the wrappers of Qt's string types around.
bool joins(const QString& between)
{
    static const QRegularExpression glue(QStringLiteral(
        R"(^[\s)]*(\+[\s(]*((QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8|)"
        R"(QString|QByteArrayLiteral|QByteArray|QStringView)[\s(]*)?)?$)"));
    return glue.match(between).hasMatch();
}

// Where the backend's checkout function is named in `source`: a literal, or literals joined into
// one, reading "checkout" or a path ending in "/checkout". Each as "file:line: the name".
struct Naming {
    qsizetype at = 0;
    QString text;
};

std::vector<Naming> checkoutNamings(const QString& source)
{
    static const QRegularExpression name(QStringLiteral(R"((^|/)checkout([?#].*)?$)"));
    const std::vector<Literal> literals = stringLiterals(source);
    std::vector<Naming> out;
    for (size_t first = 0; first < literals.size();) {
        size_t last = first;
        QString text = literals[first].text;
        while (last + 1 < literals.size()
               && joins(source.mid(literals[last].end, literals[last + 1].start - literals[last].end))) {
            ++last;
            text += literals[last].text;
        }
        if (name.match(text).hasMatch())
            out.push_back({literals[first].start, text});
        first = last + 1;
    }
    return out;
}

QString placed(const QString& file, const QString& source, const Naming& naming)
{
    const int line = int(source.left(naming.at).count(u'\n')) + 1;
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(naming.text);
}

QStringList checkoutNamingsIn(const QString& file, const QString& source)
{
    QStringList out;
    for (const Naming& naming : checkoutNamings(source))
        out << placed(file, source, naming);
    return out;
}

const QString gateFile = QStringLiteral("cloud/CloudAccountCheckout.cpp");

// The body of the gate in its file: from the brace after its name to the matching one.
std::optional<std::pair<qsizetype, qsizetype>> gateBody(const QString& source, QString* parameters)
{
    static const QRegularExpression head(QStringLiteral(R"(CloudAccount::requestCheckout\s*\(([^)]*)\)\s*\{)"));
    const QRegularExpressionMatch m = head.match(source);
    if (!m.hasMatch())
        return std::nullopt;
    *parameters = m.captured(1);
    int depth = 0;
    for (qsizetype i = m.capturedEnd() - 1; i < source.size(); ++i) {
        if (source[i] == u'{')
            ++depth;
        else if (source[i] == u'}' && --depth == 0)
            return std::pair(m.capturedEnd() - 1, i);
    }
    return std::nullopt;
}

} // namespace

// The rule finds the name however it is written, and passes over words that only contain it.
TEST(PurchaseGate, TheCheckoutRuleFindsEveryWayToNameTheFunction)
{
    const std::pair<const char*, int> cases[] = {
        {R"(m_client.function(QString::fromLatin1("checkout"), std::move(body));)", 1},
        {R"(client().function(QStringLiteral("checkout"), body);)", 1},
        {R"(function(u"checkout"_s, body);)", 1},
        {R"(function(u8"checkout", body);)", 1},
        {"function(R\"(checkout)\", body);", 1},
        {"function(uR\"x(checkout)x\", body);", 1},
        {R"(m_client.post(QStringLiteral("functions/v1/api/checkout"), body, token);)", 1},
        {R"(post(QString::fromLatin1("functions/v1/api/" "checkout"), body, token);)", 1},
        {R"(function(QStringLiteral("check") + QStringLiteral("out"), body);)", 1},
        {R"(const QString name = QLatin1String("check" "out");)", 1},
        {"function(\n    QStringLiteral(\n        \"checkout\"),\n    body);", 1},
        {R"(if (c == '"') name = QStringLiteral("checkout");)", 1},
        {R"(rpc(QStringLiteral("checkout?dry=1"), body, true);)", 1},
        {R"(capture(QString::fromLatin1("checkout_started"), properties);)", 0},
        {R"(throw CloudError::server(QString::fromLatin1("bad_checkout"));)", 0},
        {R"(return tr("Open Checkout Again");)", 0},
        {R"(setCheckoutOrigin(QStringLiteral("purse"));)", 0},
        {R"(// m_client.function(QStringLiteral("checkout"), body);)", 0},
        {R"(/* function("checkout") */ run();)", 0},
        {R"(log(QStringLiteral("\"checkout\" was asked"));)", 0},
        {R"(list(QStringLiteral("checkout"), QStringLiteral("out"));)", 1},
        {R"(pair(QStringLiteral("check"), QStringLiteral("out"));)", 0},
    };
    for (const auto& [code, count] : cases)
        EXPECT_EQ(checkoutNamingsIn(QStringLiteral("case"), QString::fromLatin1(code)).size(), count) << code;
}

// The app's sources name the checkout function once, inside the gate, and the gate cannot be called
// without the pass of the purchase under way.
TEST(PurchaseGate, EveryCheckoutGoesThroughTheOneGate)
{
    const QString top = QStringLiteral(TARVEL_TEST_DATA "/../..");
    QStringList found;
    int files = 0;
    int inGate = 0;
    for (const QString& folder : {QStringLiteral("TarvelPet"), QStringLiteral("TarvelKit"), QStringLiteral("TarvelRoom"),
                                  QStringLiteral("TarvelPetWidget")}) {
        const QString root = top + u'/' + folder;
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QString source = QString::fromUtf8(file.readAll());
            if (folder == u"TarvelPet" && relative == gateFile) {
                QString parameters;
                const auto body = gateBody(source, &parameters);
                ASSERT_TRUE(body) << "the gate CloudAccount::requestCheckout is not in " << gateFile.toStdString();
                EXPECT_TRUE(parameters.contains(QStringLiteral("const PurchasePass&"))) << parameters.toStdString();
                for (const Naming& naming : checkoutNamings(source)) {
                    if (naming.at > body->first && naming.at < body->second)
                        ++inGate;
                    else
                        found << placed(folder + u'/' + relative, source, naming);
                }
                continue;
            }
            found << checkoutNamingsIn(folder + u'/' + relative, source);
        }
    }
    EXPECT_GT(files, 300);
    EXPECT_EQ(inGate, 1);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
