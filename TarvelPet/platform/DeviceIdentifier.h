#pragma once

// A pseudonymous identifier of this computer, which the account store sends so that the backend
// can tell whether an invited account was made on the inviter's computer or on one already
// counted. The platform id is the systemd machine id (/etc/machine-id, else the D-Bus copy
// /var/lib/dbus/machine-id), trimmed; the identifier is the SHA-256 of "velquard-pcx:" followed by
// it, as 64 lower-case hex digits. Only the digest leaves this file: the machine id itself is never
// logged, stored or sent. No readable, non-empty machine id: no identifier (registration is then
// skipped).
//
// The app's identifier is `deviceIdentifier()`, computed once per process. Tests build their own
// `DeviceIdentifier` over a reader of their choosing.

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

class DeviceIdentifier {
public:
    // Gives the raw platform id, or none when it cannot be read.
    using Reader = std::function<std::optional<QString>()>;

    explicit DeviceIdentifier(Reader reader);

    // The identifier; the reader is asked once, on the first call, even when callers on several
    // threads ask at the same time.
    std::optional<QString> value() const;

    // The identifier of a platform id: none for an empty one.
    static std::optional<QString> of(const QString& platformID);

    // Reads the first of `files` that holds something other than white space, trimmed.
    static Reader machineIDFiles(QStringList files = {QStringLiteral("/etc/machine-id"),
                                                     QStringLiteral("/var/lib/dbus/machine-id")});

private:
    Reader m_reader;
    mutable std::once_flag m_once;
    mutable std::optional<QString> m_value;
};

// This computer's identifier, computed on first use and kept for the life of the process.
std::optional<QString> deviceIdentifier();
