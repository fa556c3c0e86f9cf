#pragma once

// The user's friends.

#include "CloudRecord.h"
#include "CloudPetCard.h"

#include <QMetaType>

// The bond between the user and one friend.
struct CloudFriendBond {
    Q_GADGET
    Q_PROPERTY(qint64 days MEMBER days)
    Q_PROPERTY(qint64 level MEMBER level)
    Q_PROPERTY(QVariant next READ nextForQml)
    Q_PROPERTY(QVariant today READ todayForQml)

public:
    qint64 days = 0;
    qint64 level = 0;
    std::optional<qint64> next;              // the `days` count of the next level; absent for best friends
    std::optional<bool> today;

    static CloudFriendBond decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudFriendBond& other) const;

    // Read by QML (see CloudModels.h).
    QVariant nextForQml() const { return cloudVariant(next); }
    QVariant todayForQml() const { return cloudVariant(today); }
};

size_t qHash(const CloudFriendBond& value, size_t seed = 0);

// One friend of the user; its identity is `userId`.
struct CloudFriend {
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(QVariant since READ sinceForQml)
    Q_PROPERTY(QVariant bond READ bondForQml)
    Q_PROPERTY(QVariant doneToday READ doneTodayForQml)
    Q_PROPERTY(QVariantList pets READ petsForQml)
    Q_PROPERTY(QString id READ id)

public:
    using Bond = CloudFriendBond;

    QString userId;
    QString name;
    std::optional<QString> avatar;
    std::optional<QDateTime> since;
    std::optional<CloudFriendBond> bond;
    std::optional<QStringList> doneToday;    // "pat", "treat", "pawprint" done today; absent differs from empty
    std::vector<CloudPetCard> pets;          // may be empty

    static CloudFriend decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudFriend& other) const;

    QString id() const { return userId; }

    // Read by QML (see CloudModels.h).
    QVariant avatarForQml() const { return cloudVariant(avatar); }
    QVariant sinceForQml() const { return cloudVariant(since); }
    QVariant bondForQml() const { return cloudVariant(bond); }
    QVariant doneTodayForQml() const { return cloudVariant(doneToday); }
    QVariantList petsForQml() const { return cloudVariant(pets); }
};

size_t qHash(const CloudFriend& value, size_t seed = 0);
