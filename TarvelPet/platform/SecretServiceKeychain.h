#pragma once

// KeychainStore on the desktop's Secret Service (gnome-keyring, KWallet's secrets service, …)
// through libsecret. One item per account with the attributes "service" and "account"; the
// secret is the account's text. Items are stored in the default collection.
//
// Before a call it checks that a session bus exists and that something owns or can be started
// for "org.freedesktop.secrets"; without either the call fails at once instead of waiting for a
// D-Bus time-out. A service once found is trusted for the rest of the run; while none is found,
// every call looks again, so a keyring that starts (or a session bus that appears) after the app
// is used from then on. Safe from any thread.

#include "platform/KeychainStore.h"

#include <mutex>

class SecretServiceKeychain final : public KeychainStore {
public:
    explicit SecretServiceKeychain(QString service);

    std::optional<QString> get(const QString& account) override;
    int set(const QString& value, const QString& account) override;

    const QString& service() const { return m_service; }
    // Whether a Secret Service can answer: checked again on every call until one was found.
    bool available();

private:
    QString m_service;
    std::mutex m_checking;
    bool m_available = false;
};
