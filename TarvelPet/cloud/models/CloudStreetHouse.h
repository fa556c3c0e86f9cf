#pragma once

// The street of friends' ledges.

#include "CloudRecord.h"
#include "CloudFriend.h"
#include "CloudPetCard.h"

#include <QMetaType>

// One pet in a street house; its identity is `id`.
struct CloudStreetHousePet {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant species READ speciesForQml)
    Q_PROPERTY(QVariant portrait READ portraitForQml)
    Q_PROPERTY(QVariant doing READ doingForQml)

public:
    QString id;
    QString code;
    QString name;
    std::optional<QString> species;
    std::optional<CloudPetCardFile> portrait;
    std::optional<QString> doing;            // what the pet does now, as the owner's app reports it

    static CloudStreetHousePet decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudStreetHousePet& other) const;

    // Read by QML (see CloudModels.h).
    QVariant speciesForQml() const { return cloudVariant(species); }
    QVariant portraitForQml() const { return cloudVariant(portrait); }
    QVariant doingForQml() const { return cloudVariant(doing); }
};

// One friend's ledge on the street ("street"); its identity is `userId`.
struct CloudStreetHouse {
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(QVariant updatedAt READ updatedAtForQml)
    Q_PROPERTY(QVariant open READ openForQml)
    Q_PROPERTY(QVariant bond READ bondForQml)
    Q_PROPERTY(QVariantList pets READ petsForQml)
    Q_PROPERTY(QString id READ id)

public:
    using Pet = CloudStreetHousePet;

    QString userId;
    QString name;
    std::optional<QString> avatar;
    std::optional<QDateTime> updatedAt;
    std::optional<bool> open;                // absent reads as not open
    std::optional<CloudFriendBond> bond;
    std::vector<CloudStreetHousePet> pets;   // may be empty

    static CloudStreetHouse decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudStreetHouse& other) const;

    QString id() const { return userId; }

    // Read by QML (see CloudModels.h).
    QVariant avatarForQml() const { return cloudVariant(avatar); }
    QVariant updatedAtForQml() const { return cloudVariant(updatedAt); }
    QVariant openForQml() const { return cloudVariant(open); }
    QVariant bondForQml() const { return cloudVariant(bond); }
    QVariantList petsForQml() const { return cloudVariant(pets); }
};
