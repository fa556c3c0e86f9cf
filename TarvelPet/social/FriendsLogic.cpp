/*
 * Turns friends, requests, litters, visits and postcards into wording and choices that a view can
 * show. The functions share no state and work from their arguments, so no order of calls is
 * needed; the wording also depends on the translations installed in the application. Sentences
 * pass through friendsText, which looks them up in one translation context. Questions about whose
 * litter it is run from littersWith through litterFriend, which prefers no answer to a guess
 * between friends of the same name.
 */
#include "FriendsLogic.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// The context "FriendsPage" is part of the translation key: another spelling would miss the
// translations and show the source text. With the default n of -1 no plural form is chosen and %n
// is not filled in.
QString friendsText(const char* text, int n = -1)
{
    return QCoreApplication::translate("FriendsPage", text, nullptr, n);
}

} // namespace

QString FriendsLogic::displayName(const QString& name)
{
    return name.isEmpty() ? friendsText("Somebody") : name;
}

// Only spaces and tabs count as blank, so an empty code or one made of just these gives false.
bool FriendsLogic::codeTyped(const QString& code)
{
    return std::any_of(code.begin(), code.end(), [](QChar c) { return c != u' ' && c != u'\t'; });
}

QString FriendsLogic::waitingLine(const std::vector<CloudRequest>& outgoing)
{
    if (outgoing.empty())
        return {};
    QStringList names;
    for (const CloudRequest& request : outgoing)
        names.append(request.name);
    return friendsText("Waiting for %1 to answer.").arg(names.join(QStringLiteral(", ")));
}

QString FriendsLogic::litterRequestText(const CloudLitter& litter)
{
    QStringList parents;
    for (const CloudPetCard& parent : litter.parents)
        parents.append(parent.name);
    // Both values go into one arg call, which fills the places in a single pass. With chained
    // calls a friend name containing "%2" would itself be filled in.
    return friendsText("%1: %2").arg(litter.friendName, parents.join(QStringLiteral(" & ")));
}

// Matches on the exact name and takes the first hit in list order; litterFriend is the lookup that
// tells namesakes apart.
std::optional<QString> FriendsLogic::litterRequestFriend(const CloudLitter& litter,
                                                         const std::vector<CloudFriend>& friends)
{
    for (const CloudFriend& f : friends) {
        if (f.name == litter.friendName)
            return f.userId;
    }
    return std::nullopt;
}

// Falls back to the first friend when no id is given or the id is no longer in the list, so the
// result is none only for an empty list.
std::optional<CloudFriend> FriendsLogic::selectedFriend(const std::vector<CloudFriend>& friends,
                                                        const std::optional<QString>& userId)
{
    if (userId) {
        const auto it = std::find_if(friends.begin(), friends.end(),
                                     [&](const CloudFriend& f) { return f.userId == *userId; });
        if (it != friends.end())
            return *it;
    }
    if (friends.empty())
        return std::nullopt;
    return friends.front();
}

double FriendsLogic::detailWidth(double available)
{
    // Leaves 48 of the available width free and stops at 720: 600 gives 552, 1000 gives 720, and
    // 30 gives 0 because the outer max keeps the width from going negative.
    return std::max(0.0, std::min(available - 48.0, 720.0));
}

// A single friend of that name is taken without looking at pets. Among several, the one holding a
// parent of the litter is chosen: with two friends called Mia, the Mia whose pets include a parent
// wins. No match, or two, gives none.
std::optional<QString> FriendsLogic::litterFriend(const CloudLitter& litter, const std::vector<CloudFriend>& friends)
{
    if (litter.friendName.isEmpty())
        return std::nullopt;
    // Points into the caller's list, so the entries are good only while this call runs.
    std::vector<const CloudFriend*> namesakes;
    for (const CloudFriend& f : friends) {
        if (f.name == litter.friendName)
            namesakes.push_back(&f);
    }
    if (namesakes.size() == 1)
        return namesakes.front()->userId;
    std::optional<QString> owner;
    for (const CloudFriend* f : namesakes) {
        const bool holdsParent = std::any_of(f->pets.begin(), f->pets.end(), [&](const CloudPetCard& pet) {
            return std::any_of(litter.parents.begin(), litter.parents.end(),
                               [&](const CloudPetCard& parent) { return parent.id == pet.id; });
        });
        if (!holdsParent)
            continue;
        if (owner)
            return std::nullopt; // two namesakes share a parent: nobody can be told apart
        owner = f->userId;
    }
    return owner;
}

// Pass the whole friends list, not just this friend, or namesakes go unnoticed and a litter may be
// credited to the wrong one.
std::vector<CloudLitter> FriendsLogic::littersWith(const std::vector<CloudLitter>& litters,
                                                   const CloudFriend& friend_, const std::vector<CloudFriend>& friends)
{
    std::vector<CloudLitter> result;
    for (const CloudLitter& litter : litters) {
        if (litter.status == QLatin1String("cancelled"))
            continue;
        // An owner of none never equals a user id, so a litter that can't be attributed is listed
        // under nobody.
        if (litterFriend(litter, friends) == friend_.userId)
            result.push_back(litter);
    }
    return result;
}

std::vector<std::pair<TarvelKit::ObjectPackage, CloudPet>>
FriendsLogic::accountPets(const std::vector<TarvelKit::ObjectPackage>& packages,
                          const std::function<bool(const CloudPet&)>& owns)
{
    std::vector<std::pair<TarvelKit::ObjectPackage, CloudPet>> result;
    for (const TarvelKit::ObjectPackage& package : packages) {
        // The tags are checked before the cloud record is read, and owns is asked only about pets
        // whose record could be read.
        if (!package.manifest.hasTag(QStringLiteral("pet")) || package.manifest.hasTag(QStringLiteral("demo")))
            continue;
        if (std::optional<CloudPet> pet = CloudPet::read(package); pet && owns(*pet))
            result.emplace_back(package, *pet);
    }
    return result;
}

QString FriendsLogic::heartsLabel(qint64 level)
{
    return friendsText("Friendship level %1").arg(level);
}

// No next value means there is no further heart to reach. Otherwise next is a total of days, not a
// remainder: 12 days with next at 30 leaves 18. translate fills %n and picks the plural form
// before arg fills %1.
QString FriendsLogic::bondText(const CloudFriendBond& bond)
{
    if (!bond.next)
        return friendsText("%n days together · best friends", int(bond.days));
    return friendsText("%n days together · %1 to the next heart", int(bond.days)).arg(*bond.next - bond.days);
}

// Picks the same first pet whose name things puts into its pat and treat sentences; a friend
// without pets gives none.
std::optional<CloudPetCard> FriendsLogic::gesturePet(const CloudFriend& friend_)
{
    if (friend_.pets.empty())
        return std::nullopt;
    return friend_.pets.front();
}

std::vector<FriendsLogic::Thing> FriendsLogic::things(const CloudFriend& friend_)
{
    // A friend without pets is named in place of the pet, so the sentences still have a subject.
    const QString petName = friend_.pets.empty() ? friend_.name : friend_.pets.front().name;
    std::vector<Thing> result{
        {QStringLiteral("pat"), QStringLiteral("hand-heart"), friendsText("Pat"),
         friendsText("You patted %1.").arg(petName)},
        {QStringLiteral("treat"), QStringLiteral("cookie"), friendsText("Treat"),
         friendsText("You left %1 a treat.").arg(petName)},
        {QStringLiteral("pawprint"), QStringLiteral("paw-print"), friendsText("Paw Print"),
         friendsText("You left a paw print on %1's Tarvel.").arg(friend_.name)},
    };
    // The kind doubles as the key in doneToday, so its spelling must match the entries there.
    // Without a doneToday list nothing counts as done.
    for (Thing& thing : result)
        thing.isDone = friend_.doneToday && friend_.doneToday->contains(thing.kind);
    return result;
}

QString FriendsLogic::visitedSentence(const QString& petName, const QString& friendName)
{
    return friendsText("%1 is on its way to %2.").arg(petName, friendName);
}

QString FriendsLogic::sinceText(const QDateTime& since, const QLocale& locale)
{
    // The locale supplies the month's name, but the pattern fixes the order as month, then year.
    return friendsText("Friends since %1").arg(locale.toString(since.date(), QStringLiteral("MMM yyyy")));
}

QString FriendsLogic::postcardCaption(const CloudPostcard& postcard)
{
    const QString pet = postcard.petName.value_or(QString());
    // For a visit the user hosted, a missing or empty pet name is replaced by the guest field.
    if (postcard.hosted)
        return friendsText("%1 visited you").arg(pet.isEmpty() ? postcard.guest : pet);
    return friendsText("%1 visited %2").arg(pet, postcard.host);
}

// Compares with the first guest, not with the one before: pets A, B, B give false, true, true. An
// index past the end gives false, and the check comes first because front() on an empty list is
// undefined.
bool FriendsLogic::guestSeparated(const std::vector<CloudGuest>& guests, std::size_t index)
{
    if (index >= guests.size() || guests.empty())
        return false;
    return guests[index].pet.id != guests.front().pet.id;
}

QString FriendsLogic::guestLine(const CloudGuest& guest, const QLocale& locale)
{
    return friendsText("%1's · first came %2").arg(guest.owner, locale.toString(guest.first.date(), QLocale::ShortFormat));
}
