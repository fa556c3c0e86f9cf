// The forge's small decisions about one pet and what follows a learned move: the guards asked
// before teaching, the box-height refit, the steps and time of a plan, and the bubbles over the
// pet's figures. Main thread, like the rest of the forge.

#include "PetForge.h"

#include "life/Bubbles.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "world/PetFiles.h"
#include "world/ShippedAnimals.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <PetSize.h>
#include <Silhouette.h>
#include <TrainingPlan.h>

#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace {

const QString trainingBubbleKey = QStringLiteral("training");
const QString learnedBubbleKey = QStringLiteral("learned");

} // namespace

// ---- neighbours ----

namespace {

Bubbles& bubblesOf(const PetForgeEnvironment& environment)
{
    return environment.bubbles ? *environment.bubbles : Bubbles::shared();
}

PetFiles& petFilesOf(const PetForgeEnvironment& environment)
{
    return environment.petFiles ? *environment.petFiles : PetFiles::shared();
}

const SpeciesCatalog& speciesOf(const PetForgeEnvironment& environment)
{
    return environment.species ? *environment.species : speciesCatalog();
}

// The measured silhouette of a picture of the package (a package path), or none.
std::optional<Silhouette> pictureSilhouette(const ObjectPackage& package, const QString& path)
{
    const auto url = ObjectArt::fileURL(package, path);
    if (!url)
        return std::nullopt;
    // Drawn already: the silhouette the ledge measured.
    if (const auto drawn = ObjectArt::stillSilhouette(*url, package))
        return drawn;
    // Else measured from the file at once: a pet is fitted when it is saved, not while it is drawn.
    const QImage picture = ObjectArt::decodeImage(*url);
    const auto raw = ObjectArt::rasterize(QStringLiteral("fit:") + *url, picture, QRectF(0, 0, 1, 1));
    if (!raw)
        return std::nullopt;
    const double drop = raw->drop(1 - package.manifest.size.foot, ObjectArt::dropSlack);
    return ObjectArt::rasterize(QStringLiteral("fit:lowered:") + *url, picture, QRectF(0, drop, 1, 1));
}

// The height of a silhouette's bounds as a fraction of the picture; none without bounds.
std::optional<double> silhouetteHeight(const std::optional<Silhouette>& silhouette)
{
    if (!silhouette)
        return std::nullopt;
    const auto bounds = silhouette->bounds();
    if (!bounds)
        return std::nullopt;
    return bounds->height();
}

} // namespace

// ---- guards ----

std::optional<QString> PetForge::demoMismatch(const ObjectManifest& manifest) const
{
    const bool demoPet = manifest.hasTag(QStringLiteral("demo"));
    const bool demo = demoMode();
    if (demo && !demoPet)
        return tr("Demo mode is on, so only demo pets learn here. Turn it off in Settings to teach this pet for real.");
    if (!demo && demoPet)
        return tr("This is a demo pet. It only learns in demo mode, which you can turn on in Settings.");
    return std::nullopt;
}

bool PetForge::canLearnMoves(const ObjectPackage& package) const
{
    PetFiles& files = petFilesOf(m_environment);
    QString species = files.card(package).species.value_or(QString());
    if (species.isEmpty())
        species = files.speciesTag(package.manifest).value_or(QString());
    std::optional<QStringList> list;
    if (m_environment.moveSpecies)
        list = m_environment.moveSpecies();
    return list.value_or(QStringList{QStringLiteral("cat")}).contains(species, Qt::CaseSensitive);
}

std::optional<QString> PetForge::olderStyleProblem(const ObjectManifest& manifest,
                                                   const GenerationProfile& profile) const
{
    if (demoMode())
        return std::nullopt;
    const auto& poses = manifest.look.poses;
    if (poses.empty() || poses.count(profile.basePose.id))
        return std::nullopt;
    return tr("This pet was drawn in an older style. Draw it again to teach it new moves.");
}

void PetForge::fitBoxHeight(const ObjectID& pet)
{
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package || !package->manifest.hasTag(QStringLiteral("pet")))
        return;
    const Look& look = package->manifest.look;

    const auto sleepPose = look.poses.find(QStringLiteral("sleep"));
    const std::optional<double> sleeping = silhouetteHeight(
        pictureSilhouette(*package, sleepPose != look.poses.end() ? sleepPose->second : look.still));
    if (!sleeping || !(*sleeping > 0))
        return;

    std::optional<double> standing;
    if (const auto standPose = look.poses.find(QStringLiteral("stand")); standPose != look.poses.end())
        standing = silhouetteHeight(pictureSilhouette(*package, standPose->second));

    const std::optional<Species> species = speciesOf(m_environment).species(
        petFilesOf(m_environment).speciesTag(package->manifest));
    double desk = species ? species->deskHeight.value_or(Species::defaultDeskHeight) : Species::defaultDeskHeight;
    if (package->manifest.hasTag(QStringLiteral("kitten")))
        desk *= PetSize::kitten;

    const double height = PetSize::boxHeight(*sleeping, standing, desk);
    const double stored = package->manifest.size.height;
    if (std::abs(height - stored) / stored <= 0.01)
        return;

    std::optional<ObjectPackage> current = m_shelf.templateFor(pet);
    if (!current)
        return;
    current->manifest.size.height = height;
    try {
        current->save();
    } catch (...) {
        return; // the stored height stays
    }
    ObjectArt::evict(current->root());
    m_shelf.reloadTemplates();
    if (m_environment.lives)
        m_environment.lives->removeAll(pet);
}

// ---- steps and estimates ----

std::vector<PetForge::Job::Step> PetForge::planSteps(const QStringList& poses, const QStringList& moves,
                                                     const GenerationProfile& profile) const
{
    const QStringList languages = preferredLanguages();
    std::vector<Job::Step> steps;
    steps.reserve(poses.size() + moves.size());
    for (const QString& name : poses) {
        Job::Step step;
        step.id = QStringLiteral("pose:") + name;
        const auto pose = profile.pose(name);
        step.title = pose && pose->title ? pose->title->resolved(languages) : name;
        steps.push_back(std::move(step));
    }
    for (const QString& name : moves) {
        Job::Step step;
        step.id = QStringLiteral("move:") + name;
        const auto move = profile.move(name);
        step.title = move && move->title ? move->title->resolved(languages) : name;
        steps.push_back(std::move(step));
    }
    return steps;
}

double PetForge::estimatedSeconds(const QStringList& packs, const Look& look) const
{
    GenerationProfile profile;
    try {
        profile = generationProfile();
    } catch (...) {
        return 0;
    }
    const TrainingPlan plan = TrainingPlan::make(packs, profile, look);
    if (plan.isEmpty())
        return 0;
    if (demoMode())
        return 10;
    // A profile asking for no steps at once still runs one, as the job run does.
    const double concurrency = double(std::max<qint64>(1, profile.concurrency.value_or(6)));
    return (plan.poses.empty() ? 0.0 : 30.0) + std::ceil(double(plan.moves.size()) / concurrency) * 150.0;
}

// ---- bubbles ----

void PetForge::announceLearned(const QString& move, const ObjectID& pet, const GenerationProfile& profile)
{
    Bubbles& bubbles = bubblesOf(m_environment);
    for (const Instance& instance : m_shelf.instancesOf(pet)) {
        bubbles.post(instance.id(), BubbleKind::say, QStringLiteral("✨"), learnedBubbleKey);
        bubbles.refresh();
        if (m_environment.lives)
            if (Life* life = m_environment.lives->life(instance.id()))
                life->change([life, &move] { life->perform(move); });
    }

    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        return;
    PetFiles& files = petFilesOf(m_environment);
    const PetHistory history = files.history(package->root());
    const auto& clips = package->manifest.look.clips;
    for (const auto& pack : profile.packs) {
        if (std::find(pack.moves.begin(), pack.moves.end(), move) == pack.moves.end())
            continue;
        bool complete = true;
        for (const QString& name : pack.moves) {
            const auto spec = profile.move(name);
            if (!spec) {
                complete = false;
                break;
            }
            for (const auto& clip : spec->clips())
                if (!clips.count(clip.name)) {
                    complete = false;
                    break;
                }
            if (!complete)
                break;
        }
        if (!complete)
            continue;
        const bool recorded = std::any_of(history.events().begin(), history.events().end(), [&](const auto& event) {
            const auto found = event.detail.find(QStringLiteral("move"));
            return event.kind == PetHistory::Event::Kind::learned && found != event.detail.end() &&
                   found->second == pack.id;
        });
        if (!recorded)
            files.recordEvent(pet, PetHistory::Event::Kind::learned, {{QStringLiteral("move"), pack.id}});
    }
}

void PetForge::clearTrainingBubbles(const ObjectID& pet)
{
    Bubbles& bubbles = bubblesOf(m_environment);
    for (const Instance& instance : m_shelf.instancesOf(pet)) {
        bubbles.clear(instance.id(), trainingBubbleKey);
        bubbles.refresh();
    }
}
