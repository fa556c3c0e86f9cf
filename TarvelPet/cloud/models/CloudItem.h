/*
 * Carries one shop item from the decoded reply to the views. Required fields reach QML straight
 * from their members, while each optional goes through a getter that wraps it in a QVariant. A new
 * optional field therefore needs a member, a getter and a property, besides its lines in decode()
 * and operator==.
 */
#pragma once

// Items of the shop.

#include "CloudRecord.h"

#include <QMetaType>

// One item of the items shop ("items_catalog", "my_items"); its identity is `sku`.
struct CloudItem {
    // Q_GADGET leaves the access level private, which is why the struct needs the public label
    // after its properties.
    Q_GADGET
    Q_PROPERTY(QString sku MEMBER sku)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QVariant priceCoins READ priceCoinsForQml)
    Q_PROPERTY(QVariant rarity READ rarityForQml)
    Q_PROPERTY(QVariant season READ seasonForQml)
    Q_PROPERTY(QVariant editionSize READ editionSizeForQml)
    Q_PROPERTY(qint64 sold MEMBER sold)
    Q_PROPERTY(bool foundersOnly MEMBER foundersOnly)
    Q_PROPERTY(QVariant endsAt READ endsAtForQml)
    Q_PROPERTY(QVariant preview READ previewForQml)
    Q_PROPERTY(bool owned MEMBER owned)
    Q_PROPERTY(QString id READ id)

public:
    QString sku;
    QString title;
    QString detail;
    std::optional<qint64> priceCoins;
    std::optional<QString> rarity;
    std::optional<QString> season;
    std::optional<qint64> editionSize;
    // Without an initialiser, a plain number or bool in a default-built item would hold an
    // indeterminate value.
    qint64 sold = 0;
    bool foundersOnly = false;
    std::optional<QDateTime> endsAt;
    std::optional<QString> preview;
    bool owned = false;

    static CloudItem decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudItem& other) const;

    // Computed from sku, not stored, so the two cannot drift apart and operator== has no need to
    // compare it.
    QString id() const { return sku; }

    // Read by QML (see CloudModels.h).
    QVariant priceCoinsForQml() const { return cloudVariant(priceCoins); }
    QVariant rarityForQml() const { return cloudVariant(rarity); }
    QVariant seasonForQml() const { return cloudVariant(season); }
    QVariant editionSizeForQml() const { return cloudVariant(editionSize); }
    QVariant endsAtForQml() const { return cloudVariant(endsAt); }
    QVariant previewForQml() const { return cloudVariant(preview); }
};
