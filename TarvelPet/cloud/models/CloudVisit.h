#pragma once

// Friends' pets visiting the user.

#include "CloudRecord.h"
#include "CloudPetCard.h"

#include <QMetaType>

// The sender of a visit.
struct CloudVisitFrom {
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString userId;
    QString name;

    static CloudVisitFrom decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudVisitFrom& other) const;
};

// A friend's pet visiting the user's ledge ("visits_to_me"); its identity is `id`.
struct CloudVisit {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(CloudVisitFrom from MEMBER from)
    Q_PROPERTY(QDateTime until MEMBER until)
    Q_PROPERTY(CloudPetCard pet MEMBER pet)

public:
    using From = CloudVisitFrom;

    qint64 id = 0;
    CloudVisitFrom from;
    QDateTime until;                         // the visitor leaves once this has passed
    CloudPetCard pet;

    static CloudVisit decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudVisit& other) const;
};
