// CloudAccount: which pets a plan may be bought for.

#include "cloud/CloudAccount.h"
#include "cloud/CloudPet.h"

#include "platform/Settings.h"

using namespace TarvelKit;

std::optional<QString> CloudAccount::ownerRefusal(const ObjectPackage& pet) const
{
    // Nobody signed in: every spend asks for a sign-in first, and the person who signs in is
    // asked about here again; the pet may well be theirs.
    if (person().isEmpty())
        return std::nullopt;
    const std::optional<bool> owns = ownership(pet);
    // Not known yet is not another account's: the doors wait for the person's list of pets.
    if (!owns)
        return waitingForPets();
    if (!*owns)
        return tr("This pet belongs to another account, so it can't be taught or given a plan from this one.");
    return std::nullopt;
}

std::optional<QString> CloudAccount::signInRefusal(const ObjectPackage& pet) const
{
    if (!person().isEmpty() || ownsPackage(pet))
        return std::nullopt;
    return blocker().value_or(tr("Sign in to your account."));
}

std::optional<QString> CloudAccount::planRefusal(const ObjectPackage& pet) const
{
    if (std::optional<QString> refusal = ownerRefusal(pet))
        return refusal;
    if (pet.manifest.hasTag(QStringLiteral("demo"))) {
        if (m_settings.boolean(QStringLiteral("demoMode"), false))
            return tr("A demo pet learns for free in demo mode, so it needs no plan.");
        return tr("This is a demo pet. It only learns in demo mode, which you can turn on in Settings. "
                  "To teach a pet for real, make one from your photos.");
    }
    const std::optional<CloudRights> known = rights(pet);
    const std::optional<CloudPet> record = CloudPet::read(pet);
    if ((record && record->adoptedFrom) || (known && known->adopted.value_or(false)))
        return tr("An adopted pet already knows every move.");
    return std::nullopt;
}

QString CloudAccount::waitingForPets()
{
    return tr("Your pets are still being looked up. It can learn once they have come.");
}
