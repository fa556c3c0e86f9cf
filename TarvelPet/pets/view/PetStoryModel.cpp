/*
 * Turns a pet's recorded history into rows for a timeline, with its source photos beside them when
 * the pet is the person's own. Setting the pet id or the environment runs refresh(), which looks
 * up the package, loads the generation profile if none is held, asks PetStory for the moments and
 * makes one map per moment. The first refresh with a package lookup also subscribes to world and
 * history news, which then leads back into refresh(). The environment's functions may be unset,
 * and refresh() tests them before calling. play() relies on the profile that refresh() loaded.
 */
#include "pets/view/PetStoryModel.h"

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "generation/DemoGenerator.h"
#include "generation/GenerationResources.h"
#include "world/PetFiles.h"
#include "world/PetHistoryNews.h"
#include "ui/Formats.h"
#include "world/Shelf.h"

#include "TrainingPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

std::function<PetStoryEnvironment()>& startingStoryEnvironment()
{
    static std::function<PetStoryEnvironment()> make;
    return make;
}

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. A value outside the named kinds falls through to an empty string.
QString storyKindText(PetStoryMoment::Kind kind)
{
    switch (kind) {
    case PetStoryMoment::Kind::photos: return QStringLiteral("photos");
    case PetStoryMoment::Kind::joined: return QStringLiteral("joined");
    case PetStoryMoment::Kind::learned: return QStringLiteral("learned");
    case PetStoryMoment::Kind::renamed: return QStringLiteral("renamed");
    case PetStoryMoment::Kind::redrawn: return QStringLiteral("redrawn");
    case PetStoryMoment::Kind::reissued: return QStringLiteral("reissued");
    case PetStoryMoment::Kind::born: return QStringLiteral("born");
    case PetStoryMoment::Kind::cameHome: return QStringLiteral("cameHome");
    }
    return {};
}

} // namespace

PetStoryEnvironment PetStoryEnvironment::app()
{
    return Composed<PetStoryEnvironment>::instance();
}

void PetStoryEnvironment::setStarting(std::function<PetStoryEnvironment()> make)
{
    // Affects models constructed afterwards. An empty function sends them back to app().
    startingStoryEnvironment() = std::move(make);
}

PetStoryModel::PetStoryModel(QObject* parent)
    : QObject(parent)
    , m_environment(startingStoryEnvironment() ? startingStoryEnvironment()() : PetStoryEnvironment::app())
{
}

void PetStoryModel::setEnvironment(PetStoryEnvironment environment)
{
    m_environment = std::move(environment);
    // The profile came from the former environment. Without this reset, refresh() would keep it,
    // because it loads one only when none is held.
    m_profile.reset();
    refresh();
}

void PetStoryModel::setPetId(const QString& id)
{
    if (id == m_petId)
        return;
    m_petId = id;
    emit petIdChanged();
    refresh();
}

void PetStoryModel::refresh()
{
    // Both lists are emptied before any early return, so a pet that is not found leaves no rows or
    // photos of the former one.
    m_list.clear();
    m_photos.clear();
    const std::optional<TarvelKit::ObjectPackage> package =
        m_petId.isEmpty() || !m_environment.package ? std::nullopt : m_environment.package(m_petId);
    // refresh() runs many times, and the flag keeps the connections to one set. A second set would
    // run it twice for one signal. They stay in place when the pet or the environment changes,
    // since the slot reads the members as they are at that moment.
    if (!m_watching && m_environment.package) {
        // The pet's package changes when it is renamed, redrawn or taught; the story follows.
        m_watching = true;
        connect(&Shelf::shared(), &Shelf::templatesChanged, this, &PetStoryModel::refresh);
        // Whose the pet is may change (a person signs in or out, their list of pets comes).
        connect(&Shelf::shared(), &Shelf::removalRulesChanged, this, &PetStoryModel::refresh);
        // A moment written later (a new card, a move learned, a new look) shows at once.
        connect(&PetHistoryNews::shared(), &PetHistoryNews::recorded, this, [this](const QString& pet) {
            if (TarvelKit::ObjectID(pet) == TarvelKit::ObjectID(m_petId))
                refresh();
        });
    }
    if (!package) {
        // Sent for an empty result too, so that views drop the rows they were showing.
        emit momentsChanged();
        return;
    }
    // Kept across refreshes once loaded. If none was available, the next refresh asks again.
    if (!m_profile && m_environment.profile)
        m_profile = m_environment.profile();
    const QStringList languages = m_environment.languages ? m_environment.languages() : QStringList();
    const QStringList learned =
        m_profile ? TarvelKit::TrainingPlan::learned(*m_profile, package->manifest.look) : QStringList();
    const std::vector<PetStoryMoment> moments =
        PetStory::moments(petHistory(package->root()), petCard(*package), m_profile, languages);
    // Cleaned so that two spellings of one folder compare equal below: "/pets/a/" and "/pets/a"
    // both become "/pets/a".
    const QString ownRoot = QDir::cleanPath(package->root());

    for (const PetStoryMoment& moment : moments) {
        QVariantMap row{
            {QStringLiteral("id"), moment.id},
            {QStringLiteral("kind"), storyKindText(moment.kind)},
            {QStringLiteral("icon"), PetStory::icon(moment.kind)},
            {QStringLiteral("day"), Formats::date(moment.date, Formats::monthDay, m_environment.locale, m_environment.zone)},
            {QStringLiteral("longDate"), Formats::longDate(moment.date, m_environment.locale, m_environment.zone)},
            {QStringLiteral("title"), moment.title},
            {QStringLiteral("strong"), moment.kind == PetStoryMoment::Kind::joined},
        };
        // A move can be played when the moment names a pack and the pet's look counts as having
        // learned it. The moment alone is not enough, as it tells of the past and the look of the
        // present.
        const bool canPlay = moment.pack && m_profile && learned.contains(moment.pack->id);
        row[QStringLiteral("canPlay")] = canPlay;
        row[QStringLiteral("packId")] = moment.pack ? moment.pack->id : QString();
        QString picture;
        if (moment.picture) {
            // A picture named in the history may no longer be on disk, so the path is kept only
            // when it leads to an existing file. Otherwise the row carries an empty string.
            if (const std::optional<QString> path = package->url(*moment.picture); path && QFileInfo(*path).isFile())
                picture = *path;
        }
        row[QStringLiteral("picture")] = picture;
        QString clipRoot;
        QString clipName;
        // canPlay has already established that both the pack and the profile exist, which makes
        // the dereferences below valid. A row can be playable and still have empty clip fields.
        if (canPlay) {
            // Only the pet's own clip: a sample borrowed from the demo cat is not its story.
            if (const std::optional<MoveSample> sample = moveSample(*moment.pack, package, *m_profile, m_environment.demoCat);
                sample && QDir::cleanPath(sample->package.root()) == ownRoot) {
                clipRoot = sample->package.root();
                clipName = sample->clip;
            }
        }
        row[QStringLiteral("clipRoot")] = clipRoot;
        row[QStringLiteral("clipName")] = clipName;
        m_list.append(row);
    }
    // With no isPersons function the answer counts as no, and the photos stay empty.
    if (m_environment.isPersons && m_environment.isPersons(*package))
        m_photos = sourcePhotos(*package);
    emit momentsChanged();
}

void PetStoryModel::play(const QString& packId)
{
    if (!m_profile)
        return;
    // An id the profile does not know asks for nothing. Before a refresh has loaded the profile,
    // no id does.
    if (const std::optional<TarvelKit::GenerationProfile::PackSpec> pack = m_profile->pack(packId))
        emit performRequested(pack->id);
}

#include "moc_PetStoryModel.cpp"
