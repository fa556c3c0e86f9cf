#pragma once

// The generator of demo mode: it calls no service and charges nothing. Where the cloud generator
// works it waits a fixed or a random time (through the forge's sleeper, so tests run on virtual
// time), then copies pictures and clips out of the sample cat the app ships ("DemoCat" among the
// app's resources). Every pet it draws is tagged "demo", which is how the forge's guards tell demo
// pets from the others.
//
// Its steps change an installed pet only through PetForge::replacePackage, after the forge's token
// check, and look the pet up on the shelf at the moment of writing. Every failure of its own is
// RasterError(unreadable): the demo package missing, a picture path the package refuses, a pet
// that is no longer on the shelf, a move the profile does not know, a picture that cannot be read.
// A stopped job ends its waits with TarvelKit::CancellationError, except recognition, which
// answers its record all the same.
//
// Also here: the source photos a pet package keeps ("source/photo.png", "source/photo-2.png"),
// which both generators write when they draw a look and which the forge fingerprints when a drawn
// pet comes home.
//
// Main thread, like the forge it is built with; the demo package is loaded once per process under
// a lock, so a first use from two threads at once is safe.

#include "PetGenerator.h"

#include <ObjectPackage.h>

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PetForge;

class DemoGenerator : public PetGenerator {
public:
    // The forge's sleeper paces the waits; its shelf holds the pets; its replacement writes them.
    explicit DemoGenerator(PetForge& forge);

    // The fixed guess of the demo: a cat, "Domestic Shorthair", four looks; the breed and the
    // looks in the user's language.
    static Recognition catRecognition();

    // Waits 2 s (a stop ends the wait early and is otherwise ignored) and answers catRecognition().
    QCoro::Task<Recognition> recognize(QStringList photos, std::stop_token stop) override;
    // Waits 6 s, then writes a draft package from the demo package's still: the still and the base
    // pose's picture, up to two source photos and a manifest tagged "pet", the card's species
    // ("cat" without one) and "demo", named after `request.name` under "zh-Hans" and "en" and with
    // a new id made from it. Reports `generating`, then `processing`.
    QCoro::Task<PetDraft> drawLook(LookRequest request) override;
    // Nothing to open or close in demo mode.
    QCoro::Task<> openTraining(QStringList packs, TarvelKit::ObjectID pet, TarvelKit::Look look,
                               TarvelKit::GenerationProfile profile, JobContext context) override;
    QCoro::Task<> closeTraining(TarvelKit::ObjectID pet, bool cancelled) override;
    // Waits 2 to 4 s, then copies the demo package's picture of the pose (else of "stand", else
    // its still) into the pet as "look/poses/<name>.png".
    QCoro::Task<> learnPose(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                            JobContext context) override;
    // Waits 3 to 8 s, then installs the move's clips: the demo package's clip of each name with
    // its sheet copied over, else a one-frame clip on the pet's own picture of the clip's pose.
    // Tells the forge the move was learned anew.
    QCoro::Task<> learnMove(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                            JobContext context) override;

    // The clips of a move as read for one pet: a clip of the demo package with its sheet's path, or
    // one frame of the pet's own picture of the clip's pose, held as read and measured.
    struct DemoClip {
        QString name;
        TarvelKit::Clip clip; // its sheet already the pet's clip sheet path
        QString demoSheet;    // the demo sheet to copy; empty for a frame of the pet
        QByteArray picture;   // the pet's picture, when demoSheet is empty
    };
    // Reads the clips of `move` for `pet` from `demo`, decoding the pet's pictures a frame is made
    // of: the slow half, for a worker (learnMove runs it on one, never on the main thread). Throws
    // RasterError(unreadable) for a picture that does not resolve or read.
    static std::vector<DemoClip> readDemoClips(const TarvelKit::ObjectPackage& pet,
                                               const TarvelKit::GenerationProfile::MoveSpec& move,
                                               const TarvelKit::ObjectPackage& demo);
    // The clips read put into a staged pet package (the edit learnMove hands the replacement):
    // all of them or, on the first failure, none. Decodes nothing.
    static void installDemoClips(TarvelKit::ObjectPackage& staged, const std::vector<DemoClip>& clips);

private:
    // Sleeps `seconds` through the forge; throws CancellationError when stopped.
    QCoro::Task<> wait(double seconds, std::stop_token stop) const;
    // A duration drawn uniformly from [low, high].
    static double randomSeconds(double low, double high);

    PetForge& m_forge;
};

// The sample cat: "DemoCat" among the app's resources (demoCatFolder()), loaded on first use and
// kept for the life of the process. A folder that is missing or does not load is recorded as
// absent and never tried again.
std::optional<TarvelKit::ObjectPackage> demoCatPackage();
// Reads the demo package from `folder` from now on (none: the resources' again), forgetting what
// was loaded. For tests.
void useDemoCatFolder(std::optional<QString> folder);

// The source photos a package keeps, "source/photo.png" then "source/photo-2.png", as paths; only
// those whose file exists. Never fails.
QStringList sourcePhotos(const TarvelKit::ObjectPackage& package);

// Stores the first two of `photos` into the package folder as its source photos, each scaled down
// to at most 1024 pixels on its longer side and written as PNG, and answers the stored images in
// order. Every photo is read before anything is written: one that cannot be read, or is beyond the
// picture limits, throws RasterError(unreadable) with nothing written. File errors of the writes
// pass unchanged (earlier files stay). An empty list writes nothing.
QList<QImage> keepSourcePhotos(const QStringList& photos, const QString& folder);

// Puts a copy of the file `source` at `destination`: makes the destination's folders, removes
// whatever is there (quietly), then copies. Throws TarvelKit::FileError when the folders cannot be
// made or the copy fails.
void copyReplacing(const QString& source, const QString& destination);
