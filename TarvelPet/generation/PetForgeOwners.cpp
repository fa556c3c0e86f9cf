// Whose the forge's jobs are: the person a job records, or the pet owner's for a job that records
// nobody, asked through the account store's owner rule.

#include "PetForge.h"

#include "base/PersonScope.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "world/Shelf.h"

#include <QPointer>

using namespace TarvelKit;

void PetForge::ruleOwners(Ownership ownership)
{
    m_ownership = std::move(ownership);
    ownersChanged();
}

void PetForge::followAccount(CloudAccount& account)
{
    ruleOwners([account = QPointer<CloudAccount>(&account)](const ObjectPackage& package) -> std::optional<bool> {
        if (!account)
            return false;
        return account->ownership(package);
    });
    for (auto changed : {&CloudAccount::stateChanged, &CloudAccount::meChanged, &CloudAccount::rightsChanged})
        connect(&account, changed, this, &PetForge::ownersChanged);
}

void PetForge::ownersChanged()
{
    emit jobsChanged();
    resumeFor(personScope().person());
}

std::optional<bool> PetForge::belongsHere(const Job& job) const
{
    if (!job.person.isEmpty())
        return job.person == personScope().person();
    // Begun while nobody was signed in, or saved before jobs kept their person: the pet owner's,
    // so never another account's, and nobody's while the owner cannot be told.
    if (!m_ownership)
        return true;
    const std::optional<ObjectPackage> package = m_shelf.templateFor(job.id);
    if (!package)
        return true;
    return m_ownership(*package);
}

bool PetForge::isPersons(const ObjectID& pet) const
{
    const std::optional<Job> current = job(pet);
    return !current || belongsHere(*current).value_or(false);
}

std::vector<PetForge::Job> PetForge::personsJobs() const
{
    std::vector<Job> theirs;
    for (const Job& job : m_jobs)
        if (belongsHere(job).value_or(false))
            theirs.push_back(job);
    return theirs;
}

std::optional<QString> PetForge::waitingFor(const ObjectID& pet) const
{
    const auto found = m_waitingFor.find(pet);
    if (found == m_waitingFor.end())
        return std::nullopt;
    return found->second;
}
