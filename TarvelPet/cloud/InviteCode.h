#pragma once

// Invitation codes in links: "tarvelpet://invite/<code>" and the web link "https://<…domain>/i/<code>".

#include <QString>
#include <QUrl>
#include <optional>

// The longest code a link may carry, in characters after normalising, and the longest path part
// it may come from (separators such as dashes and spaces included). A longer one is no invite
// code: it is refused whole, never cut (a cut code would be somebody else's).
inline constexpr qsizetype inviteCodeMaxLength = 64;
inline constexpr qsizetype invitePartMaxLength = 4 * inviteCodeMaxLength;

// The normalised code a link carries, or none: the code upper-cased (full Unicode mapping,
// independent of the locale: "straße" → "STRASSE"), keeping only letters and numbers.
// `webDomain` is the product's web domain; a host ending with it (a plain suffix test) and a
// path "/i/<code>" is a web invitation. An empty domain matches no web link. A code beyond the
// lengths above gives none.
std::optional<QString> inviteCode(const QUrl& url, const QString& webDomain);
