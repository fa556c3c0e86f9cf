#pragma once

// The signed-in user's record, with the wallet and what the account is entitled to.

#include "CloudRecord.h"
#include "CloudVouchers.h"

#include <QMetaType>

// The paw-coin wallet of the signed-in user, three amounts as the server states them.
struct CloudMeCoins {
    Q_GADGET
    Q_PROPERTY(qint64 balance MEMBER balance)
    Q_PROPERTY(qint64 held MEMBER held)
    Q_PROPERTY(qint64 available MEMBER available)

public:
    qint64 balance = 0;
    qint64 held = 0;
    qint64 available = 0;

    static CloudMeCoins decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudMeCoins& other) const;
};

// One thing the account is entitled to ("free_look", "founder", ...), with how many and how
// many are used.
struct CloudMeEntitlement {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QVariant item READ itemForQml)
    Q_PROPERTY(qint64 quantity MEMBER quantity)
    Q_PROPERTY(qint64 used MEMBER used)

public:
    QString kind;
    std::optional<QString> item;
    qint64 quantity = 0;
    qint64 used = 0;

    static CloudMeEntitlement decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudMeEntitlement& other) const;

    // Read by QML (see CloudModels.h).
    QVariant itemForQml() const { return cloudVariant(item); }
};

// The signed-in user: the reply of "me", "update_profile" and "update_avatar".
struct CloudMe {
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QVariant displayName READ displayNameForQml)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(CloudMeCoins coins MEMBER coins)
    Q_PROPERTY(QVariant vouchers READ vouchersForQml)
    Q_PROPERTY(QVariant looksToday READ looksTodayForQml)
    Q_PROPERTY(QVariantList entitlements READ entitlementsForQml)
    Q_PROPERTY(QVariant admin READ adminForQml)
    Q_PROPERTY(QVariant official READ officialForQml)

public:
    using Coins = CloudMeCoins;
    using Entitlement = CloudMeEntitlement;

    QString userId;
    QString status;                          // account state word: "active", "suspended", anything else is still being prepared
    std::optional<QString> displayName;
    std::optional<QString> avatar;           // as set through "update_avatar"
    CloudMeCoins coins;
    std::optional<CloudVouchers> vouchers;
    std::optional<qint64> looksToday;        // looks drawn today
    std::vector<CloudMeEntitlement> entitlements; // may be empty
    std::optional<bool> admin;
    std::optional<bool> official;

    static CloudMe decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudMe& other) const;

    // Read by QML (see CloudModels.h).
    QVariant displayNameForQml() const { return cloudVariant(displayName); }
    QVariant avatarForQml() const { return cloudVariant(avatar); }
    QVariant vouchersForQml() const { return cloudVariant(vouchers); }
    QVariant looksTodayForQml() const { return cloudVariant(looksToday); }
    QVariantList entitlementsForQml() const { return cloudVariant(entitlements); }
    QVariant adminForQml() const { return cloudVariant(admin); }
    QVariant officialForQml() const { return cloudVariant(official); }
};
