#pragma once

// The one interface behind which pet generation sits: recognising the animal in the user's photos,
// drawing the pet's look into a draft package, opening and closing a pet's training, and making one
// pose or one move and installing it into the pet's package. Two implementations: the cloud
// generator (the backend's generation service) and the demo generator (a sample cat shipped with
// the app, no network).
//
// A generator is a small value the caller holds, through a shared pointer, for one piece of work;
// several step operations of one job run at once on one generator. Every operation runs on the main
// thread between its suspension points. The throwing operations end with
// TarvelKit::CancellationError once the job context's stop token is triggered or its token no
// longer matches the forge's (PetForge::checkToken); `recognize` and `closeTraining` never throw.

#include "cloud/PetDraft.h"

#include <GenerationProfile.h>
#include <Look.h>
#include <ObjectID.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QCoroTask>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// The steps of drawing a pet's look, in the order the making screen lists them.
enum class PetGenerationPhase { preparing = 0, generating = 1, downloading = 2, processing = 3, installing = 4 };

inline constexpr std::array<PetGenerationPhase, 5> allPetGenerationPhases{
    PetGenerationPhase::preparing, PetGenerationPhase::generating, PetGenerationPhase::downloading,
    PetGenerationPhase::processing, PetGenerationPhase::installing};

// The phase of a raw value 0…4; none outside.
std::optional<PetGenerationPhase> petGenerationPhase(int raw);
// The phase's row title in the user's language, e.g. "Drawing its look".
QString petGenerationPhaseTitle(PetGenerationPhase phase);

// What a generator guesses about the animal in the photos.
struct Recognition {
    std::optional<QString> species; // the species word, e.g. "cat"
    std::optional<QString> breed;   // for display, in the user's language
    QStringList looks;              // short descriptions of its appearance, in display order
    bool noAnimal = false;          // no animal was seen

    bool operator==(const Recognition&) const = default;
};

// What a step of a training job carries with it: the job's token (none outside a job, e.g. the
// recut migration and the redraw), the moves it makes again from scratch, and the stop token of
// the job's task. Copies are cheap and share the stop state.
struct JobContext {
    std::optional<QUuid> token;
    QSet<QString> replacing;
    std::stop_token stop;

    bool stopRequested() const { return stop.stop_requested(); }
};

// The arguments of drawing a look.
struct LookRequest {
    QStringList photos; // the user's photo files
    TarvelKit::PetCard card;
    QString name; // the display name
    TarvelKit::GenerationProfile profile;
    std::function<void(PetGenerationPhase)> progress; // main thread; may be empty
    std::optional<QString> keepingIn;                 // a folder that keeps the work across tries
    std::optional<TarvelKit::ObjectID> replacing;     // the pet whose look is drawn again
    std::stop_token stop;
};

class PetGenerator {
public:
    virtual ~PetGenerator() = default;

    // Never throws; no animal found gives `noAnimal`.
    virtual QCoro::Task<Recognition> recognize(QStringList photos, std::stop_token stop) = 0;
    // A complete, saved package that is not installed, in "package" inside `keepingIn`, else in a
    // new temporary "tarvel-draft-<UUID>" folder (removed again when drawing fails).
    virtual QCoro::Task<PetDraft> drawLook(LookRequest request) = 0;
    // Throws what openTraining would refuse the pet with before it sends or writes anything (whose
    // the pet is, whether a plan lets it learn); the job run asks it before it writes the pet's base
    // plate. Nothing is refused by default.
    virtual void checkTraining(const TarvelKit::ObjectPackage& package) const { (void)package; }
    // Makes the pet ready for steps.
    virtual QCoro::Task<> openTraining(QStringList packs, TarvelKit::ObjectID pet, TarvelKit::Look look,
                                       TarvelKit::GenerationProfile profile, JobContext context) = 0;
    // Ends the pet's training with the service; never throws.
    virtual QCoro::Task<> closeTraining(TarvelKit::ObjectID pet, bool cancelled) = 0;
    // Makes the named pose and installs it into the pet's package.
    virtual QCoro::Task<> learnPose(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                                    JobContext context) = 0;
    // Makes the named move and installs its clips into the pet's package.
    virtual QCoro::Task<> learnMove(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                                    JobContext context) = 0;
};
