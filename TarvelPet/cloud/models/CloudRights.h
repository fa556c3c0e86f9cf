#pragma once

// A saved pet's plan rights. The account store reads only "id" and "rights" of each "my_pets"
// element; the rest of the element is CloudKeptPet's.

#include "CloudRecord.h"

#include <QMetaType>

// What a saved pet's plan allows: the "rights" object of a "my_pets" element.
struct CloudRights {
    Q_GADGET
    Q_PROPERTY(QVariant tier READ tierForQml)
    Q_PROPERTY(QStringList packs MEMBER packs)
    Q_PROPERTY(QVariantMap made READ madeForQml)
    Q_PROPERTY(qint64 redoLeft MEMBER redoLeft)
    Q_PROPERTY(qint64 relearnsLeft MEMBER relearnsLeft)
    Q_PROPERTY(QVariant adopted READ adoptedForQml)

public:
    std::optional<QString> tier;             // the plan's name; absent without a plan
    QStringList packs;                       // training packs the plan covers
    std::map<QString, qint64> made;          // per move name (verbatim), how often it was made for this pet
    qint64 redoLeft = 0;
    qint64 relearnsLeft = 0;
    std::optional<bool> adopted;             // the pet came from the adoption centre

    static CloudRights decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudRights& other) const;

    // Read by QML (see CloudModels.h).
    QVariant tierForQml() const { return cloudVariant(tier); }
    QVariantMap madeForQml() const { return cloudVariant(made); }
    QVariant adoptedForQml() const { return cloudVariant(adopted); }
};
