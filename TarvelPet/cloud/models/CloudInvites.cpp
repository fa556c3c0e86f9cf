/*
 * Decodes the invite reply with its rungs and friends, and derives what the page shows from it:
 * the next goal, a rung's progress, row identities and plan titles. The derived values are
 * computed on each call from the decoded members, so there is no cache to refresh. Plan titles
 * come from a fixed set of translated names, with a Unicode title-casing fallback through ICU for
 * other keys.
 */
#include "CloudInvites.h"

#include "CloudNumbers.h"

#include <QCoreApplication>

#include <unicode/casemap.h>
#include <unicode/stringoptions.h>

#include <algorithm>
#include <tuple>
#include <utility>

CloudInvitesRung CloudInvitesRung::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudInvitesRung v;
    v.need = r.required<qint64>(QStringLiteral("need"));
    v.count = r.required<QString>(QStringLiteral("count"));
    v.tier = r.required<QString>(QStringLiteral("tier"));
    v.reached = r.required<bool>(QStringLiteral("reached"));
    v.giftCode = r.optional<QString>(QStringLiteral("gift_code"));
    v.giftStatus = r.optional<QString>(QStringLiteral("gift_status"));
    return v;
}

bool CloudInvitesRung::operator==(const CloudInvitesRung& other) const
{
    return cloudEqual(need, other.need)
        && cloudEqual(count, other.count)
        && cloudEqual(tier, other.tier)
        && cloudEqual(reached, other.reached)
        && cloudEqual(giftCode, other.giftCode)
        && cloudEqual(giftStatus, other.giftStatus);
}

bool CloudInvitesRung::countsPaid() const
{
    return count == QLatin1String("paid");
}

QString CloudInvitesRung::tierTitle() const
{
    // Looked up on every call, so the text follows the translators installed at that moment.
    return planTitle(tier);
}

CloudInvitesFriend CloudInvitesFriend::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudInvitesFriend v;
    v.name = r.required<QString>(QStringLiteral("name"));
    v.joinedAt = r.required<QDateTime>(QStringLiteral("joined_at"));
    v.drew = r.required<bool>(QStringLiteral("drew"));
    v.paid = r.required<bool>(QStringLiteral("paid"));
    v.counts = r.required<bool>(QStringLiteral("counts"));
    v.reason = r.optional<QString>(QStringLiteral("reason"));
    return v;
}

bool CloudInvitesFriend::operator==(const CloudInvitesFriend& other) const
{
    return cloudEqual(name, other.name)
        && cloudEqual(joinedAt, other.joinedAt)
        && cloudEqual(drew, other.drew)
        && cloudEqual(paid, other.paid)
        && cloudEqual(counts, other.counts)
        && cloudEqual(reason, other.reason);
}

QString CloudInvitesFriend::id() const
{
    // Built from the name and join time alone, so a friend keeps the same row when `drew`, `paid`
    // or `counts` changes in a later reply.
    return name + u'-' + secondsText(double(joinedAt.toMSecsSinceEpoch()) / 1000.0);
}

CloudInvites CloudInvites::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudInvites v;
    v.code = r.optional<QString>(QStringLiteral("code"));
    v.drew = r.required<qint64>(QStringLiteral("drew"));
    v.paid = r.required<qint64>(QStringLiteral("paid"));
    v.rungs = r.required<std::vector<CloudInvitesRung>>(QStringLiteral("rungs"));
    v.friends = r.required<std::vector<CloudInvitesFriend>>(QStringLiteral("friends"));
    v.maxRungsPerMonth = r.required<qint64>(QStringLiteral("max_rungs_per_month"));
    v.rewardedThisMonth = r.required<qint64>(QStringLiteral("rewarded_this_month"));
    v.invitedBy = r.optional<QString>(QStringLiteral("invited_by"));
    v.redeemed = r.required<bool>(QStringLiteral("redeemed"));
    v.canRedeem = r.required<bool>(QStringLiteral("can_redeem"));
    return v;
}

bool CloudInvites::operator==(const CloudInvites& other) const
{
    return cloudEqual(code, other.code)
        && cloudEqual(drew, other.drew)
        && cloudEqual(paid, other.paid)
        && cloudEqual(rungs, other.rungs)
        && cloudEqual(friends, other.friends)
        && cloudEqual(maxRungsPerMonth, other.maxRungsPerMonth)
        && cloudEqual(rewardedThisMonth, other.rewardedThisMonth)
        && cloudEqual(invitedBy, other.invitedBy)
        && cloudEqual(redeemed, other.redeemed)
        && cloudEqual(canRedeem, other.canRedeem);
}

std::optional<CloudInvitesRung> CloudInvites::nextRung() const
{
    // Goes by list position, not by `need`: with reached flags true, false, true the second rung
    // is returned, although a later one is reached. The caller gets a copy.
    const auto open = std::find_if(rungs.begin(), rungs.end(),
                                   [](const CloudInvitesRung& rung) { return !rung.reached; });
    if (open == rungs.end())
        return std::nullopt;
    return *open;
}

qint64 CloudInvites::have(const CloudInvitesRung& rung) const
{
    // With `paid` 3 and `drew` 7, a rung needing 5 shows 3 if it counts paid friends and 5
    // otherwise. Only the upper end is limited.
    return std::min(rung.need, rung.countsPaid() ? paid : drew);
}

namespace {

// One word with its first letter in title case and the letters after it in lower case, by the
// full case mappings of the root locale ("ßa" → "Ssa", "LITE" → "Lite", "2x" → "2X").
QString capitalisedWord(const QString& word)
{
    const auto* source = reinterpret_cast<const char16_t*>(word.utf16());
    // The first option treats the whole input as one word, so "semi-pro" becomes "Semi-pro" and no
    // break iterator is needed. The second moves past leading characters without case, so "(gold"
    // becomes "(Gold".
    const uint32_t options = U_TITLECASE_WHOLE_STRING | U_TITLECASE_ADJUST_TO_CASED;
    auto map = [&](QString& out) {
        // Must start afresh on each call: ICU functions return at once when handed an error code
        // that already holds a failure.
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = icu::CaseMap::toTitle("root", options, nullptr, source, int32_t(word.size()),
                                                     reinterpret_cast<char16_t*>(out.data()), int32_t(out.size()),
                                                     nullptr, error);
        return std::pair(length, error);
    };
    // Full mappings rarely grow a text by more than threefold; ICU tells the size when they do.
    QString out(word.size() * 3, Qt::Uninitialized);
    auto [length, error] = map(out);
    // On overflow ICU still returns the full length needed, so one resize and a second pass are
    // enough.
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        std::tie(length, error) = map(out);
    }
    // An exact fit leaves no room for a terminating zero and yields only a warning, which
    // U_FAILURE does not count. On a real failure the word comes back unchanged.
    if (U_FAILURE(error))
        return word;
    // The buffer was allocated uninitialised and is usually larger than the result, so the
    // characters past `length` are meaningless and must be cut off.
    out.truncate(length);
    return out;
}

QString capitalised(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        // The run's first character sets its kind and so matches itself, which moves `end` on by
        // at least one and guarantees that the outer loop finishes.
        const bool space = text.at(start).isSpace();
        while (end < text.size() && text.at(end).isSpace() == space)
            ++end;
        const QString run = text.mid(start, end - start);
        // White space is copied as it stands, so "gold  plan" keeps both spaces.
        out += space ? run : capitalisedWord(run);
        start = end;
    }
    return out;
}

} // namespace

QString planTitle(const QString& key)
{
    // Each name is a literal in its own translate() call because Qt's lupdate collects texts from
    // source literals; passing `key` instead would leave them out of the translation files.
    if (key == QLatin1String("lite"))
        return QCoreApplication::translate("CloudInvites", "Lite");
    if (key == QLatin1String("standard"))
        return QCoreApplication::translate("CloudInvites", "Standard");
    if (key == QLatin1String("max"))
        return QCoreApplication::translate("CloudInvites", "Max");
    return capitalised(key);
}

#include "moc_CloudInvites.cpp"
