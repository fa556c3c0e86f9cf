#pragma once

// Friend requests.

#include "CloudRecord.h"

#include <QMetaType>

// One friend request, in either direction; its identity is `userId`.
struct CloudRequest {
    Q_GADGET
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QString id READ id)

public:
    QString userId;                          // the asker (incoming) or the asked (outgoing)
    QString name;
    std::optional<QString> avatar;
    QDateTime createdAt;

    static CloudRequest decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudRequest& other) const;

    QString id() const { return userId; }

    // Read by QML (see CloudModels.h).
    QVariant avatarForQml() const { return cloudVariant(avatar); }
};

size_t qHash(const CloudRequest& value, size_t seed = 0);
