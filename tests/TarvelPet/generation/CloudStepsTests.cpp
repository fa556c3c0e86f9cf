// Making poses and moves with the generation service, on the fake backend: which steps are
// started or waited for again, what stays saved after each ending, how refused move videos are
// asked for again, and what is installed. Results come over https from the fake; the move videos
// are rendered from the pet's own canvas pictures and the real cut runs on them.

#include "CloudGeneratorWorld.h"

#include "generation/GenerationFiles.h"
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "pictures/Raster.h"
#include "PetsLogLines.h"

#include <TestVideo.h>

#include <Files.h>
#include <JSONValue.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

using MoveKind = GenerationProfile::MoveSpec::Kind;

// stepsStarted() counts the requests to this path, so a request here stands for one started step,
// while waiting for a step goes to statusPath.
const QString stepPath = QStringLiteral("functions/v1/api/generate/step");
// The canvas record, the cropped pose pictures and the sampled pixels share this ground line;
// changing it in one place alone would move the pet against the points the tests look at.
constexpr double canvasGround = 900;
const QSize clipSize(392, 218);

// A move video of the pet: frame i shows `pet(i)`.
QByteArray videoBytes(const TempFolder& folder, const QString& name, int frames, const std::function<TestPet(int)>& pet)
{
    TestVideo video;
    video.size = clipSize;
    video.frameCount = frames;
    video.lossless = false;
    // Captured by value, so the video owns its copy of `pet` instead of referring to this
    // function's parameter.
    video.frame = [=](int i) { return pet(i).frame(clipSize); };
    const QString path = folder.file(name + QStringLiteral(".mp4"));
    video.write(path);
    // Bytes rather than a path, because the fake hands results out as bytes and the tests compare
    // the kept file with them.
    return readFile(path);
}

// The same walk, but the pet's colour changes once it stands again: the frame checks refuse it,
// the cut without them takes it.
QByteArray recolouredWalkVideo(const TempFolder& folder)
{
    return videoBytes(folder, QStringLiteral("recoloured"), 120, [](int i) {
        TestPet pet = walkingPet(TestPet(), i, 24, 96);
        // The last sixteen of the 120 frames, 104 to 119, show the other colour, so the walk
        // itself is drawn in one colour throughout.
        if (i >= 104)
            pet.body = QColor(60, 170, 230);
        return pet;
    });
}

// Shuffling feet without a repeating step: no cut takes it.
QByteArray shuffleVideo(const TempFolder& folder)
{
    return videoBytes(folder, QStringLiteral("shuffle"), 40, [](int i) { return walkingPet(TestPet(), i, 0, 40); });
}

// A pet standing still (a loop on "stand").
QByteArray restVideo(const TempFolder& folder, int frames = 24)
{
    // The frame count is part of the file name, so rest videos of 24 and 30 frames made in one
    // folder do not overwrite each other.
    return videoBytes(folder, QStringLiteral("rest-%1").arg(frames), frames, [](int) { return TestPet(); });
}

// The look of a pet that can learn moves on "stand".
const QStringList standing{QStringLiteral("sit"), QStringLiteral("stand")};

// Adds one move of each kind the tests need: "walk" as a gait, whose requests carry an end frame
// and which also installs "walk-start", and "rest" as a loop with a start frame alone. Both begin
// on "stand", so the pet's look must have that pose, which is what `standing` is for.
GenerationProfile stepsProfile()
{
    GenerationProfile p = profile();
    p.moves.push_back(move(QStringLiteral("walk"), MoveKind::gait, QStringLiteral("stand"), std::nullopt, std::nullopt));
    p.moves.push_back(move(QStringLiteral("rest"), MoveKind::loop, QStringLiteral("stand"), std::nullopt, std::nullopt));
    return p;
}

// The world of the generator's tests with a drawn pet (canvas record, base plate, canvas pictures
// of "sit" and "stand", one source photo), an open job "job-1", and results over https trusted
// through the TLS configuration.
struct Steps {
    World w;
    TempFolder certificates;
    TempFolder videos;
    // Initialised before the constructor's body runs, so it holds the configuration from before
    // the fake's authority was added; the destructor puts it back.
    QSslConfiguration previousTLS = QSslConfiguration::defaultConfiguration();
    // Handed to each learnPose() and learnMove() below. A test that wants a stop token or moves to
    // make again sets them here before the call.
    JobContext context;

    // `poses`: the poses the pet's look already has.
    explicit Steps(const QStringList& poses = {QStringLiteral("sit")})
    {
        // EXPECT rather than ASSERT, since ASSERT returns from the function and a constructor
        // cannot do that. A failure here is recorded and the set-up goes on.
        EXPECT_TRUE(w.backend.serveResults(certificates.path()));
        // A copy of the old default with the fake's authority added, so certificates accepted
        // before stay accepted. It must become the default before the first result is fetched, or
        // the https download would be turned down.
        QSslConfiguration tls = previousTLS;
        tls.addCaCertificate(w.backend.authority());
        QSslConfiguration::setDefaultConfiguration(tls);

        const QString root = package().root();
        writeTestFile(root + u'/' + GenerationFiles::canvasRecord,
                      JSONValue(PetCanvas::make(canvasGround).encode()).serialized(JSONFormat::compact()));
        // "sit" and "stand" get this same drawing. A test that has to tell the two start frames
        // apart must overwrite one of the canvas pictures itself.
        const QImage onCanvas = TestPet().canvasPicture();
        // The plate is the box cut out of the canvas picture, which is why the plate in a pose
        // request is expected to measure boxWidth by boxHeight.
        Raster::writePNG(onCanvas.copy(PetCanvas::boxLeft, 160, PetCanvas::boxWidth, PetCanvas::boxHeight),
                         root + u'/' + GenerationFiles::plate(QStringLiteral("sit")));
        for (const char* pose : {"sit", "stand"})
            Raster::writePNG(onCanvas, root + u'/' + GenerationFiles::canvasPicture(QString::fromLatin1(pose)));
        Raster::writePNG(QImage::fromData(picture()), root + u'/' + GenerationFiles::photo);
        // A copy to edit: the poses go into its manifest, save() writes it to disk, and the reload
        // makes the shelf hand out the new look. Without the reload package() would still show the
        // pet as it was before.
        ObjectPackage drawn = package();
        for (const QString& pose : poses) {
            Raster::writePNG(PetCanvas::make(canvasGround).crop(onCanvas, PetCanvas::stillHeight),
                             root + u'/' + GenerationFiles::posePicture(pose));
            drawn.manifest.look.poses[pose] = GenerationFiles::posePicture(pose);
        }
        drawn.save();
        w.shelf.reloadTemplates();
        // The generator finds the job of a pet under this key; "job-1" is the job_id the requests
        // then carry. Saving no value for the pet closes the job again.
        w.generator->saveEntry(QStringLiteral("job-1"), w.pet.rawValue, CloudGenerator::openJobsKey());
        // Requests made during set-up must not count in stepsStarted() or polled(), so the log
        // starts empty for the test's own calls.
        w.rig.cloud.clearLog();
    }
    // The default configuration belongs to the whole process, so without this later tests would go
    // on trusting the fake's authority.
    ~Steps() { QSslConfiguration::setDefaultConfiguration(previousTLS); }

    // Returns a copy of what the shelf holds now, so call it again after learning to see the new
    // manifest. The pet must be on the shelf, since the result is dereferenced unchecked.
    ObjectPackage package() const { return *w.shelf.templateFor(w.pet); }
    QString keptVideo(const QString& move) const
    {
        return w.data + QStringLiteral("/Videos/me__tofu-a1b2c3/") + move + QStringLiteral(".mp4");
    }
    // Working files of a move whose names start with ".move-". A leading dot hides a file on Unix,
    // so without QDir::Hidden the list would be empty there whatever was left behind. A folder
    // that does not exist also gives an empty list.
    QStringList leftovers() const
    {
        return QDir(w.data + QStringLiteral("/Videos/me__tofu-a1b2c3")).entryList({QStringLiteral(".move-*")}, QDir::Files | QDir::Hidden);
    }
    std::map<QString, QString> saved() const { return w.generator->savedSteps(w.pet); }
    // Counts since the log was last cleared, whereas backend.startedSteps() gives the bodies of
    // the requests.
    int stepsStarted() const { return w.rig.cloud.count(stepPath); }
    // The step ids of the status requests, in order.
    QStringList polled() const
    {
        QStringList ids;
        for (const FakeCloud::Request& r : w.rig.cloud.requests())
            if (r.path == statusPath)
                ids << r.json()[QStringLiteral("step_id")].toString();
        return ids;
    }

    // Each started step succeeds with the next of `results` (the last one repeats).
    void startedStepsSucceedWith(QStringList results)
    {
        // Shared, because the script is called once for each started step and its copies must draw
        // from the same queue. With {"v1", "v2", "v3"} the first step gets v1, the second v2, and
        // the third and later ones v3, as the last entry is read but not taken. `results` must not
        // be empty.
        auto queue = std::make_shared<QStringList>(std::move(results));
        w.backend.stepScript = [this, queue](const QString&, const QJsonObject&) {
            const QString next = queue->size() > 1 ? queue->takeFirst() : queue->front();
            // Pending first and succeeded second, so a started step is polled twice before its
            // result is fetched: a fresh pose shows up in polled() as "step-1", "step-1".
            return std::deque<QJsonObject>{QJsonObject{{"status", "pending"}, {"queue_position", 3}},
                                           w.backend.succeeded(next)};
        };
    }

    Outcome<Nothing> learnPose(const QString& name = QStringLiteral("stand"))
    {
        // run() waits for the end and returns an Outcome, so an error arrives as a stored
        // exception instead of being thrown through the test.
        return run(w.generator->learnPose(name, w.pet, stepsProfile(), context));
    }
    Outcome<Nothing> learnMove(const QString& name)
    {
        return run(w.generator->learnMove(name, w.pet, stepsProfile(), context));
    }
};

// The outcome carries its error as an exception pointer, so the type can be told only by throwing
// it again. Success gives nullopt; so does an error of another type, but that one also fails the
// test, so the two cannot be mixed up.
std::optional<CloudGenerator::Failure::Kind> generatorFailure(const Outcome<Nothing>& outcome)
{
    if (!outcome.error)
        return std::nullopt;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const CloudGenerator::Failure& failure) {
        return failure.kind();
    } catch (...) {
        ADD_FAILURE() << "failed with another error";
        return std::nullopt;
    }
}

// The counterpart for refused cuts: a video that arrived but could not be cut ends in
// MoveCut::Failure, while a step without a result ends in CloudGenerator::Failure. Using the wrong
// helper for a test's ending fails it.
std::optional<MoveCut::Failure::Kind> cutFailure(const Outcome<Nothing>& outcome)
{
    if (!outcome.error)
        return std::nullopt;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const MoveCut::Failure& failure) {
        return failure.kind();
    } catch (const TarvelKit::Error& error) {
        ADD_FAILURE() << "failed with " << error.describe().toStdString();
    } catch (...) {
        ADD_FAILURE() << "failed with another error";
    }
    return std::nullopt;
}

// A file that is absent or unreadable gives a null image of size 0 by 0, so the size checks fail
// plainly.
QImage installedPicture(const ObjectPackage& package, const QString& relative)
{
    return QImage(package.root() + u'/' + relative);
}

} // namespace

TEST(CloudSteps, aFreshPoseSendsThePlateAndPhotoAndInstallsTheDrawnPose)
{
    Steps s;
    // The result is a picture of the whole canvas. From this one image come the three files
    // checked at the end: the still of the pose, the canvas picture and the plate.
    s.w.backend.putResult(QStringLiteral("pose"), pngBytes(TestPet().canvasPicture()));
    s.startedStepsSucceedWith({QStringLiteral("pose")});

    const Outcome<Nothing> outcome = s.learnPose();
    ASSERT_FALSE(outcome.error);

    // ASSERT, because front() on an empty list would be undefined behaviour; the image count below
    // is asserted for a similar reason.
    ASSERT_EQ(s.w.backend.startedSteps().size(), 1u);
    const QJsonObject body = s.w.backend.startedSteps().front();
    EXPECT_EQ(body["job_id"].toString(), "job-1");
    EXPECT_EQ(body["kind"].toString(), "pose");
    EXPECT_EQ(body["name"].toString(), "stand");
    EXPECT_EQ(body["about"].toString(), "cat"); // the species' English name; no looks on the card
    const QJsonArray images = body["images"].toArray();
    ASSERT_EQ(images.size(), 2);
    EXPECT_TRUE(images[0].toString().startsWith("data:image/png;base64,"));
    EXPECT_TRUE(images[1].toString().startsWith("data:image/jpeg;base64,"));
    // The images are data URLs. Everything after the first comma is the base64 part, which itself
    // never contains a comma.
    const QImage sentPlate = QImage::fromData(QByteArray::fromBase64(images[0].toString().section(u',', 1).toLatin1()));
    const QImage sentPhoto = QImage::fromData(QByteArray::fromBase64(images[1].toString().section(u',', 1).toLatin1()));
    EXPECT_EQ(sentPlate.size(), QSize(PetCanvas::boxWidth, PetCanvas::boxHeight));
    EXPECT_EQ(sentPhoto.size(), QSize(64, 64));

    // The step was polled under its new id, and the result fetched once without credentials.
    EXPECT_EQ(s.polled(), QStringList({"step-1", "step-1"}));
    // The whole list is compared, so a second download of the same result would fail here too.
    ASSERT_EQ(s.w.backend.resultRequests(), QStringList{"pose"});
    EXPECT_FALSE(s.w.backend.resultHeaders().front().contains("authorization"));
    EXPECT_FALSE(s.w.backend.resultHeaders().front().contains("apikey"));

    const ObjectPackage pet = s.package();
    EXPECT_EQ(pet.manifest.look.poses.at("stand"), "look/poses/stand.png");
    EXPECT_EQ(installedPicture(pet, "look/poses/stand.png").height(), PetCanvas::stillHeight);
    EXPECT_EQ(installedPicture(pet, "source/canvas/stand.png").size(), QSize(PetCanvas::width, PetCanvas::height));
    EXPECT_EQ(installedPicture(pet, "source/plates/stand.png").size(), QSize(PetCanvas::boxWidth, PetCanvas::boxHeight));
    // An installed pose needs no more waiting, so its step is forgotten; a leftover entry would
    // make the next try wait for the old step instead of starting one.
    EXPECT_TRUE(s.saved().empty());
}

// Whether a failed step stays saved depends on where it came from. A fresh step that fails or
// whose result is gone stays saved, so a later try waits for it once more; a resumed step with the
// same ending is forgotten, so the try after that starts anew. A 500 or 503 on the download keeps
// a resumed step saved.
TEST(CloudSteps, savedPoseStepsAreWaitedForAndForgottenAsTheyEnd)
{
    struct Case {
        const char* name;
        std::optional<QString> savedBefore; // the step saved from an earlier run
        QJsonObject status;                 // what the step's status says
        int resultStatus = 200;
        // Expected:
        int started;
        std::optional<CloudGenerator::Failure::Kind> failure;
        std::optional<QString> savedAfter;
        bool installed;
    };
    const QJsonObject done{{"status", "succeeded"}};
    const QJsonObject failed{{"status", "failed"}};
    const Case cases[] = {
        {"resumed and finished", "step-9", done, 200, 0, std::nullopt, std::nullopt, true},
        {"resumed and failed", "step-9", failed, 200, 0, CloudGenerator::Failure::Kind::notDrawn, std::nullopt, false},
        {"resumed, result gone", "step-9", done, 404, 0, CloudGenerator::Failure::Kind::notDrawn, std::nullopt, false},
        {"resumed, result gone for good", "step-9", done, 410, 0, CloudGenerator::Failure::Kind::notDrawn, std::nullopt,
         false},
        // A passing server error says nothing about the result: the step is waited for again.
        {"resumed, result answered 503", "step-9", done, 503, 0, CloudGenerator::Failure::Kind::notDrawn, "step-9", false},
        {"resumed, result answered 500", "step-9", done, 500, 0, CloudGenerator::Failure::Kind::notDrawn, "step-9", false},
        {"fresh and failed", std::nullopt, failed, 200, 1, CloudGenerator::Failure::Kind::notDrawn, "step-1", false},
        {"fresh, result gone", std::nullopt, done, 404, 1, CloudGenerator::Failure::Kind::notDrawn, "step-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps s;
        s.w.backend.putResult(QStringLiteral("pose"), pngBytes(TestPet().canvasPicture()), c.resultStatus);
        QJsonObject status = c.status;
        // `done` in the table is just a marker. The full answer has to come from the backend of
        // this case, which exists only inside the loop, so it is swapped in here.
        if (status["status"] == "succeeded")
            status = s.w.backend.succeeded(QStringLiteral("pose"));
        // Answers a freshly started step with its final status at once. In the resumed cases no
        // step is started, so this script stays idle.
        s.w.backend.stepScript = [status](const QString&, const QJsonObject&) { return std::deque<QJsonObject>{status}; };
        if (c.savedBefore) {
            // Steps are saved under the kind and the name joined by a colon, here "pose:stand";
            // moves use "move:" in the same way. The fake never started this step, so its status
            // has to be scripted under its id.
            s.w.generator->rememberStep(*c.savedBefore, QStringLiteral("pose:stand"), s.w.pet);
            s.w.backend.scriptStatus(*c.savedBefore, {status});
        }

        const Outcome<Nothing> outcome = s.learnPose();
        EXPECT_EQ(generatorFailure(outcome), c.failure);
        EXPECT_EQ(s.stepsStarted(), c.started);
        // value(0) gives an empty string when nothing was polled, so the check fails instead of
        // reading past the end of the list.
        EXPECT_EQ(s.polled().value(0), c.savedBefore.value_or(QStringLiteral("step-1")));
        const std::map<QString, QString> saved = s.saved();
        const auto kept = saved.find(QStringLiteral("pose:stand"));
        // Turns a missing entry into nullopt, so "forgotten" and "saved under this id" are
        // compared in one check.
        EXPECT_EQ(kept == saved.end() ? std::nullopt : std::optional<QString>(kept->second), c.savedAfter);
        EXPECT_EQ(s.package().manifest.look.poses.count(QStringLiteral("stand")), c.installed ? 1u : 0u);
    }
}

TEST(CloudSteps, aResumedStepWhoseResultDownloadPassinglyFailedIsFetchedAgainNotMadeAgain)
{
    Steps s;
    const QJsonObject done = s.w.backend.succeeded(QStringLiteral("pose"));
    s.w.generator->rememberStep(QStringLiteral("step-9"), QStringLiteral("pose:stand"), s.w.pet);
    s.w.backend.scriptStatus(QStringLiteral("step-9"), {done});
    // The step itself has succeeded; just the download of its result is answered with 503.
    s.w.backend.putResult(QStringLiteral("pose"), pngBytes(TestPet().canvasPicture()), 503);

    EXPECT_EQ(generatorFailure(s.learnPose()), CloudGenerator::Failure::Kind::notDrawn);
    EXPECT_EQ(s.saved().count(QStringLiteral("pose:stand")), 1u);

    // The service is back: the next try waits for the same step and installs its result.
    s.w.backend.putResult(QStringLiteral("pose"), pngBytes(TestPet().canvasPicture()), 200);
    const Outcome<Nothing> again = s.learnPose();
    EXPECT_FALSE(again.error);
    EXPECT_EQ(s.stepsStarted(), 0);
    // One poll for each of the two tries, both under the old id. A step made again would appear
    // here as "step-1" and in the count of started steps.
    EXPECT_EQ(s.polled(), (QStringList{"step-9", "step-9"}));
    EXPECT_EQ(s.package().manifest.look.poses.count(QStringLiteral("stand")), 1u);
    EXPECT_TRUE(s.saved().empty());
}

// A fresh walk gets at most three steps. The first two videos must pass the frame checks; the
// third is cut without them. The recoloured walk is therefore refused twice as changedLook and
// then installed, while the shuffle is refused three times as noRepeat, and that last refusal is
// the error the caller gets.
TEST(CloudSteps, refusedFreshWalksAreAskedForAgainAndTheThirdIsCutLeniently)
{
    struct Case {
        const char* name;
        QByteArray (*video)(const TempFolder&);
        // Expected:
        std::optional<MoveCut::Failure::Kind> failure;
        QStringList logged;
    };
    const Case cases[] = {
        {"never repeats", shuffleVideo, MoveCut::Failure::Kind::noRepeat,
         {"walk try 1 rejected: noRepeat", "walk try 2 rejected: noRepeat", "walk try 3 rejected: noRepeat"}},
        {"recoloured", recolouredWalkVideo, std::nullopt,
         {"walk try 1 rejected: changedLook", "walk try 2 rejected: changedLook"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps s(standing);
        // Must exist before the move is learned, so that the rejections are written while it is
        // listening.
        LogLines log;
        const QByteArray video = c.video(s.videos);
        // One video under three names: what changes between the tries is how strictly it is cut,
        // and the names show that each try fetched its own result.
        for (const char* name : {"v1", "v2", "v3"})
            s.w.backend.putResult(QString::fromLatin1(name), video);
        s.startedStepsSucceedWith({"v1", "v2", "v3"});

        const Outcome<Nothing> outcome = s.learnMove(QStringLiteral("walk"));
        EXPECT_EQ(cutFailure(outcome), c.failure);
        EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^walk try")), c.logged);
        EXPECT_EQ(s.stepsStarted(), 3);
        EXPECT_EQ(s.w.backend.resultRequests(), QStringList({"v1", "v2", "v3"}));
        // Empty even after the third refusal: the result did arrive and cannot be cut, so waiting
        // for it again would be pointless. That differs from a fresh step that ended without a
        // result, which stays saved.
        EXPECT_TRUE(s.saved().empty());
        EXPECT_TRUE(s.leftovers().isEmpty()) << s.leftovers().join(u' ').toStdString();
        const Look look = s.package().manifest.look;
        // The gait installs two clips together. After a failure neither may be there, or the look
        // would hold half a walk.
        EXPECT_EQ(look.clips.count(QStringLiteral("walk")), c.failure ? 0u : 1u);
        EXPECT_EQ(look.clips.count(QStringLiteral("walk-start")), c.failure ? 0u : 1u);
        // Every request sent the start frame and the end frame (a gait has a fixed end).
        for (const QJsonObject& body : s.w.backend.startedSteps()) {
            EXPECT_EQ(body["kind"].toString(), "move");
            EXPECT_EQ(body["images"].toArray().size(), 2);
            EXPECT_TRUE(body["images"].toArray()[0].toString().startsWith("data:image/jpeg;base64,"));
        }
    }
}

// A resumed video goes straight to the cut without the frame checks. The recoloured walk, refused
// twice when fresh, is thus installed at the first cut, and a failure starts no new step in the
// same call.
TEST(CloudSteps, aResumedWalkGetsOneLenientCutAndIsForgottenWhenEvenThatFails)
{
    struct Case {
        const char* name;
        QByteArray (*video)(const TempFolder&);
        std::optional<MoveCut::Failure::Kind> failure;
    };
    const Case cases[] = {
        {"cuts leniently", recolouredWalkVideo, std::nullopt},
        {"never cuts", shuffleVideo, MoveCut::Failure::Kind::noRepeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps s(standing);
        LogLines log;
        s.w.backend.putResult(QStringLiteral("old"), c.video(s.videos));
        s.w.generator->rememberStep(QStringLiteral("step-9"), QStringLiteral("move:walk"), s.w.pet);
        s.w.backend.scriptStatus(QStringLiteral("step-9"), {s.w.backend.succeeded(QStringLiteral("old"))});

        const Outcome<Nothing> outcome = s.learnMove(QStringLiteral("walk"));
        EXPECT_EQ(cutFailure(outcome), c.failure);
        EXPECT_EQ(s.stepsStarted(), 0);
        EXPECT_EQ(s.polled(), QStringList{"step-9"});
        // No try is logged as rejected, even for the shuffle: its refusal reaches the caller as
        // the error alone.
        EXPECT_TRUE(log.matching(QtCriticalMsg, QStringLiteral("rejected")).isEmpty());
        // Either way the step is over: installed, or a dead result nobody should wait for again.
        EXPECT_TRUE(s.saved().empty());
        EXPECT_EQ(s.package().manifest.look.clips.count(QStringLiteral("walk")), c.failure ? 0u : 1u);
        EXPECT_TRUE(s.leftovers().isEmpty());
    }
}

TEST(CloudSteps, theKeptVideoIsUsedAgainUnlessTheMoveIsMadeAgain)
{
    Steps s(standing);
    // Different lengths give different bytes, so comparing the kept file tells which of the two
    // downloads it is.
    const QByteArray first = restVideo(s.videos, 24);
    const QByteArray second = restVideo(s.videos, 30);
    s.w.backend.putResult(QStringLiteral("first"), first);
    s.w.backend.putResult(QStringLiteral("second"), second);
    s.startedStepsSucceedWith({"first", "second"});

    // Made once: the download is kept beside the other videos of the pet.
    ASSERT_FALSE(s.learnMove(QStringLiteral("rest")).error);
    EXPECT_EQ(readFile(s.keptVideo("rest")), first);
    EXPECT_EQ(s.stepsStarted(), 1);

    // The cases run on the same pet one after the other, so their order matters and the counts
    // include the step and download made above.
    struct Case {
        const char* name;
        QSet<QString> replacing;
        int started;  // in all, after this call
        int fetched;  // in all
        QByteArray kept;
    };
    // With nothing to replace, the clip is cut again from the kept file, so both counts stay at 1.
    // Naming "rest" in `replacing` passes the kept file over: one more step and one more download
    // make 2, and the new video takes its place.
    const Case cases[] = {
        {"learned again", {}, 1, 1, first},
        {"made again from scratch", {QStringLiteral("rest")}, 2, 2, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.context.replacing = c.replacing;
        const Outcome<Nothing> outcome = s.learnMove(QStringLiteral("rest"));
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(s.stepsStarted(), c.started);
        EXPECT_EQ(s.w.backend.resultRequests().size(), c.fetched);
        EXPECT_EQ(readFile(s.keptVideo("rest")), c.kept);
        EXPECT_EQ(s.package().manifest.look.clips.count(QStringLiteral("rest")), 1u);
        EXPECT_TRUE(s.saved().empty());
        EXPECT_TRUE(s.leftovers().isEmpty());
    }
}

TEST(CloudSteps, aMoveMadeAgainKeepsTheOldVideoWhenTheNewOneIsRefused)
{
    Steps s(standing);
    const QByteArray old = restVideo(s.videos);
    // Planted as though an earlier run had kept it. It shows a resting pet, which does not matter,
    // since the test just compares its bytes.
    writeTestFile(s.keptVideo("walk"), old);
    s.w.backend.putResult(QStringLiteral("bad"), shuffleVideo(s.videos));
    s.startedStepsSucceedWith({"bad"});
    s.context.replacing = {QStringLiteral("walk")};

    const Outcome<Nothing> outcome = s.learnMove(QStringLiteral("walk"));
    EXPECT_EQ(cutFailure(outcome), MoveCut::Failure::Kind::noRepeat);
    // All three tries were used, each getting the same shuffle because the last scripted result
    // repeats. The old file has to outlast every one of them, so a new video may replace it only
    // once it has been cut.
    EXPECT_EQ(s.stepsStarted(), 3);
    EXPECT_EQ(readFile(s.keptVideo("walk")), old);
}

TEST(CloudSteps, aStepStoppedMidWayIsWaitedForAgainByTheNextGenerator)
{
    Steps s;
    s.w.backend.putResult(QStringLiteral("pose"), pngBytes(TestPet().canvasPicture()));
    std::stop_source stop;
    // The context is read when learnPose() is called, so the token has to be in place before that.
    s.context.stop = stop.get_token();
    // The step stays pending; the first status request stops the job, as quitting would.
    s.w.backend.onStatus = [&stop](const QString&) { stop.request_stop(); };

    const Outcome<Nothing> stopped = s.learnPose();
    // A stop is reported as cancellation, not as a pose that could not be drawn, and the step
    // stays saved because it may still finish on the service.
    EXPECT_TRUE(stopped.failedWith<CancellationError>());
    EXPECT_EQ(s.stepsStarted(), 1);
    EXPECT_EQ(s.saved(), (std::map<QString, QString>{{"pose:stand", "step-1"}}));

    // Another run of the app: a new forge and generator over the same settings and data.
    s.w.generator.reset();
    s.w.forge.reset();
    PetForge::Environment environment;
    environment.sleep = [&s](double seconds, std::stop_token token) { return s.w.pause(seconds, std::move(token)); };
    environment.loadProfile = [] { return stepsProfile(); };
    environment.bubbles = &s.w.bubbles;
    environment.petFiles = &s.w.petFiles;
    environment.species = &s.w.catalog;
    // The same settings and data folder as before are what carry "step-1" over to the new
    // generator; nothing else of the old one is left.
    PetForge forge(s.w.shelf, s.w.settings, s.w.data, std::move(environment));
    // The new forge does its upkeep first; the generator is set up once that has finished.
    ASSERT_TRUE(spinUntil([&] { return forge.upkeepDone(); }));
    CloudGenerator::Environment cloud;
    cloud.client = s.w.rig.client.get();
    cloud.forge = &forge;
    cloud.monotonic = [&s] { return s.w.monotonic; };
    cloud.refreshAccount = [&s] { return s.w.refresh(); };
    CloudGenerator generator(std::move(cloud));

    // The hook would ask for a stop on each status request. The new run also gets a context of its
    // own, so the stop already requested does not reach it.
    s.w.backend.onStatus = nullptr;
    s.w.backend.scriptStatus(QStringLiteral("step-1"), {s.w.backend.succeeded(QStringLiteral("pose"))});
    // Clears the first run's start and polls, so the counts below speak of the second run alone.
    s.w.rig.cloud.clearLog();
    const Outcome<Nothing> resumed = run(generator.learnPose(QStringLiteral("stand"), s.w.pet, stepsProfile(), JobContext{}));
    ASSERT_FALSE(resumed.error);
    EXPECT_EQ(s.stepsStarted(), 0);
    EXPECT_EQ(s.polled(), QStringList{"step-1"});
    EXPECT_TRUE(generator.savedSteps(s.w.pet).empty());
    EXPECT_EQ(s.package().manifest.look.poses.count(QStringLiteral("stand")), 1u);
}

TEST(CloudSteps, withoutAnOpenJobNothingIsAsked)
{
    Steps s;
    // Saving nullopt removes the pet's entry, leaving the rest of the set-up as it was.
    s.w.generator->saveEntry(std::nullopt, s.w.pet.rawValue, CloudGenerator::openJobsKey());
    for (const bool pose : {true, false}) {
        SCOPED_TRACE(pose);
        const Outcome<Nothing> outcome = pose ? s.learnPose() : s.learnMove(QStringLiteral("rest"));
        EXPECT_TRUE(outcome.failedWith<RasterError>());
        EXPECT_EQ(s.w.rig.cloud.requests().size(), 0);
        // Not even the pet's video folder may be created, so the call has to give up before it
        // prepares a download.
        EXPECT_FALSE(QFileInfo::exists(s.w.data + QStringLiteral("/Videos/me__tofu-a1b2c3")));
    }
}

TEST(CloudSteps, aMoveRequestShowsItsStartPoseAndItsEndWhenItHasOne)
{
    struct Case {
        const char* move;
        int images;         // the start frame, and the end frame when the move has a fixed end
        double startBodyX;  // canvas x of the middle of the pet's body in the start frame
    };
    // "sit" stands further left than "stand" on the canvas.
    const Case cases[] = {
        {"standUp", 2, 650}, // from "sit" to "stand"
        {"rest", 1, 950},    // a loop on "stand" has no fixed end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Steps s(standing);
        // Moves the pet in the "sit" picture alone: with its left edge at 500 the middle of the
        // body is at 650, while "stand" keeps the default drawing with the middle at 950.
        TestPet sitting;
        sitting.left = 500;
        Raster::writePNG(sitting.canvasPicture(), s.package().root() + u'/' + GenerationFiles::canvasPicture("sit"));
        // A result that is gone ends the call right after the request, so no video has to be
        // rendered. It also shows that a missing result is not asked for again in the same call:
        // just one step is started.
        s.w.backend.putResult(QStringLiteral("gone"), QByteArray(), 404);
        s.startedStepsSucceedWith({"gone"});

        const Outcome<Nothing> outcome = s.learnMove(QString::fromLatin1(c.move));
        EXPECT_EQ(generatorFailure(outcome), CloudGenerator::Failure::Kind::notDrawn);
        ASSERT_EQ(s.w.backend.startedSteps().size(), 1u);
        const QJsonArray images = s.w.backend.startedSteps().front()["images"].toArray();
        ASSERT_EQ(images.size(), c.images);
        const QImage start = QImage::fromData(QByteArray::fromBase64(images[0].toString().section(u',', 1).toLatin1()));
        ASSERT_EQ(start.size(), QSize(PetCanvas::videoWidth, PetCanvas::height));
        // The body's colour where the start pose has its body, chroma green where the other has it.
        const QColor body = start.pixelColor(int(PetCanvas::videoMargin + c.startBodyX), int(canvasGround - 150));
        // The two body positions add up to 1600, so the subtraction gives the other one: 1600 -
        // 650 = 950 and 1600 - 950 = 650.
        const QColor other = start.pixelColor(int(PetCanvas::videoMargin + 1600 - c.startBodyX), int(canvasGround - 150));
        // The start frame travels as a JPEG, which shifts colours a little, hence a tolerance of
        // 24 instead of exact values.
        EXPECT_NEAR(body.red(), 200, 24);
        EXPECT_NEAR(other.green(), 177, 24);
        // The low red is what sets the background apart from the body, whose red is about 200.
        EXPECT_LT(other.red(), 40);
        // A fresh step whose result is gone stays saved for the next try.
        EXPECT_EQ(s.saved().count(QStringLiteral("move:") + c.move), 1u);
    }
}
