// The social store's report of what the user's pets on the ledge are doing.

#include "social/CloudSocial.h"

#include "cloud/CloudAccount.h"
#include "cloud/CloudPet.h"
#include "life/Lives.h"
#include "platform/Clock.h"
#include "world/Shelf.h"

using namespace TarvelKit;

namespace {

// An unchanged report is sent again once the last accepted one is older than this.
constexpr qint64 statusRepeatMs = 900'000;

JSONValue statusListJSON(const std::vector<CloudSocial::PetStatus>& pets)
{
    JSONValue::Array list;
    for (const CloudSocial::PetStatus& pet : pets) {
        JSONValue::Object entry;
        for (const auto& [key, value] : pet)
            entry.emplace(key, value);
        list.emplace_back(std::move(entry));
    }
    return list;
}

} // namespace

bool CloudSocial::ownsPet(const CloudPet& record) const
{
    return m_account && m_account->ownsPet(record);
}

std::optional<CloudSocial::PetStatus> CloudSocial::petStatuses(const Instance& instance, const Shelf& shelf) const
{
    const std::optional<ObjectPackage> package = shelf.templateFor(instance.templateID);
    if (!package || !package->manifest.hasTag(QStringLiteral("pet")) || package->manifest.hasTag(QStringLiteral("visitor")))
        return std::nullopt;
    const std::optional<CloudPet> record = CloudPet::read(*package);
    // Only the person's own pets are reported (the account store's rule): not another account's
    // adopted pet, nor one of before owners were kept that the cloud does not list as theirs.
    if (!record || !ownsPet(*record))
        return std::nullopt;
    std::optional<QString> word;
    if (m_environment.statusWord) {
        word = m_environment.statusWord(instance.id());
    } else if (Life* life = Lives::shared().life(instance.id())) {
        word = life->statusWord();
    }
    return PetStatus{{QStringLiteral("pet"), record->id}, {QStringLiteral("doing"), word.value_or(QStringLiteral("resting"))}};
}

QCoro::Task<> CloudSocial::reportStatus()
{
    if (!active())
        co_return;
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    const Shelf& world = shelf();
    std::vector<PetStatus> pets;
    for (const Instance& instance : world.instances()) {
        if (std::optional<PetStatus> entry = petStatuses(instance, world))
            pets.push_back(std::move(*entry));
    }
    const bool stale = !m_lastReportAt.isValid() || m_lastReportAt.msecsTo(clock().now()) > statusRepeatMs;
    if (pets == m_lastReport && !stale)
        co_return;
    JSONValue::Object parameters{{QStringLiteral("p_pets"), statusListJSON(pets)}};
    try {
        co_await postSigned(QStringLiteral("tarvel_status_set"), std::move(parameters));
    } catch (...) {
        co_return; // the next tick decides again from the same last report
    }
    if (!*alive || signedInUser() != user)
        co_return;
    m_lastReport = std::move(pets);
    m_lastReportAt = clock().now();
}
