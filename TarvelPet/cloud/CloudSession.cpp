/*
 * Builds a session from either of two JSON shapes and writes one of them back. decode() and
 * encode() share the flat stored form with an absolute expiry, whereas fromTokenReply() takes a
 * nested user and a lifetime in seconds, which it turns into an absolute time from the caller's
 * clock.
 */
#include "cloud/CloudSession.h"

#include "cloud/CloudDates.h"

#include <algorithm>

using namespace TarvelKit;

CloudSession CloudSession::decode(const JSONDecoder& decoder)
{
    const KeyedReader k = decoder.keyed();
    CloudSession session;
    session.accessToken = k.required<QString>(QStringLiteral("access_token"));
    session.refreshToken = k.required<QString>(QStringLiteral("refresh_token"));
    session.expiresAt = CloudDates::decode(k.at(QStringLiteral("expires_at"), "a date"));
    session.userId = k.required<QString>(QStringLiteral("user_id"));
    session.email = k.optional<QString>(QStringLiteral("email"));
    return session;
}

JSONValue CloudSession::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("access_token")] = accessToken;
    o[QStringLiteral("refresh_token")] = refreshToken;
    // Drops the milliseconds, so a session read back can expire up to 999 ms earlier than the one
    // in memory and then compares unequal to it.
    o[QStringLiteral("expires_at")] = CloudDates::format(expiresAt);
    o[QStringLiteral("user_id")] = userId;
    putIfPresent(o, QStringLiteral("email"), email);
    return o;
}

CloudSession CloudSession::fromTokenReply(const QByteArray& bytes, const QDateTime& now)
{
    const JSONValue value = JSONValue::parse(bytes);
    const KeyedReader k = JSONDecoder(value).keyed();
    CloudSession session;
    session.accessToken = k.required<QString>(QStringLiteral("access_token"));
    session.refreshToken = k.required<QString>(QStringLiteral("refresh_token"));
    // Read as a double, so a fractional lifetime is accepted: 3599.5 adds 3599500 ms. A negative
    // one gives an expiry before now.
    const double expiresIn = k.required<double>(QStringLiteral("expires_in"));
    const KeyedReader user = k.at(QStringLiteral("user"), "an object").keyed();
    session.userId = user.required<QString>(QStringLiteral("id"));
    session.email = user.optional<QString>(QStringLiteral("email"));
    // A lifetime past 30,000 years is as good as forever; the clamp keeps the cast defined.
    session.expiresAt = now.addMSecs(qint64(std::clamp(expiresIn, -1e12, 1e12) * 1000.0));
    return session;
}
