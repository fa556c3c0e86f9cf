#pragma once

// The signed-in session: the two tokens, when the access token expires, and who is signed in.
// Kept by CloudClient in memory and, as compact JSON under the keychain account
// "cloud.session", across launches. Its stored form has snake_case keys and a whole-second UTC
// "expires_at"; "email" is left out when there is none.

#include "JSONCoding.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct CloudSession {
    QDateTime expiresAt;
    QString userId;
    std::optional<QString> email;

    static CloudSession decode(const TarvelKit::JSONDecoder& decoder);

    // The session a sign-in or refresh reply describes ("access_token", "refresh_token",
    // "expires_in" seconds, "user" with "id" and optional "email"), expiring `expires_in` after
    // `now`. Throws DecodeError when a required key is missing or of the wrong type.
    static CloudSession fromTokenReply(const QByteArray& bytes, const QDateTime& now);

    bool operator==(const CloudSession&) const = default;

private:
    // The tokens never leave the client: a token in another hand could reach the backend around
    // the client's senders (and their spending check).
    friend class CloudClient;
    friend struct CloudClientTestAccess;
    QString accessToken;
    QString refreshToken;
    // The stored form, tokens and all.
    TarvelKit::JSONValue encode() const;
};
