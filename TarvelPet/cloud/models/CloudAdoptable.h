#pragma once

// The pets of the adoption centre.

#include "CloudRecord.h"

#include <QMetaType>

// The card of an adoptable pet.
struct CloudAdoptableCard {
    Q_GADGET
    Q_PROPERTY(QVariant breed READ breedForQml)
    Q_PROPERTY(QVariant looks READ looksForQml)
    Q_PROPERTY(QVariant birthday READ birthdayForQml)
    Q_PROPERTY(QVariant temperament READ temperamentForQml)

public:
    std::optional<TarvelKit::LocalizedText> breed;
    std::optional<TarvelKit::LocalizedText> looks;
    std::optional<QString> birthday;         // as text, not read as a date
    std::optional<double> temperament;

    static CloudAdoptableCard decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudAdoptableCard& other) const;

    // Read by QML (see CloudModels.h).
    QVariant breedForQml() const { return cloudVariant(breed); }
    QVariant looksForQml() const { return cloudVariant(looks); }
    QVariant birthdayForQml() const { return cloudVariant(birthday); }
    QVariant temperamentForQml() const { return cloudVariant(temperament); }
};

// A pet offered in the adoption centre ("adoption_center"); its identity is `id`.
struct CloudAdoptable {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QVariantMap name READ nameForQml)
    Q_PROPERTY(QString species MEMBER species)
    Q_PROPERTY(QVariant sex READ sexForQml)
    Q_PROPERTY(QVariant card READ cardForQml)
    Q_PROPERTY(QVariant story READ storyForQml)
    Q_PROPERTY(qint64 priceUsdCents MEMBER priceUsdCents)
    Q_PROPERTY(qint64 adopters MEMBER adopters)
    Q_PROPERTY(QVariant mine READ mineForQml)
    Q_PROPERTY(qint64 left MEMBER left)

public:
    using Card = CloudAdoptableCard;

    QString id;                              // the offer's identifier
    QString code;                            // the pet's code
    TarvelKit::LocalizedText name;
    QString species;
    std::optional<QString> sex;
    std::optional<CloudAdoptableCard> card;
    std::optional<TarvelKit::LocalizedText> story;
    qint64 priceUsdCents = 0;                // 0 means free
    qint64 adopters = 0;                     // how many have adopted this pet so far
    std::optional<QString> mine;
    qint64 left = 0;                         // how many more times the user may adopt it

    static CloudAdoptable decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudAdoptable& other) const;

    // Read by QML (see CloudModels.h).
    QVariantMap nameForQml() const { return cloudVariant(name); }
    QVariant sexForQml() const { return cloudVariant(sex); }
    QVariant cardForQml() const { return cloudVariant(card); }
    QVariant storyForQml() const { return cloudVariant(story); }
    QVariant mineForQml() const { return cloudVariant(mine); }
};
