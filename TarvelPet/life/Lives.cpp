/*
 * Keeps one life per placed instance and retires it when the instance or its package goes. make()
 * stores the template's manifest and root beside the life; followTemplates() later compares them
 * with the shelf, while followInstances() compares ids with the placed ones. Both retire through
 * stop(), and neither builds a replacement: that waits for the next make(). The diary and the
 * lives call each other through guarded pointers, so either may outlast the other.
 */
#include "Lives.h"

#include "base/Composed.h"
#include "base/AppLog.h"
#include "PetDiary.h"
#include "world/ShippedAnimals.h"
#include "platform/Clock.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"

#include <algorithm>
#include <cmath>
#include <set>

using namespace TarvelKit;

namespace {

} // namespace

Lives::Lives(Shelf& shelf, PetDiary& diary, LifeEnvironment services, SpeciesCatalog catalog, QObject* parent)
    : QObject(parent), m_shelf(shelf), m_diary(diary), m_services(std::move(services)), m_catalog(std::move(catalog))
{
    // Queued: a failed save puts the instances back within the same call, and only the outcome
    // counts.
    connect(&m_shelf, &Shelf::instancesChanged, this, &Lives::followInstances, Qt::QueuedConnection);
    connect(&m_shelf, &Shelf::templatesChanged, this, &Lives::followTemplates, Qt::QueuedConnection);

    QPointer<Lives> self(this);
    // No value means that no life is registered for the id, which differs from false, a life that
    // is awake.
    m_diary.setAsleepLookup([self](const QUuid& id) -> std::optional<bool> {
        Life* life = self ? self->life(id) : nullptr;
        if (!life)
            return std::nullopt;
        return life->isAsleep();
    });
}

Lives::~Lives()
{
    m_diary.setAsleepLookup({});
}

Lives& Lives::shared()
{
    return Composed<Lives>::instance();
}

double Lives::startingTemperament(const std::optional<ObjectManifest>& manifest, const SpeciesCatalog& catalog)
{
    double value = 0.45;
    if (manifest) {
        if (manifest->temperament) {
            value = *manifest->temperament;
        } else {
            // Tags are tried in the manifest's order and the first one that names a known species
            // decides; with none, 0.45 stands.
            for (const QString& tag : manifest->tags) {
                if (auto species = catalog.species(tag)) {
                    value = species->temperament;
                    break;
                }
            }
        }
    }
    // Tested before the clamp, which would hand a NaN through because its comparisons are all
    // false. A manifest value of 1.4 becomes 1.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

Life* Lives::life(const QUuid& id) const
{
    auto found = m_lives.find(id);
    return found == m_lives.end() ? nullptr : found->second.life.data();
}

Life* Lives::make(const Instance& instance, const Look& look)
{
    if (Life* existing = life(instance.id()))
        return existing;

    // Without an installed template the life is still made, with temperament 0.45 and as neither
    // animal nor avatar.
    const auto templ = m_shelf.templateFor(instance.templateID);
    std::optional<ObjectManifest> manifest;
    if (templ)
        manifest = templ->manifest;

    Life::Setup setup;
    setup.look = look;
    setup.temperament = startingTemperament(manifest, m_catalog);
    setup.x = instance.placement.x;
    setup.flipped = instance.placement.flipped;
    setup.animal = manifest && manifest->hasTag(QStringLiteral("pet"));
    setup.instantReactions = manifest && manifest->hasTag(QStringLiteral("avatar"));
    setup.strolls = true;

    auto* made = new Life(setup, m_services, this);
    if (setup.animal) {
        QPointer<PetDiary> diary(&m_diary);
        // Strokes are counted under the template's id, so two placed instances of one package add
        // to the same count.
        const QString petID = instance.templateID.rawValue;
        made->onStroke = [diary, petID] {
            if (diary)
                diary->countStroke(petID);
        };
        // Reached for each animal life made, so start() has to bear repeated calls.
        m_diary.start();
    }
    // Assigning also replaces an entry whose life was deleted elsewhere, for which life() returned
    // null above.
    m_lives[instance.id()] = Entry{made, instance.templateID, manifest, templ ? templ->root() : QString()};
    return made;
}

void Lives::refreshVisibility()
{
    for (auto& [id, entry] : m_lives) {
        if (entry.life)
            entry.life->refreshLive();
    }
}

void Lives::stop(const QUuid& id)
{
    auto found = m_lives.find(id);
    if (found == m_lives.end())
        return;
    // The pointer is copied out because erasing destroys the entry. Erasing comes before the calls
    // below, so a lookup made during them no longer finds this life.
    QPointer<Life> life = found->second.life;
    m_lives.erase(found);
    if (life) {
        life->running = false;
        // Not running: a live life is brought to the moment shown and held still; one that was not
        // live is left as it is.
        life->powerChanged();
        // Deferred so that a stop asked for from inside one of the life's own callbacks does not
        // delete it while it is still running code.
        life->deleteLater();
    }
    emit removed(id);
}

void Lives::remove(const QUuid& id) { stop(id); }

// Goes by what the shelf lists now; a life whose instance has already left it is dropped by
// followInstances() instead.
void Lives::removeAll(const ObjectID& templateID)
{
    for (const Instance& instance : m_shelf.instancesOf(templateID))
        stop(instance.id());
}

void Lives::followInstances()
{
    std::set<QUuid> placed;
    for (const Instance& instance : m_shelf.instances())
        placed.insert(instance.id());
    // Collected first, because stop() erases from the map this loop walks and would invalidate its
    // iterator.
    std::vector<QUuid> gone;
    for (const auto& [id, entry] : m_lives) {
        if (!placed.count(id))
            gone.push_back(id);
    }
    for (const QUuid& id : gone)
        stop(id);
}

void Lives::followTemplates()
{
    std::vector<QUuid> changed;
    for (const auto& [id, entry] : m_lives) {
        const auto templ = m_shelf.templateFor(entry.templateID);
        std::optional<ObjectManifest> now;
        if (templ)
            now = templ->manifest;
        // The root is compared as well, so an equal manifest in another folder counts as a change.
        // A removed template differs by its missing manifest.
        if (now != entry.manifest || (templ ? templ->root() : QString()) != entry.root)
            changed.push_back(id);
    }
    if (!changed.empty())
        qCDebug(appLog) << "Restarting" << changed.size() << "lives whose package changed";
    for (const QUuid& id : changed)
        stop(id);
}

#include "moc_Lives.cpp"
