#pragma once

// The litter rules and odds.

#include "CloudRecord.h"

#include <QMetaType>

// The rules of litters and the odds of their sizes ("litter_rules").
struct CloudLitterRules {
    Q_GADGET
    Q_PROPERTY(QVariantMap odds READ oddsForQml)
    Q_PROPERTY(qint64 minBondLevel MEMBER minBondLevel)
    Q_PROPERTY(qint64 maxLittersPerPet MEMBER maxLittersPerPet)
    Q_PROPERTY(qint64 cooldownDays MEMBER cooldownDays)
    Q_PROPERTY(QVariant problem READ problemForQml)
    // The expected litter size.
    Q_PROPERTY(double averageSize READ averageSize)

public:
    std::map<QString, double> odds;          // litter size (a decimal integer as text, verbatim) to its weight
    qint64 minBondLevel = 0;
    qint64 maxLittersPerPet = 0;
    qint64 cooldownDays = 0;
    std::optional<QString> problem;          // why the two pets asked about cannot have a litter now

    static CloudLitterRules decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudLitterRules& other) const;

    // One size of litter and its weight.
    struct Odds {
    qint64 size = 0;
    double weight = 0;
    bool operator==(const Odds&) const = default;
    };

    // The odds whose keys read as decimal integers (optional sign, ASCII digits, leading zeros
    // allowed, within 64 bits), by size ascending; other keys are skipped. "2" and "02" give two
    // pairs.
    std::vector<Odds> sortedOdds() const;
    // The weighted mean size over sortedOdds(); 0 when the weights do not sum above 0.
    double averageSize() const;

    // Read by QML (see CloudModels.h).
    QVariantMap oddsForQml() const { return cloudVariant(odds); }
    QVariant problemForQml() const { return cloudVariant(problem); }
};
