/*
 * Holds one year's figures as a plain value that decode fills from JSON and QML reads as
 * properties. The counters are bound straight to their members, whereas the optional best friend
 * goes through a getter, which hands QML a QVariant and leaves that property read-only.
 */
#pragma once

// The account's numbers of the year.

#include "CloudRecord.h"

#include <QMetaType>

// The account's social numbers for the report card ("my_year").
struct CloudYear {
    Q_GADGET
    Q_PROPERTY(qint64 visitsMade MEMBER visitsMade)
    Q_PROPERTY(qint64 visitsHosted MEMBER visitsHosted)
    Q_PROPERTY(qint64 friendsVisited MEMBER friendsVisited)
    Q_PROPERTY(qint64 pats MEMBER pats)
    Q_PROPERTY(qint64 treats MEMBER treats)
    Q_PROPERTY(qint64 pawprints MEMBER pawprints)
    Q_PROPERTY(qint64 friends MEMBER friends)
    Q_PROPERTY(QVariant bestFriend READ bestFriendForQml)
    Q_PROPERTY(qint64 kittens MEMBER kittens)
    Q_PROPERTY(qint64 postcards MEMBER postcards)

public:
    // The zeros give a default-constructed record defined counts before anything is decoded.
    qint64 visitsMade = 0;
    qint64 visitsHosted = 0;
    qint64 friendsVisited = 0;
    qint64 pats = 0;
    qint64 treats = 0;
    qint64 pawprints = 0;
    qint64 friends = 0;
    std::optional<QString> bestFriend;
    qint64 kittens = 0;
    qint64 postcards = 0;

    static CloudYear decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudYear& other) const;

    // Read by QML (see CloudModels.h).
    QVariant bestFriendForQml() const { return cloudVariant(bestFriend); }
};
