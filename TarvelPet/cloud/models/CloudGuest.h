#pragma once

// The guestbook.

#include "CloudRecord.h"
#include "CloudPetCard.h"

#include <QMetaType>

// One line of the guestbook ("my_guestbook"); its identity is the pet's `id`.
struct CloudGuest {
    Q_GADGET
    Q_PROPERTY(CloudPetCard pet MEMBER pet)
    Q_PROPERTY(QString owner MEMBER owner)
    Q_PROPERTY(qint64 visits MEMBER visits)
    Q_PROPERTY(QDateTime first MEMBER first)
    Q_PROPERTY(QDateTime last MEMBER last)
    Q_PROPERTY(QString id READ id)

public:
    CloudPetCard pet;
    QString owner;
    qint64 visits = 0;
    QDateTime first;
    QDateTime last;

    static CloudGuest decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudGuest& other) const;

    QString id() const { return pet.id; }
};
