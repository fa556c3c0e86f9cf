// The forge's small decisions about one pet and what follows a learned move: the guards asked
// before teaching, the box-height refit, the steps and time of a plan, and the bubbles over the
// pet's figures. Main thread, like the rest of the forge; the refit measures its pictures on a worker.

#include "PetForge.h"

#include "base/OffThread.h"
#include "life/Bubbles.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "world/PetFiles.h"
#include "world/ShippedAnimals.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <Files.h>
#include <JSONCoding.h>
#include <PetSize.h>
#include <Silhouette.h>
#include <TrainingPlan.h>

#include <QFile>
#include <QPointer>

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

// The height of a picture file's silhouette, lowered onto the ground line, as a fraction of the
// picture; none when it cannot be read. Any thread: the picture is decoded here, no larger than the
// grid needs, and nothing is remembered, so a worker measures it while the ledge goes on drawing.
std::optional<double> measuredHeight(const QString& url, double ground)
{
    const QImage picture = ObjectArt::decodeForMeasure(url);
    const auto raw = ObjectArt::measure(picture, QRectF(0, 0, 1, 1));
    if (!raw)
        return std::nullopt;
    const double drop = raw->drop(ground, ObjectArt::dropSlack);
    return silhouetteHeight(ObjectArt::measure(picture, QRectF(0, drop, 1, 1)));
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

QCoro::Task<> PetForge::fitBoxHeight(ObjectID pet)
{
    const QPointer<PetForge> self(this);
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package || !package->manifest.hasTag(QStringLiteral("pet")))
        co_return;
    const Look& look = package->manifest.look;

    // The pictures are decoded and measured on a worker; the main thread only finds them.
    const auto sleepPose = look.poses.find(QStringLiteral("sleep"));
    const std::optional<QString> sleepURL =
        ObjectArt::fileURL(*package, sleepPose != look.poses.end() ? sleepPose->second : look.still);
    std::optional<QString> standURL;
    if (const auto standPose = look.poses.find(QStringLiteral("stand")); standPose != look.poses.end())
        standURL = ObjectArt::fileURL(*package, standPose->second);
    if (!sleepURL)
        co_return;
    const double ground = 1 - package->manifest.size.foot;
    using Heights = std::pair<std::optional<double>, std::optional<double>>; // sleeping, standing
    QCoro::Task<Heights> measuring = offThread([sleepURL = *sleepURL, standURL, ground] {
        const std::optional<double> sleeping = measuredHeight(sleepURL, ground);
        if (!sleeping || !(*sleeping > 0))
            return Heights{};
        return Heights{sleeping, standURL ? measuredHeight(*standURL, ground) : std::nullopt};
    });
    const Heights heights = co_await std::move(measuring);
    const std::optional<double>& sleeping = heights.first;
    const std::optional<double>& standing = heights.second;
    if (!self || !sleeping)
        co_return;

    std::optional<ObjectPackage> current = m_shelf.templateFor(pet);
    // A look changed meanwhile is measured by the refit that change asked for.
    if (!current || current->manifest.look != look || current->manifest.size.foot != package->manifest.size.foot)
        co_return;
    const std::optional<Species> species = speciesOf(m_environment).species(
        petFilesOf(m_environment).speciesTag(current->manifest));
    double desk = species ? species->deskHeight.value_or(Species::defaultDeskHeight) : Species::defaultDeskHeight;
    if (current->manifest.hasTag(QStringLiteral("kitten")))
        desk *= PetSize::kitten;

    const double height = PetSize::boxHeight(*sleeping, standing, desk);
    const double stored = current->manifest.size.height;
    if (std::abs(height - stored) / stored <= 0.01)
        co_return;
    // Fitting the box to the drawn poses is the app's upkeep of its own measure, for every pet.
    ObjectPackage fitted = *current;
    fitted.manifest.size.height = height;
    QCoro::Task<bool> writing = upkeepManifest(*current, std::move(fitted));
    const bool written = co_await std::move(writing);
    if (!self || !written)
        co_return; // the stored height stays
    if (m_environment.lives)
        m_environment.lives->removeAll(pet);
}

QCoro::Task<bool> PetForge::upkeepManifest(ObjectPackage before, ObjectPackage changed)
{
    const QPointer<PetForge> self(this);
    // Encoding a manifest takes long and much memory for a large one: a worker does it, and
    // compares the bytes with the file, so an unchanged manifest is never written again.
    QCoro::Task<std::optional<QByteArray>> encoding = offThread([changed]() -> std::optional<QByteArray> {
        JSONValue tree = encodingTree(changed.manifest);
        if (changed.unknown)
            tree = changed.unknown->apply(std::move(tree));
        QByteArray bytes = tree.serialized(JSONFormat::file());
        // A manifest past the limit would not be read again: the pet would be lost, not kept.
        if (bytes.size() > ObjectPackage::maxManifestBytes)
            return std::nullopt;
        QFile file(changed.root() + u'/' + QString(ObjectPackage::manifestFile));
        if (file.open(QIODevice::ReadOnly) && file.read(ObjectPackage::maxManifestBytes + 1) == bytes)
            return std::nullopt;
        return bytes;
    });
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await std::move(encoding);
    } catch (...) {
        co_return false;
    }
    if (!self || !bytes)
        co_return false;
    // A pet changed meanwhile keeps that change; whoever made it asks for its own upkeep.
    const std::optional<ObjectPackage> latest = m_shelf.templateFor(before.manifest.id);
    if (!latest || latest->root() != before.root() || latest->manifest != before.manifest
        || latest->unknown != before.unknown)
        co_return false;
    try {
        co_return m_shelf.changePackage(
            before.manifest.id,
            [&bytes](ObjectPackage& package) {
                writeFileAtomically(package.root() + u'/' + QString(ObjectPackage::manifestFile), *bytes);
                ObjectArt::evict(package.root());
            },
            Shelf::Writer::upkeep);
    } catch (...) {
        co_return false;
    }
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
