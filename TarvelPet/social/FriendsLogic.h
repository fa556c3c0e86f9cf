#pragma once

// The derived values of the Friends page: which friend is selected, the detail's width, which
// litters belong to which friend, the user's pets that can be sent on a visit, and the texts of
// the friendship widgets and the keepsakes sheet. Pure functions over the social store's values,
// tested as tables; the QML reads them through `FriendsPageModel`.

#include "cloud/models/CloudFriend.h"
#include "cloud/models/CloudGuest.h"
#include "cloud/models/CloudLitter.h"
#include "cloud/models/CloudPostcard.h"
#include "cloud/models/CloudRequest.h"
#include "cloud/CloudPet.h"

#include <ObjectPackage.h>

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct FriendsLogic {
    // A person's name as the rows show it: "Somebody" for an empty one.
    static QString displayName(const QString& name);

    // The friend code field can send: something is left once spaces and tabs are trimmed.
    static bool codeTyped(const QString& code);

    // The line under the friends naming everybody who has not answered the user yet, in order;
    // empty without outgoing requests.
    static QString waitingLine(const std::vector<CloudRequest>& outgoing);

    // A litter request waiting for the user: "<friend>: <parent> & <parent>".
    static QString litterRequestText(const CloudLitter& litter);
    // Whom a litter request shows: the first friend whose name is the litter's friend, else none.
    static std::optional<QString> litterRequestFriend(const CloudLitter& litter, const std::vector<CloudFriend>& friends);

    // The selected friend after a reload: the reloaded record of the same user, else the first
    // friend, else none.
    static std::optional<CloudFriend> selectedFriend(const std::vector<CloudFriend>& friends,
                                                     const std::optional<QString>& userId);

    // The detail's content width for the width available to it: 48 less, at most 720, never
    // below 0.
    static double detailWidth(double available);

    // The friend a litter is with: the friend whose name the backend gave. An empty name matches
    // nobody; among friends of the same name the one whose pets hold a parent of the litter is
    // taken, and nobody when none or several do.
    static std::optional<QString> litterFriend(const CloudLitter& litter, const std::vector<CloudFriend>& friends);
    // The friend's litters in their order, cancelled ones left out.
    static std::vector<CloudLitter> littersWith(const std::vector<CloudLitter>& litters, const CloudFriend& friend_,
                                                const std::vector<CloudFriend>& friends);

    // The signed-in user's own pets with a cloud record, in the order of the packages: tagged
    // "pet", not "demo", with a readable "source/cloud.json" that `owns` gives the person signed
    // in (the account store's rule, CloudAccount::ownsPet). Others are left out silently.
    static std::vector<std::pair<TarvelKit::ObjectPackage, CloudPet>>
    accountPets(const std::vector<TarvelKit::ObjectPackage>& packages, const std::function<bool(const CloudPet&)>& owns);

    // Friendship hearts: four, the first `level` of them filled.
    static constexpr int hearts = 4;
    static bool heartFilled(qint64 level, int index) { return index < level; }
    static QString heartsLabel(qint64 level);
    // The line beside the hearts: days together and the way to the next heart.
    static QString bondText(const CloudFriendBond& bond);

    // One of the three once-a-day gestures for a friend.
    struct Thing {
        QString kind;   // the wire name
        QString symbol; // the icon
        QString title;
        QString done;   // the sentence once the backend accepted it
        bool isDone = false;
    };
    static std::vector<Thing> things(const CloudFriend& friend_);
    // The pet a gesture is about: the friend's first pet, none without pets.
    static std::optional<CloudPetCard> gesturePet(const CloudFriend& friend_);

    // The sentence after a pet was sent on its way.
    static QString visitedSentence(const QString& petName, const QString& friendName);
    // "Friends since" with the abbreviated month and the year.
    static QString sinceText(const QDateTime& since, const QLocale& locale);

    // Keepsakes: a postcard's caption, and whether a guestbook line starts with a separator.
    static QString postcardCaption(const CloudPostcard& postcard);
    static bool guestSeparated(const std::vector<CloudGuest>& guests, std::size_t index);
    static QString guestLine(const CloudGuest& guest, const QLocale& locale);
};
