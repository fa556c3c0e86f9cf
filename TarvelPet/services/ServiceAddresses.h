#pragma once

#include <QString>
#include <QUrl>

// The addresses and keys of the maker's services, compiled in from the build's options
// (TARVEL_MAKER_URL, TARVEL_RELEASES_URL, TARVEL_ANALYTICS_KEY, TARVEL_ANALYTICS_HOST). An empty
// option turns its service off: no request is made and the app works locally. Only https
// addresses are taken; anything else counts as empty. The stores take these addresses through
// their constructors, so tests point them at their own servers.
namespace ServiceAddresses {

// `text` as a service address when it is an https URL with a host (trailing "/" removed from the
// path), else an empty URL.
QUrl httpsAddress(const QString& text);
// `base` with `path` appended ("/heartbeat" on "https://example.org/x" gives ".../x/heartbeat");
// an empty URL for an empty base.
QUrl under(const QUrl& base, const QString& path);

// The maker's web site; empty when the build has none.
QUrl maker();
// Where the daily heartbeat is posted: <maker>/heartbeat.
QUrl heartbeat();
// The More Apps catalogue: <maker>/apps/catalog.json.
QUrl moreAppsCatalog();
// The release feed for update checks.
QUrl releases();
// The analytics project key and host; analytics is off when either is empty.
QString analyticsKey();
QUrl analyticsHost();

} // namespace ServiceAddresses
