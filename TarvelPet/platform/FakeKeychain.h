#pragma once

// KeychainStore in memory: answers what a test stored, can be told to refuse writes, and notes
// every call with the thread it came from. Safe from any thread.

#include "platform/KeychainStore.h"

#include <QMap>
#include <QStringList>
#include <QThread>
#include <mutex>

class FakeKeychain final : public KeychainStore {
public:
    struct Call {
        QString operation; // "get" or "set"
        QString account;
        QThread* thread = nullptr;
    };

    std::optional<QString> get(const QString& account) override;
    int set(const QString& value, const QString& account) override;

    // Makes every later `set` fail with `status` (0: succeed again).
    void failWrites(int status);
    // The items as they are.
    QMap<QString, QString> items() const;
    QList<Call> calls() const;

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_items;
    QList<Call> m_calls;
    int m_failure = 0;
};
