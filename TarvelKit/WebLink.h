#pragma once

#include "Export.h"

#include <QString>
#include <QUrl>

namespace TarvelKit {

// What a person needs to judge where a web address leads, for every place that shows one before it
// is followed (a piece's link question) or follows one it was handed (the checkout page).

// Whether the address names a user or a password before its host ("https://name@host/"). Such a
// part can read like another address ("https://accounts.bank.example%2Fsignin@evil.example/")
// and push the real host out of sight: addresses that carry one are refused wherever an address
// from outside is followed.
TARVELKIT_EXPORT bool hasUserInfo(const QUrl& url);

// The host as the network resolves it: ASCII, an international name in its punycode ("xn--")
// form, so that look-alike letters from other scripts show as what they are. A host longer than
// `limit` keeps its end (the part that was registered), after "…".
TARVELKIT_EXPORT QString asciiHost(const QUrl& url, qsizetype limit);

// The address as it is shown under a question: without user name or password, fully encoded
// (ASCII), at most `limit` characters; a longer one keeps its start and its end around "…".
TARVELKIT_EXPORT QString shownAddress(const QUrl& url, qsizetype limit);

} // namespace TarvelKit
