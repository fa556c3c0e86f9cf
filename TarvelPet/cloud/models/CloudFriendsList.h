#pragma once

// The friends reply as one value.

#include "CloudRecord.h"
#include "CloudFriend.h"
#include "CloudRequest.h"

#include <QMetaType>

// The reply of "friends_list": three arrays, all required.
struct CloudFriendsList {
    Q_GADGET
    Q_PROPERTY(QVariantList friends READ friendsForQml)
    Q_PROPERTY(QVariantList incoming READ incomingForQml)
    Q_PROPERTY(QVariantList outgoing READ outgoingForQml)

public:
    std::vector<CloudFriend> friends;
    std::vector<CloudRequest> incoming;      // requests others sent to the user
    std::vector<CloudRequest> outgoing;      // requests the user sent

    static CloudFriendsList decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudFriendsList& other) const;

    // Read by QML (see CloudModels.h).
    QVariantList friendsForQml() const { return cloudVariant(friends); }
    QVariantList incomingForQml() const { return cloudVariant(incoming); }
    QVariantList outgoingForQml() const { return cloudVariant(outgoing); }
};
