#pragma once

// The reply of adopting a pet.

#include "CloudRecord.h"

#include <QMetaType>

// The answer to adopting a pet ("adopt").
struct CloudAdopted {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QVariant adoptedFromCode READ adoptedFromCodeForQml)

public:
    QString id;                              // the cloud identifier of the user's new pet
    QString code;                            // the new pet's code
    std::optional<QString> adoptedFromCode;

    static CloudAdopted decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudAdopted& other) const;

    // Read by QML (see CloudModels.h).
    QVariant adoptedFromCodeForQml() const { return cloudVariant(adoptedFromCode); }
};
