#pragma once

// The backend's price and plan catalog and its look-ups. Texts here compare exactly. The price
// texts shown for offers are CloudPrices'.

#include "CloudRecord.h"
#include "platform/Clock.h"

#include <QMetaType>

// A paw-coin pack for sale; its identity is `sku`.
struct CloudCatalogCoinPack {
    Q_GADGET
    Q_PROPERTY(QString sku MEMBER sku)
    Q_PROPERTY(qint64 coins MEMBER coins)
    Q_PROPERTY(qint64 priceUsdCents MEMBER priceUsdCents)

public:
    QString sku;
    qint64 coins = 0;
    qint64 priceUsdCents = 0;

    static CloudCatalogCoinPack decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCatalogCoinPack& other) const;
};

// Feature switches.
struct CloudCatalogFeatures {
    Q_GADGET
    Q_PROPERTY(bool tools MEMBER tools)

public:
    bool tools = false;                      // the market shows works of kind "tool" to every user only when true

    static CloudCatalogFeatures decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCatalogFeatures& other) const;
};

// One thing that can be bought at checkout; its identity is `sku`.
struct CloudCatalogOffer {
    Q_GADGET
    Q_PROPERTY(QString sku MEMBER sku)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QVariant tier READ tierForQml)
    Q_PROPERTY(QVariant from READ fromForQml)
    Q_PROPERTY(QVariant to READ toForQml)
    Q_PROPERTY(qint64 priceUsdCents MEMBER priceUsdCents)
    Q_PROPERTY(QVariant priceGbpPence READ priceGbpPenceForQml)

public:
    QString sku;
    QString kind;                            // "tier", "tier_upgrade", "gift" or "coin_pack"
    std::optional<QString> tier;             // the plan a "tier" or "gift" offer sells
    std::optional<QString> from;             // the plan an upgrade starts from
    std::optional<QString> to;               // the plan an upgrade leads to
    qint64 priceUsdCents = 0;
    std::optional<qint64> priceGbpPence;     // for buyers in Great Britain

    static CloudCatalogOffer decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCatalogOffer& other) const;

    // Read by QML (see CloudModels.h).
    QVariant tierForQml() const { return cloudVariant(tier); }
    QVariant fromForQml() const { return cloudVariant(from); }
    QVariant toForQml() const { return cloudVariant(to); }
    QVariant priceGbpPenceForQml() const { return cloudVariant(priceGbpPence); }
};

// What one plan covers; the plan's name is its key in `CloudCatalog::tiers`.
struct CloudCatalogTier {
    Q_GADGET
    Q_PROPERTY(QStringList packs MEMBER packs)

public:
    QStringList packs;

    static CloudCatalogTier decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCatalogTier& other) const;
};

// The founding offer.
struct CloudCatalogFounderBonus {
    Q_GADGET
    Q_PROPERTY(QVariant until READ untilForQml)

public:
    std::optional<QString> until;            // the server's text, read only by endDate()

    static CloudCatalogFounderBonus decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCatalogFounderBonus& other) const;

    // `until` read as a whole-second internet date-time with a zone ("2026-01-31T23:59:59Z"), and
    // only while it lies strictly after the clock's now; else none. A text that is not such a date
    // never fails anything.
    std::optional<QDateTime> endDate(const Clock& clock = Clock::system()) const;

    // Read by QML (see CloudModels.h).
    QVariant untilForQml() const { return cloudVariant(until); }
};

// The price and plan catalog ("catalog").
struct CloudCatalog {
    Q_GADGET
    Q_PROPERTY(QVariantList coinPacks READ coinPacksForQml)
    Q_PROPERTY(CloudCatalogFeatures features MEMBER features)
    Q_PROPERTY(qint64 freeLooksPerAccount MEMBER freeLooksPerAccount)
    Q_PROPERTY(QVariant offers READ offersForQml)
    Q_PROPERTY(QVariant tiers READ tiersForQml)
    Q_PROPERTY(QVariant founderBonus READ founderBonusForQml)
    Q_PROPERTY(QVariant consentCountries READ consentCountriesForQml)
    Q_PROPERTY(QVariant looksPerDay READ looksPerDayForQml)
    Q_PROPERTY(QVariant moveSpecies READ moveSpeciesForQml)

public:
    using CoinPack = CloudCatalogCoinPack;
    using Features = CloudCatalogFeatures;
    using Offer = CloudCatalogOffer;
    using Tier = CloudCatalogTier;
    using FounderBonus = CloudCatalogFounderBonus;

    std::vector<CloudCatalogCoinPack> coinPacks; // may be empty
    CloudCatalogFeatures features;
    qint64 freeLooksPerAccount = 0;
    std::optional<std::vector<CloudCatalogOffer>> offers;
    std::optional<std::map<QString, CloudCatalogTier>> tiers; // by plan name ("lite", "standard", "max")
    std::optional<CloudCatalogFounderBonus> founderBonus;
    std::optional<QStringList> consentCountries; // region codes such as "GB"
    std::optional<qint64> looksPerDay;
    std::optional<QStringList> moveSpecies;  // species whose pets can learn moves

    static CloudCatalog decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCatalog& other) const;

    // The first offer of kind exactly "tier" selling `plan`; none without offers or a match.
    std::optional<CloudCatalogOffer> tierOffer(const QString& plan) const;
    // The first offer of kind exactly "tier_upgrade" from `fromPlan` to `toPlan`.
    std::optional<CloudCatalogOffer> upgradeOffer(const QString& fromPlan, const QString& toPlan) const;
    // The upgrade on sale for a pet on `plan`: the first offer of kind "tier_upgrade" from it that
    // names where it goes; none when nothing is sold from that plan.
    std::optional<CloudCatalogOffer> upgradeFrom(const QString& plan) const;
    // The plan an upgrade voucher gives a pet on `plan`: without a plan, the first plan on sale;
    // with one, where the upgrade on sale from it goes. None when that plan is not sold.
    std::optional<QString> voucherPlan(const std::optional<QString>& plan) const;

    // Read by QML (see CloudModels.h).
    QVariantList coinPacksForQml() const { return cloudVariant(coinPacks); }
    QVariant offersForQml() const { return cloudVariant(offers); }
    QVariant tiersForQml() const { return cloudVariant(tiers); }
    QVariant founderBonusForQml() const { return cloudVariant(founderBonus); }
    QVariant consentCountriesForQml() const { return cloudVariant(consentCountries); }
    QVariant looksPerDayForQml() const { return cloudVariant(looksPerDay); }
    QVariant moveSpeciesForQml() const { return cloudVariant(moveSpecies); }
};
