#pragma once

// Quotes of the generation service.

#include "CloudRecord.h"

#include <QMetaType>

// One pose or move of a quote.
struct CloudQuotePart {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)

public:
    QString name;

    static CloudQuotePart decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudQuotePart& other) const;
};

// The poses and moves a training would make; both empty means nothing to train.
struct CloudQuotePlan {
    Q_GADGET
    Q_PROPERTY(QVariantList poses READ posesForQml)
    Q_PROPERTY(QVariantList moves READ movesForQml)

public:
    std::vector<CloudQuotePart> poses;
    std::vector<CloudQuotePart> moves;

    static CloudQuotePlan decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudQuotePlan& other) const;

    // Read by QML (see CloudModels.h).
    QVariantList posesForQml() const { return cloudVariant(poses); }
    QVariantList movesForQml() const { return cloudVariant(moves); }
};

// What a new training would still have to make ("generate/quote").
struct CloudQuote {
    Q_GADGET
    Q_PROPERTY(CloudQuotePlan plan MEMBER plan)
    Q_PROPERTY(QVariant redo READ redoForQml)

public:
    using Plan = CloudQuotePlan;
    using Part = CloudQuotePart;

    CloudQuotePlan plan;
    std::optional<bool> redo;                // the service's flag; nothing acts on it

    static CloudQuote decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudQuote& other) const;

    // Read by QML (see CloudModels.h).
    QVariant redoForQml() const { return cloudVariant(redo); }
};
