#pragma once

// Litters and their kittens.

#include "CloudRecord.h"
#include "CloudPetCard.h"

#include <QMetaType>

// One kitten of a born litter; its identity is `id`.
struct CloudLitterKitten {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant names READ namesForQml)
    Q_PROPERTY(QVariant sex READ sexForQml)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(QString owner MEMBER owner)
    Q_PROPERTY(bool home MEMBER home)
    Q_PROPERTY(QVariant step READ stepForQml)
    Q_PROPERTY(QVariant state READ stateForQml)
    Q_PROPERTY(QVariant url READ urlForQml)
    // The name to show in the app's first preferred language.
    Q_PROPERTY(QString displayName READ displayName)

public:
    QString id;
    QString code;
    QString name;                            // the given name
    std::optional<std::map<QString, QString>> names; // the given name by language tag (verbatim keys)
    std::optional<QString> sex;              // "male", "female", other words name no sex
    bool mine = false;                       // the signed-in user's share
    QString owner;
    bool home = false;                       // brought home
    std::optional<QString> step;             // the generation step that draws it
    std::optional<QString> state;            // "submitted", "succeeded", "failed", ...
    std::optional<QString> url;              // the drawn picture

    static CloudLitterKitten decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudLitterKitten& other) const;

    // The "zh-Hans" name while the first preferred language (else "en") begins with "zh" and the
    // kitten still carries its English name (names["en"] equals `name`); else `name`.
    QString displayName() const;
    QString displayName(const QStringList& languages) const;

    // Read by QML (see CloudModels.h).
    QVariant namesForQml() const { return cloudVariant(names); }
    QVariant sexForQml() const { return cloudVariant(sex); }
    QVariant stepForQml() const { return cloudVariant(step); }
    QVariant stateForQml() const { return cloudVariant(state); }
    QVariant urlForQml() const { return cloudVariant(url); }
};

// One litter as the backend reports it to one of its two users ("my_litters"); its identity is
// `id`.
struct CloudLitter {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QVariant size READ sizeForQml)
    Q_PROPERTY(QDateTime requestedAt MEMBER requestedAt)
    Q_PROPERTY(QVariant decidedAt READ decidedAtForQml)
    Q_PROPERTY(bool askedByMe MEMBER askedByMe)
    Q_PROPERTY(QString friendName MEMBER friendName)
    Q_PROPERTY(QVariantList parents READ parentsForQml)
    Q_PROPERTY(QVariantList kittens READ kittensForQml)

public:
    using Kitten = CloudLitterKitten;

    QString id;
    QString status;                          // "requested", "born", "declined", "expired", anything else reads as taken back
    std::optional<qint64> size;              // kittens born; count `kittens` where absent
    QDateTime requestedAt;
    std::optional<QDateTime> decidedAt;
    bool askedByMe = false;
    QString friendName;                      // the other owner's name (wire key "friend", a C++ keyword)
    std::vector<CloudPetCard> parents;       // the two parents
    std::vector<CloudLitterKitten> kittens;  // possibly none

    static CloudLitter decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudLitter& other) const;

    // Read by QML (see CloudModels.h).
    QVariant sizeForQml() const { return cloudVariant(size); }
    QVariant decidedAtForQml() const { return cloudVariant(decidedAt); }
    QVariantList parentsForQml() const { return cloudVariant(parents); }
    QVariantList kittensForQml() const { return cloudVariant(kittens); }
};
