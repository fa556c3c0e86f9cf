#pragma once

// Links of the "tarvelpet" scheme: the web checkout returns to "paid" or "cancel", a shared
// market work opens through "work", an invitation through "invite".
//
// The parser is our own: QUrl lower-cases hosts, and a link's host is compared exactly
// ("tarvelpet://PAID" is not "paid"). Query items and fragments are never read.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Settings;

struct TarvelLink {
    QString scheme;
    // Absent when the link has no authority ("tarvelpet:paid"); may be empty ("tarvelpet:///x").
    std::optional<QString> host;
    // The path split at "/", percent-decoded, the leading "/" itself as the first component:
    // "/abc/def" → ["/", "abc", "def"]; "" → []; "/" → ["/"]. Empty components are dropped.
    QStringList pathComponents;
};

// Splits `text` into scheme, host and path; none when there is no scheme.
std::optional<TarvelLink> parseTarvelLink(const QString& text);

// True when `text`'s scheme is exactly "tarvelpet".
bool isTarvelLink(const QString& text);

// What a handled link asks of the rest of the app. Unset hooks are skipped.
struct TarvelLinkEnvironment {
    std::function<void()> refreshAccount;     // "paid": the account refreshes (not awaited)
    std::function<void()> checkoutCancelled;  // "cancel"
    std::function<void(const QString& workID)> showWork; // "work": the market's linked work
};

// The setting that keeps an invitation code opened by a link until the user accepts it on the
// Invite page, which then has the account redeem it (LinkedInvite).
inline const QString linkedInviteKey = QStringLiteral("linkedInvite");

// Carries out one link. Returns true when it was handled: the caller then brings the app and
// its main window forward. A link for another scheme, an unknown or missing host, "work" without
// an identifier or "invite" without a code does nothing and returns false.
//
// An invitation is never redeemed by the link alone (any web page may open such a link and
// would spend the user's one invitation): the code is kept under "linkedInvite" and the Invite
// page is shown, where the user decides.
bool handleTarvelLink(const QString& text, Settings& settings, const TarvelLinkEnvironment& hooks,
                      const QString& webDomain);
