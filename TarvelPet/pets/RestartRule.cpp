#include "RestartRule.h"

#include "cloud/CloudAccount.h"

std::optional<QString> learnRefusal(const TarvelKit::ObjectPackage& pet, const CloudAccount& account, bool demoMode)
{
    // A demo pet learns in demo mode, for free: no plan is asked of it there, only whose it is.
    if (demoMode && pet.manifest.hasTag(QStringLiteral("demo")))
        return account.ownerRefusal(pet);
    return account.planRefusal(pet);
}

std::optional<QString> restartRefusal(const TarvelKit::ObjectPackage& pet, const PetForge::Job& job,
                                      const PetForge& forge, const TarvelKit::GenerationProfile& profile,
                                      const CloudAccount* account, const TeachFacts& facts, bool demoMode)
{
    if (std::optional<QString> guard = forge.demoMismatch(pet.manifest))
        return guard;
    if (std::optional<QString> older = forge.olderStyleProblem(pet.manifest, profile))
        return older;
    if (!account)
        return std::nullopt;
    if (facts.signIn)
        return facts.signIn;
    // Not known yet is not refused: the forge holds the job until the person's pets have come.
    if (!account->person().isEmpty() && !account->ownership(pet).has_value())
        return std::nullopt;
    if (std::optional<QString> refusal = learnRefusal(pet, *account, demoMode))
        return refusal;
    const TeachOffer offer = teachOffer(job.packs, facts, profile, false, pet.manifest.look);
    if (offer.kind != TeachOffer::Kind::included)
        return teachOfferNote(job.packs, facts, profile, false, pet.manifest.look);
    return std::nullopt;
}
