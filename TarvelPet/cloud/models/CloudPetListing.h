#pragma once

// The Adoption Hall's listings.

#include "CloudRecord.h"
#include "CloudPetCard.h"

#include <QMetaType>

// A listed pet's files; the object may be empty.
struct CloudPetListingPetFiles {
    Q_GADGET
    Q_PROPERTY(QVariant portrait READ portraitForQml)
    Q_PROPERTY(QVariant visitor READ visitorForQml)

public:
    std::optional<CloudPetCardFile> portrait;
    std::optional<CloudPetCardFile> visitor;

    static CloudPetListingPetFiles decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudPetListingPetFiles& other) const;

    // Read by QML (see CloudModels.h).
    QVariant portraitForQml() const { return cloudVariant(portrait); }
    QVariant visitorForQml() const { return cloudVariant(visitor); }
};

// The listed pet: more than a card, with its files grouped.
struct CloudPetListingPet {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant species READ speciesForQml)
    Q_PROPERTY(QVariant breed READ breedForQml)
    Q_PROPERTY(QVariant sex READ sexForQml)
    Q_PROPERTY(QVariant birthday READ birthdayForQml)
    Q_PROPERTY(QVariant eyeColor READ eyeColorForQml)
    Q_PROPERTY(QVariant tier READ tierForQml)
    Q_PROPERTY(QVariant parents READ parentsForQml)
    Q_PROPERTY(CloudPetListingPetFiles files MEMBER files)
    Q_PROPERTY(bool isKitten READ isKitten)

public:
    using Files = CloudPetListingPetFiles;

    QString id;
    QString code;
    QString name;
    std::optional<QString> species;
    std::optional<QString> breed;
    std::optional<QString> sex;
    std::optional<QString> birthday;
    std::optional<QString> eyeColor;
    std::optional<QString> tier;
    std::optional<QStringList> parents;      // a non-empty list makes the pet a kitten; absent differs from empty
    CloudPetListingPetFiles files;

    static CloudPetListingPet decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudPetListingPet& other) const;

    // Has one parent or more.
    bool isKitten() const { return parents && !parents->isEmpty(); }

    // Read by QML (see CloudModels.h).
    QVariant speciesForQml() const { return cloudVariant(species); }
    QVariant breedForQml() const { return cloudVariant(breed); }
    QVariant sexForQml() const { return cloudVariant(sex); }
    QVariant birthdayForQml() const { return cloudVariant(birthday); }
    QVariant eyeColorForQml() const { return cloudVariant(eyeColor); }
    QVariant tierForQml() const { return cloudVariant(tier); }
    QVariant parentsForQml() const { return cloudVariant(parents); }
};

// One pet offered for paw coins in the Adoption Hall ("pet_listings"); its identity is `id`.
struct CloudPetListing {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(qint64 priceCoins MEMBER priceCoins)
    Q_PROPERTY(QVariant note READ noteForQml)
    Q_PROPERTY(QDateTime listedAt MEMBER listedAt)
    Q_PROPERTY(QString seller MEMBER seller)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(CloudPetListingPet pet MEMBER pet)

public:
    using Pet = CloudPetListingPet;

    QString id;
    qint64 priceCoins = 0;
    std::optional<QString> note;             // the seller's note
    QDateTime listedAt;
    QString seller;
    bool mine = false;                       // a listing of the user's own pet
    CloudPetListingPet pet;

    static CloudPetListing decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudPetListing& other) const;

    // Read by QML (see CloudModels.h).
    QVariant noteForQml() const { return cloudVariant(note); }
};
