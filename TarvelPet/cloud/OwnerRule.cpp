#include "cloud/OwnerRule.h"

#include "cloud/CloudPet.h"
#include "world/PetMaker.h"

bool OwnerRule::ownsPet(const CloudPet& record) const
{
    // Nobody signed in: no pet with a cloud identity is theirs to change or spend on.
    if (person.isEmpty())
        return false;
    if (record.owner)
        return *record.owner == person;
    // Registered before owners were kept: the computer's pet, this account's only when the cloud
    // lists it among the account's pets. Until that list has come, it is nobody's.
    return listed.contains(record.id);
}

bool OwnerRule::ownsPackage(const TarvelKit::ObjectPackage& package) const
{
    // A friend's pet only visits: whatever it carries, nobody here changes, teaches or pays for it.
    if (isVisitor(package))
        return false;
    if (!accounts)
        return true;
    if (const std::optional<CloudPet> record = CloudPet::read(package))
        return ownsPet(*record);
    if (CloudPet::hasRecordFile(package))
        return false;
    // Never registered: made here while someone was signed in, it is its maker's from the moment
    // it was made (nobody's while nobody is signed in, and nobody's when whose cannot be read);
    // made while nobody was, it is the computer's.
    if (PetMaker::hasFile(package)) {
        const std::optional<PetMaker> maker = PetMaker::read(package);
        return maker && !person.isEmpty() && maker->person == person;
    }
    return true;
}

std::optional<bool> OwnerRule::ownership(const TarvelKit::ObjectPackage& package) const
{
    const bool owns = ownsPackage(package);
    if (owns || person.isEmpty() || isVisitor(package))
        return owns;
    // Registered before owners were kept: the person's own once their list says so, which may
    // not have come yet.
    if (const std::optional<CloudPet> record = CloudPet::read(package); record && !record->owner && !listRead)
        return std::nullopt;
    return false;
}

bool OwnerRule::isVisitor(const TarvelKit::ObjectPackage& package)
{
    return package.manifest.id.rawValue.startsWith(QLatin1String("visitor/"));
}
