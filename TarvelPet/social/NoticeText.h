#pragma once

// What one notice of the Messages page says: its icon, its sentence, the friend request it can
// still answer and the picture of the person it is about. Pure values over a notice and the
// social lists, so the page's rows only lay them out.
//
// Sentences are translated with the English text as the key; payload texts (names, titles, an
// unknown kind's "text") are inserted as sent and filled in one pass, so a name such as "%1" or
// "<b>x</b>" stays literal. Absent or mistyped payload values take the fallbacks: the actor is
// "by", else "name", else "Somebody"; an absent number is 0.

#include "cloud/models/CloudFriend.h"
#include "cloud/models/CloudNotice.h"
#include "cloud/models/CloudRequest.h"

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

class NoticeText {
    Q_DECLARE_TR_FUNCTIONS(NoticeText)

public:
    // Kinds whose row shows the person's picture when the payload names a "user".
    static bool isPersonKind(const QString& kind);

    // An icon name of the icon set.
    static QString symbol(const CloudNotice& notice);
    // The localized sentence.
    static QString text(const CloudNotice& notice);

    // For a "friend.request" naming a "user": the first incoming request of that user.
    static std::optional<CloudRequest> pendingRequest(const CloudNotice& notice,
                                                      const std::vector<CloudRequest>& incoming);
    // For a person kind naming a "user": the picture of the first friend with that id, else (no
    // such friend, or one without a picture) of the first request of that user among incoming
    // then outgoing; none when that match has none either.
    static std::optional<QString> actorAvatar(const CloudNotice& notice, const std::vector<CloudFriend>& friends,
                                              const std::vector<CloudRequest>& incoming,
                                              const std::vector<CloudRequest>& outgoing);
};
