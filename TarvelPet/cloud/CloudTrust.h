#pragma once

// Certificate authorities trusted besides the system's, for developers only: the environment
// variable TARVEL_EXTRA_CA_FILE names a PEM file whose certificates every https connection the
// app makes from then on accepts as roots too (the stand-in backend serves generated pictures
// over https under an authority of its own). It only adds trust: certificates are still checked
// in full (chain, dates, host name), and the system's authorities stay.
//
// A file that cannot be read, or that holds no certificate, changes nothing; the app says so in
// its log and goes on. Main thread, before the first connection.

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace CloudTrust {

inline constexpr const char* variable = "TARVEL_EXTRA_CA_FILE";

// The certificates of a PEM file: none when it cannot be read or holds none.
QList<QSslCertificate> authoritiesIn(const QString& path);

// Adds the authorities of the file to the default TLS configuration; answers how many.
int trustAuthoritiesIn(const QString& path);

// trustAuthoritiesIn for the file the environment names; 0 when it names none.
int trustFromEnvironment();

} // namespace CloudTrust
