#pragma once

// The author's dashboard.

#include "CloudRecord.h"

#include <QMetaType>

// Sums over all the user's works.
struct CloudDashboardTotals {
    Q_GADGET
    Q_PROPERTY(qint64 works MEMBER works)
    Q_PROPERTY(qint64 installs MEMBER installs)
    Q_PROPERTY(qint64 likes MEMBER likes)
    Q_PROPERTY(qint64 favorites MEMBER favorites)
    Q_PROPERTY(qint64 adaptations MEMBER adaptations)
    Q_PROPERTY(qint64 comments MEMBER comments)

public:
    qint64 works = 0;
    qint64 installs = 0;
    qint64 likes = 0;
    qint64 favorites = 0;
    qint64 adaptations = 0;
    qint64 comments = 0;

    static CloudDashboardTotals decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudDashboardTotals& other) const;
};

// The figures of one day; its identity is `day`.
struct CloudDashboardDay {
    Q_GADGET
    Q_PROPERTY(QString day MEMBER day)
    Q_PROPERTY(qint64 installs MEMBER installs)
    Q_PROPERTY(qint64 likes MEMBER likes)
    Q_PROPERTY(qint64 favorites MEMBER favorites)
    Q_PROPERTY(qint64 adaptations MEMBER adaptations)
    Q_PROPERTY(qint64 comments MEMBER comments)

public:
    QString day;                             // as the server writes it
    qint64 installs = 0;
    qint64 likes = 0;
    qint64 favorites = 0;
    qint64 adaptations = 0;
    qint64 comments = 0;

    static CloudDashboardDay decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudDashboardDay& other) const;
};

// The figures of the works the user shared ("author_dashboard").
struct CloudDashboard {
    Q_GADGET
    Q_PROPERTY(CloudDashboardTotals totals MEMBER totals)
    Q_PROPERTY(QVariantList daily READ dailyForQml)
    Q_PROPERTY(qint64 coinsEarned MEMBER coinsEarned)

public:
    using Totals = CloudDashboardTotals;
    using Day = CloudDashboardDay;

    CloudDashboardTotals totals;
    std::vector<CloudDashboardDay> daily;    // may be empty
    qint64 coinsEarned = 0;

    static CloudDashboard decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudDashboard& other) const;

    // Read by QML (see CloudModels.h).
    QVariantList dailyForQml() const { return cloudVariant(daily); }
};
