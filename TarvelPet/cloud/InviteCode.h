#pragma once

// Invitation codes in links: "tarvelpet://invite/<code>" and the web link "https://<…domain>/i/<code>".

#include <QString>
#include <QUrl>
#include <optional>

// The normalised code a link carries, or none: the code upper-cased (full Unicode mapping,
// independent of the locale: "straße" → "STRASSE"), keeping only letters and numbers.
// `webDomain` is the product's web domain; a host ending with it (a plain suffix test) and a
// path "/i/<code>" is a web invitation. An empty domain matches no web link.
std::optional<QString> inviteCode(const QUrl& url, const QString& webDomain);
