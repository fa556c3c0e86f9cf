/*
 * Helpers that keep no state between calls: one runs a coroutine unawaited, the others tidy typed
 * sign-in text and read or build small JSON values. Failures stop here: an exception out of a
 * detached task becomes a log line, and a package whose id can't be read gives nullopt.
 */
#include "base/CloudAccountSupport.h"

#include "JSONValue.h"

#include <QFile>
#include <QLoggingCategory>

// Failures of detached tasks are logged where the account's are.
Q_LOGGING_CATEGORY(lcDetached, "com.mivato.tarvel.pets")

namespace {

// `task` is taken by value so that it lives in this coroutine's own frame: startDetached drops the
// returned Task at once, while the work may still be suspended.
QCoro::Task<> runToEnd(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCCritical(lcDetached, "%s", qPrintable(describeFailure(std::current_exception())));
    }
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

void startDetached(QCoro::Task<> task)
{
    runToEnd(std::move(task));
}

QString normalisedAddress(const QString& email)
{
    qsizetype begin = 0;
    qsizetype end = email.size();
    while (begin < end && isSpaceOrTab(email[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(email[end - 1]))
        --end;
    return email.mid(begin, end - begin).toLower();
}

QString codeDigits(const QString& code)
{
    QString out;
    // Walks whole code points, so a digit outside the 16-bit range is not split into two
    // surrogates.
    for (const char32_t c : code.toUcs4()) {
        if (!QChar::isNumber(c))
            continue;
        // isNumber also lets through numbers that are not digits: "½" has no digit value and is
        // passed on as typed.
        const int digit = QChar::digitValue(c);
        if (digit >= 0 && digit <= 9)
            out += QChar(u'0' + digit);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool isSixDigitCode(const QString& code)
{
    // Uses the same isNumber test as codeDigits, so true means codeDigits yields six characters:
    // "12 34-56" counts 6.
    int count = 0;
    for (const char32_t c : code.toUcs4())
        if (QChar::isNumber(c))
            ++count;
    return count == 6;
}

std::optional<QString> cloudIdOfPackage(const TarvelKit::ObjectPackage& package)
{
    const std::optional<QString> path = package.url(QStringLiteral("source/cloud.json"));
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Malformed JSON makes the parser throw; that ends as nullopt, like a missing id.
    try {
        const TarvelKit::JSONValue value = TarvelKit::JSONValue::parse(file.readAll());
        const TarvelKit::JSONValue::Object* object = value.object();
        if (!object)
            return std::nullopt;
        const auto it = object->find(QStringLiteral("id"));
        if (it == object->end())
            return std::nullopt;
        const std::optional<QString> id = it->second.string();
        if (!id || id->isEmpty())
            return std::nullopt;
        return id;
    } catch (...) {
        return std::nullopt;
    }
}

TarvelKit::JSONValue::Object jsonObject(const QString& key, TarvelKit::JSONValue value)
{
    TarvelKit::JSONValue::Object object;
    object.emplace(key, std::move(value));
    return object;
}
