#pragma once

// The wallet history's lines.

#include "CloudRecord.h"

#include <QMetaType>

// One line of the wallet history ("wallet_history"); its identity is `id`.
struct CloudEntry {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(qint64 amount MEMBER amount)
    Q_PROPERTY(QString bucket MEMBER bucket)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    qint64 id = 0;
    qint64 amount = 0;                       // signed, in paw coins
    QString bucket;                          // the wallet bucket, as the server names it
    QString reason;                          // why the coins moved; the account page labels the codes it knows
    QDateTime createdAt;

    static CloudEntry decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudEntry& other) const;
};
