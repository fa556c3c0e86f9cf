#pragma once

// The gifts the user bought.

#include "CloudRecord.h"

#include <QMetaType>

// A gift plan the user bought ("my_gifts"). Its identity is `id()`.
struct CloudGift {
    Q_GADGET
    Q_PROPERTY(QVariant code READ codeForQml)
    Q_PROPERTY(QString tier MEMBER tier)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QVariant redeemedAt READ redeemedAtForQml)
    // The gift's identity.
    Q_PROPERTY(QString id READ id)

public:
    std::optional<QString> code;             // the code to hand on
    QString tier;                            // the plan the gift gives
    QString status;                          // "open", "redeemed", anything else reads as refunded
    QDateTime createdAt;
    std::optional<QDateTime> redeemedAt;

    static CloudGift decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudGift& other) const;

    // `code` when present; else "<tier>-<seconds>", the purchase time as seconds since 1970 in their
    // shortest round-trip fixed form ("max-1700000000.0", "max-1700000000.25"). Two code-less gifts
    // of one plan bought at one instant share it.
    QString id() const;

    // Read by QML (see CloudModels.h).
    QVariant codeForQml() const { return cloudVariant(code); }
    QVariant redeemedAtForQml() const { return cloudVariant(redeemedAt); }
};
