#pragma once

// The user's upgrade vouchers (the "vouchers" object of the user record).

#include "CloudRecord.h"

#include <QMetaType>

// Upgrade vouchers; `available` is the number still usable.
struct CloudVouchers {
    Q_GADGET
    Q_PROPERTY(qint64 total MEMBER total)
    Q_PROPERTY(qint64 used MEMBER used)
    Q_PROPERTY(qint64 available MEMBER available)

public:
    qint64 total = 0;
    qint64 used = 0;
    qint64 available = 0;

    static CloudVouchers decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudVouchers& other) const;
};
