#pragma once

// Postcards of visits.

#include "CloudRecord.h"

#include <QMetaType>

// A picture of two pets together, kept when a visit ends ("my_postcards"); its identity is `id`.
struct CloudPostcard {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QDateTime at MEMBER at)
    Q_PROPERTY(bool hosted MEMBER hosted)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString guest MEMBER guest)
    Q_PROPERTY(QVariant petName READ petNameForQml)

public:
    qint64 id = 0;
    QString path;                            // inside the bucket "pet-media"
    QDateTime at;
    bool hosted = false;                     // the visit took place on the user's own ledge
    QString host;
    QString guest;
    std::optional<QString> petName;

    static CloudPostcard decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudPostcard& other) const;

    // Read by QML (see CloudModels.h).
    QVariant petNameForQml() const { return cloudVariant(petName); }
};
