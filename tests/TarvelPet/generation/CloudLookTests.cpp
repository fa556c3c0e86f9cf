// Drawing a new pet's look with the generation service, on the fake backend's request log: how far
// a keep folder lets a drawing skip ahead, what a redraw keeps in the settings, what happens when
// the service gives a picture up, what the request carries, and recognising the animal in photos.

#include "CloudLookWorld.h"

#include "cloud/CloudPet.h"
#include "generation/GenerationFiles.h"
#include "pictures/PhotoChecks.h"
#include "pictures/Raster.h"

#include <Files.h>
#include <JSONCoding.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using Kind = CloudGenerator::Failure::Kind;
using Phase = PetGenerationPhase;

namespace {

// What a drawing sent: look requests, status requests, result downloads, finishes.
struct Sent {
    // The zero defaults let a plain Sent{} stand for "nothing went out", which the failure tests
    // below compare against.
    qsizetype looks = 0;
    qsizetype statuses = 0;
    qsizetype downloads = 0;
    qsizetype finishes = 0;
    bool operator==(const Sent&) const = default;
};

// GoogleTest prints through this operator when two Sent values differ. It has to stay in the
// namespace of Sent, because it is found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    return out << "{looks " << s.looks << ", statuses " << s.statuses << ", downloads " << s.downloads
               << ", finishes " << s.finishes << "}";
}

// Reads the running totals of the world's fake cloud and backend. Nothing is reset here, so two
// calls on one world add up, and a table test needs a new world for each row.
Sent sent(const LookWorld& w)
{
    return Sent{w.rig.cloud.count(lookPath), w.rig.cloud.count(statusPath), w.backend.resultRequests().size(),
                w.rig.cloud.count(finishPath)};
}

// Anchored at both ends and lower case only, so a UUID in braces, as QUuid::toString() gives by
// default, or one with capitals does not match.
const QRegularExpression lowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
// A fixed key of the same shape as a generated one. Finding it in a request proves that the key
// came from the keep folder; its absence after a give-up proves that it was forgotten.
const QString keptKeyText = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Leaves the file that an accepted request leaves in the keep folder. Without a job the "job"
// entry is missing altogether, not null. No owner is written either, unlike the file a fresh
// request leaves.
void writeAsked(const QString& keep, const QString& step, std::optional<QString> job)
{
    // The id "cloud-kept" differs from the "cloud-look-1" that a new request brings back, so the
    // cloud id in the finished draft tells whether the kept request was used or a new one was
    // made.
    QJsonObject asked{{"step", step}, {"pet", QJsonObject{{"id", "cloud-kept"}, {"code", "KEPT"}}}};
    if (job)
        asked["job"] = *job;
    writeTestFile(keep + QStringLiteral("/cloud-look.json"), QJsonDocument(asked).toJson(QJsonDocument::Compact));
}

// Rethrows the stored exception to read its kind; an exception of another type gives nullopt. The
// pointer must hold an exception, since rethrowing a null exception_ptr is undefined behaviour.
std::optional<Kind> failureKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudGenerator::Failure& f) {
        return f.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// ---- the keep folder ----

struct KeepCase {
    // Shown with each failed check of the row through SCOPED_TRACE.
    const char* name;
    std::function<void(LookWorld&)> prepare; // what an earlier try left in the keep folder
    Sent sent;
    // The titles reported during the drawing, in order and with repeats.
    QStringList phases;
    std::optional<QString> requestKey; // the key sent, when a request goes out and it is known
    QString cloudId;                   // the drawn pet's cloud id in the draft
};

} // namespace

// The rows go from an empty keep folder to a finished package. Each one leaves what a try that got
// a little further would have left, and the expected traffic shrinks from one look request, two
// status requests and one download to nothing at all.
TEST(CloudLook, AKeepFolderPicksUpFromTheFurthestStageReached)
{
    // Generating is listed once for each status request: twice here, where the script answers
    // queued and then succeeded, once in the rows whose script succeeds at once, and not at all in
    // the rows that never ask.
    const QStringList full = LookWorld::titles({Phase::preparing, Phase::generating, Phase::generating,
                                                Phase::downloading, Phase::processing});
    for (const KeepCase& c : {
             KeepCase{"nothing kept: a new request under a new key", [](LookWorld&) {}, Sent{1, 2, 1, 0}, full,
                      std::nullopt, "cloud-look-1"},
             KeepCase{"only the key: the request again under that key",
                      [](LookWorld& w) { writeTestFile(w.keep + QStringLiteral("/cloud-look-key"), keptKeyText.toUtf8()); },
                      Sent{1, 2, 1, 0}, full, keptKeyText, "cloud-look-1"},
             KeepCase{"the accepted request: wait for its step, then download",
                      [](LookWorld& w) {
                          // The step is look-7, not the look-1 of a new request, so the wait can
                          // only know it from the kept file.
                          writeAsked(w.keep, QStringLiteral("look-7"), QStringLiteral("look-job-7"));
                          w.backend.scriptStatus(QStringLiteral("look-7"), {w.backend.succeeded(QStringLiteral("look.png"))});
                      },
                      Sent{0, 1, 1, 0}, LookWorld::titles({Phase::preparing, Phase::generating, Phase::downloading, Phase::processing}),
                      std::nullopt, "cloud-kept"},
             KeepCase{"the accepted request and its picture: wait, but no download",
                      [](LookWorld& w) {
                          // The same kept request as in the row above, now with the picture's
                          // bytes beside it. The step is still asked for once and the downloading
                          // phase is still reported, but the download count stays at zero.
                          writeAsked(w.keep, QStringLiteral("look-7"), QStringLiteral("look-job-7"));
                          w.backend.scriptStatus(QStringLiteral("look-7"), {w.backend.succeeded(QStringLiteral("look.png"))});
                          writeTestFile(w.keep + QStringLiteral("/downloaded-image"), pngBytes(drawnPet()));
                      },
                      Sent{0, 1, 0, 0}, LookWorld::titles({Phase::preparing, Phase::generating, Phase::downloading, Phase::processing}),
                      std::nullopt, "cloud-kept"},
             KeepCase{"the plate and the request: no request, no download",
                      [](LookWorld& w) {
                          // No status is scripted for look-7 because none may be requested: with
                          // the plate there, the kept file is needed only for the pet's cloud id.
                          writeAsked(w.keep, QStringLiteral("look-7"), std::nullopt);
                          writeTestFile(w.keep + QStringLiteral("/plate.png"), pngBytes(drawnPet(QSize(1024, 768))));
                      },
                      Sent{0, 0, 0, 0}, LookWorld::titles({Phase::preparing}), std::nullopt, "cloud-kept"},
             KeepCase{"a complete package: returned as it is",
                      [](LookWorld& w) {
                          // The package is written by the generator's own buildDraft, and there is
                          // no cloud-look.json in this row. The expected "cloud-kept" can
                          // therefore only come from the record inside the package.
                          CloudGenerator::buildDraft(w.keep + QStringLiteral("/package"), drawnPet(QSize(1024, 768)),
                                                     CloudPet{"cloud-kept", "KEPT", std::nullopt},
                                                     ObjectID(QStringLiteral("me/tofu-000001")), QStringLiteral("Tofu"),
                                                     QStringLiteral("sit"), QStringLiteral("cat"));
                      },
                      Sent{0, 0, 0, 0}, LookWorld::titles({Phase::preparing}), std::nullopt, "cloud-kept"},
         }) {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps the request counts, the reported phases and the keep
        // folder of one row out of the next.
        LookWorld w;
        // Queued and then succeeded makes the wait ask twice, which is the 2 in the Sent of the
        // first two rows. The later rows never reach look-1 and leave this script unused.
        w.backend.scriptStatus(QStringLiteral("look-1"),
                               {QJsonObject{{"status", "queued"}}, w.backend.succeeded(QStringLiteral("look.png"))});
        c.prepare(w);

        // The photos, a kept plate and a kept still are decoded on a worker.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        const auto outcome = run(w.generator->drawLook(w.request(w.keep)));
        // A failed ASSERT leaves the whole test function, not just this turn of the loop, so the
        // rows after it do not run. It is used where the next lines would read an empty value.
        ASSERT_TRUE(outcome.value) << (outcome.error ? "failed" : "no value");
        // The counter is not tied to this world and may already have been raised, so only the
        // difference to the value taken just before the drawing says anything.
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
        EXPECT_EQ(sent(w), c.sent);
        EXPECT_EQ(w.phases, c.phases);

        // The draft is a complete package in the keep folder.
        const PetDraft& draft = *outcome.value;
        EXPECT_EQ(draft.folder, w.keep + QStringLiteral("/package"));
        // Loading the package again from disk shows that the returned manifest was also saved, not
        // only held in memory.
        const ObjectPackage saved = ObjectPackage::load(draft.folder);
        EXPECT_EQ(saved.manifest, draft.manifest);
        EXPECT_FALSE(draft.still.isNull());
        // With value_or a package that lacks the cloud record shows up as a wrong id, where
        // reading the empty optional would be undefined.
        EXPECT_EQ(CloudPet::read(saved).value_or(CloudPet{}).id, c.cloudId);
        // A pet drawn here records its maker, the person signed in when it was asked for.
        if (c.sent.looks > 0) {
            ASSERT_TRUE(w.rig.client->stored());
            EXPECT_EQ(CloudPet::read(saved).value_or(CloudPet{}).owner, w.rig.client->stored()->userId);
        }

        const std::vector<QJsonObject> bodies = w.lookBodies();
        // Only the first two rows send a request. In the others the kept files must stand in for
        // it, and there is no body to look at.
        if (c.sent.looks > 0) {
            ASSERT_EQ(bodies.size(), 1u);
            const QString key = bodies.front()["request_key"].toString();
            EXPECT_TRUE(lowerUuid.match(key).hasMatch()) << key.toStdString();
            // Set only in the row that kept a key. With an empty folder the key is newly made, so
            // just its shape can be checked.
            if (c.requestKey) {
                EXPECT_EQ(key, *c.requestKey);
            }
            // The key was kept before the request went out, and the accepted request after it.
            EXPECT_EQ(readFile(w.keep + QStringLiteral("/cloud-look-key")), key.toUtf8());
            // The accepted pet is kept with its maker.
            ASSERT_TRUE(w.rig.client->stored());
            // Both sides are compared as parsed objects, so the order of the entries and the
            // spacing in the file do not matter.
            EXPECT_EQ(QJsonDocument::fromJson(readFile(w.keep + QStringLiteral("/cloud-look.json"))).object(),
                      (QJsonObject{{"step", "look-1"},
                                   {"pet", QJsonObject{{"id", "cloud-look-1"}, {"code", "LOOK1"},
                                                       {"owner", w.rig.client->stored()->userId}}},
                                   {"job", "look-job-1"}}));
        }
        // The download is kept byte for byte, and the plate made from it is kept as well; these
        // are the two files the later rows start from.
        if (c.sent.downloads > 0) {
            EXPECT_EQ(readFile(w.keep + QStringLiteral("/downloaded-image")), pngBytes(drawnPet()));
            EXPECT_TRUE(QFileInfo(w.keep + QStringLiteral("/plate.png")).isFile());
        }
        // Nothing of the drawing went to the temporary folder.
        EXPECT_TRUE(w.temporaryFolders(QStringLiteral("tarvel-draft-")).isEmpty());
    }
}

// A kept package is used as it is or not at all. When its still is missing the drawing fails with
// a RasterError and does not fall back to a new request to the service.
TEST(CloudLook, AKeptPackageWhoseStillIsGoneFailsAndSendsNothing)
{
    LookWorld w;
    const QString package = w.keep + QStringLiteral("/package");
    CloudGenerator::buildDraft(package, drawnPet(QSize(1024, 768)), CloudPet{"cloud-kept", "KEPT", std::nullopt},
                               ObjectID(QStringLiteral("me/tofu-000001")), QStringLiteral("Tofu"), QStringLiteral("sit"),
                               std::nullopt);
    // The manifest stays in place, so the folder is still found as a package and the failure comes
    // from the missing picture alone.
    QFile::remove(package + QStringLiteral("/look/still.png"));
    const auto outcome = run(w.generator->drawLook(w.request(w.keep)));
    EXPECT_TRUE(outcome.failedWith<RasterError>());
    EXPECT_EQ(sent(w), Sent{});
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/manifest.json")).isFile()); // left as it was
}

// The keep folder is prepared just as in the plate row of the table above, which succeeds without
// sending anything. The deleted photo is the one difference, so the photos are read even when a
// plate could replace the drawing.
TEST(CloudLook, APhotoThatCanNoLongerBeReadFailsEvenWithAKeptPlate)
{
    LookWorld w;
    writeAsked(w.keep, QStringLiteral("look-7"), std::nullopt);
    writeTestFile(w.keep + QStringLiteral("/plate.png"), pngBytes(drawnPet(QSize(1024, 768))));
    QFile::remove(w.photo);
    const auto outcome = run(w.generator->drawLook(w.request(w.keep)));
    EXPECT_TRUE(outcome.failedWith<RasterError>());
    EXPECT_EQ(sent(w), Sent{});
}

// ---- when the service gives the picture up ----

struct GiveUpCase {
    const char* name;
    // Whether the drawing is given the keep folder; it also decides whether the source photo is
    // still there after the failure.
    bool keeping;
    // Whether the drawing is a redraw of the world's pet, whose key is held in the settings and
    // not in a file.
    bool replacing;
    bool keptWithoutJob; // the attempt resumes a kept request that names no job
    // How many finish requests release the job. It is 0 when the kept request names no job, as a
    // finish request has to carry a job id.
    qsizetype finishes;
};

// A step that the service reports as failed ends the attempt for good: the job is cancelled, the
// account is refreshed once, and the key and the kept request are dropped. Keeping them would make
// the next try wait for the same failed step again.
TEST(CloudLook, APictureThatDidNotComeOutIsReleasedAndItsKeyForgotten)
{
    for (const GiveUpCase& c : {
             GiveUpCase{"keep folder", true, false, false, 1},
             GiveUpCase{"redraw without a keep folder", false, true, false, 1},
             GiveUpCase{"kept request without a job", true, false, true, 0},
         }) {
        SCOPED_TRACE(c.name);
        LookWorld w;
        if (c.keptWithoutJob) {
            writeTestFile(w.keep + QStringLiteral("/cloud-look-key"), keptKeyText.toUtf8());
            // Uses look-1, the step scripted to fail below, so that this resumed request meets the
            // same failure as the new requests of the other rows.
            writeAsked(w.keep, QStringLiteral("look-1"), std::nullopt);
        }
        w.backend.scriptStatus(QStringLiteral("look-1"), {QJsonObject{{"status", "failed"}}});
        const std::optional<QString> keep = c.keeping ? std::optional<QString>(w.keep) : std::nullopt;
        const std::optional<ObjectID> replacing = c.replacing ? std::optional<ObjectID>(w.pet) : std::nullopt;

        const auto outcome = run(w.generator->drawLook(w.request(keep, replacing)));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(failureKind(outcome.error), Kind::notDrawn);
        EXPECT_EQ(w.rig.cloud.count(finishPath), c.finishes);
        // The count above gives the number of finish requests; this loop checks that each of them
        // cancels the job of this very drawing.
        for (const FakeCloud::Request& r : w.rig.cloud.requests())
            if (r.path == finishPath) {
                EXPECT_EQ(r.json(), (QJsonObject{{"job_id", "look-job-1"}, {"status", "cancelled"}}));
            }
        EXPECT_EQ(w.refreshes, 1);
        // This says most in the redraw row, since only a redraw puts its key into the settings.
        // The two file checks that follow matter in the rows with a keep folder.
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::lookKeysKey()), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(w.keep + QStringLiteral("/cloud-look.json")));
        EXPECT_FALSE(QFileInfo::exists(w.keep + QStringLiteral("/cloud-look-key")));
        // A draft folder of its own is gone; one in the keep folder stays with the photo.
        EXPECT_TRUE(w.temporaryFolders(QStringLiteral("tarvel-draft-")).isEmpty());
        EXPECT_EQ(QFileInfo(w.keep + QStringLiteral("/package/source/photo.png")).isFile(), c.keeping);

        // The next attempt asks afresh under a new key.
        const std::vector<QJsonObject> before = w.lookBodies();
        // Both steps are scripted because the rows differ in how many requests went out before.
        // The first two rows already sent one and now get their second step, while the row that
        // resumed a kept request sends its first one here and gets look-1.
        for (const QString& step : {QStringLiteral("look-1"), QStringLiteral("look-2")})
            w.backend.scriptStatus(step, {w.backend.succeeded(QStringLiteral("look.png"))});
        const auto again = run(w.generator->drawLook(w.request(keep, replacing)));
        ASSERT_TRUE(again.value);
        const std::vector<QJsonObject> after = w.lookBodies();
        // Exactly one more request proves that the second attempt did not resume the given-up one.
        ASSERT_EQ(after.size(), before.size() + 1);
        const QString newKey = after.back()["request_key"].toString();
        EXPECT_TRUE(lowerUuid.match(newKey).hasMatch());
        // The resumed row sent no request in its first attempt, so there is no earlier body to
        // compare with. The check against the kept key below covers that row.
        if (!before.empty()) {
            EXPECT_NE(newKey, before.back()["request_key"].toString());
        }
        EXPECT_NE(newKey, keptKeyText);
    }
}

// Three attempts share one keep folder: one is stopped, one cannot fetch its result, and one
// succeeds. The first two must leave the kept request in place and must not cancel the job, or the
// third would have nothing to wait for.
TEST(CloudLook, OtherFailuresOfTheWaitKeepEverythingForWaitingAgain)
{
    LookWorld w;
    // The service holds the picture; the user stops the drawing while it waits.
    std::stop_source stop;
    // Stopping from inside the status request makes sure that the look request has already been
    // accepted and written to the keep folder. The handler refers to the local stop source, so it
    // is cleared before the next attempt.
    w.backend.onStatus = [&stop](const QString&) { stop.request_stop(); };
    const auto stopped = run(w.generator->drawLook(w.request(w.keep, std::nullopt, stop.get_token())));
    EXPECT_TRUE(stopped.failedWith<CancellationError>());
    EXPECT_TRUE(QFileInfo(w.keep + QStringLiteral("/cloud-look.json")).isFile());
    EXPECT_TRUE(QFileInfo(w.keep + QStringLiteral("/cloud-look-key")).isFile());
    EXPECT_EQ(w.rig.cloud.count(finishPath), 0);
    // A give-up refreshes the account once; a stop by the user does not, because the job is still
    // running at the service.
    EXPECT_EQ(w.refreshes, 0);

    // A result that cannot be fetched is not the service giving up either.
    w.backend.onStatus = nullptr;
    w.backend.scriptStatus(QStringLiteral("look-1"), {w.backend.succeeded(QStringLiteral("missing.png"))});
    const auto missing = run(w.generator->drawLook(w.request(w.keep)));
    // The kind is the same notDrawn as for a real give-up, so it cannot tell the two apart. What
    // differs is that the kept request is still there and no finish request went out.
    EXPECT_EQ(failureKind(missing.error), Kind::notDrawn);
    EXPECT_TRUE(QFileInfo(w.keep + QStringLiteral("/cloud-look.json")).isFile());
    EXPECT_EQ(w.rig.cloud.count(finishPath), 0);

    // Waiting again for the same step finishes the drawing; the service was asked once.
    w.backend.scriptStatus(QStringLiteral("look-1"), {w.backend.succeeded(QStringLiteral("look.png"))});
    const auto done = run(w.generator->drawLook(w.request(w.keep)));
    ASSERT_TRUE(done.value);
    // Counted over all three attempts: the second and the third only waited for the step that the
    // first one was given.
    EXPECT_EQ(w.rig.cloud.count(lookPath), 1);
}

// ---- a redraw keeps its key in the settings ----

TEST(CloudLook, AnInterruptedRedrawSendsTheSameKeyAgainAndForgetsItOnceDrawn)
{
    LookWorld w;
    const std::optional<ObjectPackage> installed = w.shelf.templateFor(w.pet);
    ASSERT_TRUE(installed);
    // Gives the installed pet a cloud record, from which the redraw takes the pet_id that is
    // checked below.
    CloudPet::write(CloudPet{"cloud-tofu", "TOFU", std::nullopt}, installed->root());

    std::stop_source stop;
    w.backend.onStatus = [&stop](const QString&) { stop.request_stop(); };
    // Without a keep folder, the key in the settings is all that survives the interruption; the
    // draft's temporary folder is removed.
    const auto interrupted = run(w.generator->drawLook(w.request(std::nullopt, w.pet, stop.get_token())));
    EXPECT_TRUE(interrupted.failedWith<CancellationError>());
    ASSERT_EQ(w.lookBodies().size(), 1u);
    const QJsonObject first = w.lookBodies().front();
    EXPECT_EQ(first["pet_id"].toString(), QStringLiteral("cloud-tofu"));
    const QString key = first["request_key"].toString();
    EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::lookKeysKey()), key);
    EXPECT_TRUE(w.temporaryFolders(QStringLiteral("tarvel-draft-")).isEmpty());

    // After a restart: a new generator on the same settings.
    w.backend.onStatus = nullptr;
    w.backend.scriptStatus(QStringLiteral("look-1"), {w.backend.succeeded(QStringLiteral("look.png"))});
    CloudGenerator::Environment environment;
    environment.client = w.rig.client.get();
    environment.forge = w.forge.get();
    environment.monotonic = [&w] { return w.monotonic; };
    environment.refreshAccount = [&w] { return w.refresh(); };
    CloudGenerator restarted(std::move(environment));
    const auto drawn = run(restarted.drawLook(w.request(std::nullopt, w.pet)));
    ASSERT_TRUE(drawn.value);
    // The accepted step was not kept, so the restarted drawing has to send its request again,
    // unlike one with a keep folder. The unchanged key marks both bodies as the same request.
    ASSERT_EQ(w.lookBodies().size(), 2u);
    EXPECT_EQ(w.lookBodies().back()["request_key"].toString(), key);
    // Once the pet is drawn the key must go, or a later redraw would repeat this request instead
    // of asking for a new picture.
    EXPECT_EQ(restarted.savedEntry(w.pet.rawValue, CloudGenerator::lookKeysKey()), std::nullopt);
    // The draft lies in a temporary folder of its own, which the caller installs from.
    EXPECT_EQ(w.temporaryFolders(QStringLiteral("tarvel-draft-")).size(), 1);
    EXPECT_TRUE(drawn.value->folder.startsWith(w.temporary + QStringLiteral("/tarvel-draft-")));
}

// ---- the request ----

namespace {

// Gives a null image for a wrong prefix, for broken base64 and for bytes that are not a JPEG, so
// callers need to check only the image.
QImage decodedImage(const QString& dataURL)
{
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!dataURL.startsWith(prefix))
        return {};
    // By default Qt skips characters that do not belong to base64. With this option a single stray
    // one, such as a line break, empties the result and the decoding fails.
    const QByteArray bytes = QByteArray::fromBase64(dataURL.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader has only a buffer and no file name, so the format is detected from the bytes
    // themselves and not taken from what the URL claims.
    if (reader.format() != "jpeg")
        return {};
    return reader.read();
}

} // namespace

TEST(CloudLook, PhotosTravelAsSingleLineJpegDataURLsWithoutTransparency)
{
    LookWorld w;
    const QString second = w.temp.file(QStringLiteral("photos/second.png"));
    const QString third = w.temp.file(QStringLiteral("photos/third.png"));
    // 300 by 600 is expected to arrive unchanged. The third photo below is there only to be left
    // out of the request.
    writeTestFile(second, pngBytes(halfPhoto(QSize(300, 600))));
    writeTestFile(third, pngBytes(halfPhoto(QSize(50, 50))));
    w.backend.scriptStatus(QStringLiteral("look-1"), {w.backend.succeeded(QStringLiteral("look.png"))});
    LookRequest request = w.request();
    request.photos = {w.photo, second, third};
    const auto outcome = run(w.generator->drawLook(std::move(request)));
    ASSERT_TRUE(outcome.value);

    ASSERT_EQ(w.lookBodies().size(), 1u);
    const QJsonArray images = w.lookBodies().front()["images"].toArray();
    ASSERT_EQ(images.size(), 2); // at most two photos are sent
    const QSize expected[] = {QSize(1024, 768), QSize(300, 600)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString url = images[i].toString();
        EXPECT_FALSE(url.contains(u'\n') || url.contains(u'\r') || url.contains(u' '));
        const QImage image = decodedImage(url);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), expected[i]);
        // A JPEG can never have an alpha channel, so this alone does not show what became of the
        // transparent part. The colours sampled below do.
        EXPECT_FALSE(image.hasAlphaChannel());
        // The transparent half lies on white; the blue half stays blue.
        const QColor clear = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
        // The limits leave room for JPEG's losses. In the first image the samples lie at (768,
        // 384) and (256, 384), the middle of each half and far from the edge between them, where
        // the colours blur. Transparency turned to black would give values near 0 here.
        EXPECT_GT(clear.red(), 240);
        EXPECT_GT(clear.green(), 240);
        const QColor blue = image.pixelColor(image.width() / 4, image.height() / 2);
        EXPECT_GT(blue.blue(), 180);
        EXPECT_LT(blue.red(), 60);
    }
    // The photos were kept in the draft as its source photos.
    EXPECT_TRUE(QFileInfo(outcome.value->folder + QStringLiteral("/source/photo.png")).isFile());
    EXPECT_TRUE(QFileInfo(outcome.value->folder + QStringLiteral("/source/photo-2.png")).isFile());
}

// A null picture has to throw, because an empty data URL would otherwise travel to the service as
// if it were a photo.
TEST(CloudLook, APictureThatCannotBeEncodedIsUnreadableNotAnEmptyURL)
{
    try {
        const QString url = CloudGenerator::jpegDataURL(QImage());
        ADD_FAILURE() << "encoded a null picture as " << url.left(40).toStdString();
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
    }
    // A real picture gives a JPEG of its size, quality 92 showing in the bytes' size.
    const QString url = CloudGenerator::jpegDataURL(halfPhoto(QSize(64, 48)));
    // A null image has the size 0 by 0, so this one check also covers the prefix, the base64 and
    // the format.
    EXPECT_EQ(decodedImage(url).size(), QSize(64, 48));
}

struct BodyCase {
    const char* name;
    PetCard card;
    QJsonObject expected; // the keys of the body besides images, request_key, local_object_id and name
};

// The varying entries are taken out of the body first and checked one by one. The rest must equal
// the expected object exactly, so an extra or a missing entry fails the row.
TEST(CloudLook, TheRequestDescribesThePetFromItsCard)
{
    const QDateTime born(QDate(2021, 5, 1), QTime(12, 0), Qt::UTC);
    // One day after the start of 2001 in UTC, which is where the 86400.0 of cameHome comes from:
    // dates travel as seconds counted from 2001-01-01. UTC keeps the number the same in every time
    // zone.
    const QDateTime home(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC);
    // The blank look is left out of "about" but stays in the card. A species outside the catalog
    // is sent under its raw name and adds nothing to "about". A sex of unknown is sent as
    // "unknown", while a species or sex that is not set has no entry at all.
    for (const BodyCase& c : {
             BodyCase{"a cat with breed and looks",
                      PetCard(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("striped"), QStringLiteral(" ")},
                              PetCard::Sex::female, born, true, home),
                      QJsonObject{{"about", "cat: Tabby, striped"},
                                  {"species", "cat"},
                                  {"breed", "Tabby"},
                                  {"sex", "female"},
                                  {"card", QJsonObject{{"species", "cat"},
                                                       {"breed", "Tabby"},
                                                       {"looks", QJsonArray{"striped", " "}},
                                                       {"sex", "female"},
                                                       {"birthday", Clock::referenceSeconds(born)},
                                                       {"birthdayIsApproximate", true},
                                                       {"cameHome", 86400.0}}}}},
             BodyCase{"a species the catalog does not know, nothing else",
                      PetCard(QStringLiteral("axolotl"), std::nullopt, {}, PetCard::Sex::unknown, std::nullopt, false, std::nullopt),
                      QJsonObject{{"about", ""},
                                  {"species", "axolotl"},
                                  {"sex", "unknown"},
                                  {"card", QJsonObject{{"species", "axolotl"}, {"looks", QJsonArray{}}, {"sex", "unknown"},
                                                       {"birthdayIsApproximate", false}}}}},
             BodyCase{"no species and no sex",
                      PetCard(std::nullopt, std::nullopt, {QStringLiteral("fluffy")}, std::nullopt, std::nullopt, false, std::nullopt),
                      QJsonObject{{"about", "fluffy"},
                                  {"card", QJsonObject{{"looks", QJsonArray{"fluffy"}}, {"birthdayIsApproximate", false}}}}},
         }) {
        SCOPED_TRACE(c.name);
        LookWorld w;
        w.backend.scriptStatus(QStringLiteral("look-1"), {w.backend.succeeded(QStringLiteral("look.png"))});
        LookRequest request = w.request();
        request.card = c.card;
        const auto outcome = run(w.generator->drawLook(std::move(request)));
        ASSERT_TRUE(outcome.value);
        ASSERT_EQ(w.lookBodies().size(), 1u);
        QJsonObject body = w.lookBodies().front();
        EXPECT_EQ(body.take("name").toString(), QStringLiteral("Tofu"));
        // The id sent has to be the one the draft ends up with, so that the service's record and
        // the local pet belong together.
        EXPECT_EQ(body.take("local_object_id").toString(), outcome.value->manifest.id.rawValue);
        EXPECT_TRUE(body.take("images").isArray());
        EXPECT_TRUE(lowerUuid.match(body.take("request_key").toString()).hasMatch());
        EXPECT_EQ(body, c.expected);
        // A new drawing leaves no key in the settings.
        EXPECT_EQ(w.settings.string(CloudGenerator::lookKeysKey()), std::nullopt);
    }
}

// ---- recognition ----

namespace {

// Answers the labels set for each photo file's name.
struct NamedLabels : PhotoClassifier {
    std::map<QString, std::vector<PhotoLabel>> labels;
    std::vector<PhotoLabel> classify(const QString& path) const override
    {
        // Only the file name is looked up, so the photos in the table need no folder and no real
        // file.
        const auto found = labels.find(QFileInfo(path).fileName());
        // An unlisted name gives an empty list, the answer of a classifier that cannot tell. That
        // is different from labels that name no animal, and the last row depends on it.
        return found == labels.end() ? std::vector<PhotoLabel>{} : found->second;
    }
};

} // namespace

// The photos are taken in order and the first one with a known kind decides. The noAnimal warning
// needs either no photos at all or labels without any subject among them.
TEST(CloudLook, RecognitionTakesTheFirstPhotoWithAnAnimalKind)
{
    struct Case {
        const char* name;
        QStringList photos;
        Recognition expected;
    };
    // Sets only the two fields the rows differ in; the others keep their defaults and are still
    // part of the comparison.
    const auto guess = [](std::optional<QString> species, bool noAnimal) {
        Recognition r;
        r.species = std::move(species);
        r.noAnimal = noAnimal;
        return r;
    };
    // One classifier serves all the rows, as its labels do not change after this setup.
    auto classifier = std::make_shared<NamedLabels>();
    // "teddy bear" is a subject without a kind, "kitten" leads to the kind cat, and "car" and
    // "sky" are neither.
    classifier->labels = {{"toy.png", {{"teddy bear", 0.9f}}},
                          {"dog.png", {{"dog", 0.8f}}},
                          {"cat.png", {{"kitten", 0.7f}}},
                          {"car.png", {{"car", 0.9f}}},
                          {"sky.png", {{"sky", 0.9f}}}};
    // One subject is enough to hold the warning back: car and sky together give noAnimal, car and
    // toy do not, although neither pair yields a species.
    for (const Case& c : {
             Case{"no photos", {}, guess(std::nullopt, true)},
             Case{"a subject of any kind, then a dog", {"toy.png", "dog.png"}, guess(QStringLiteral("dog"), false)},
             Case{"a cat first wins over a dog", {"cat.png", "dog.png"}, guess(QStringLiteral("cat"), false)},
             Case{"neither a kind nor a subject", {"car.png", "sky.png"}, guess(std::nullopt, true)},
             Case{"a subject but no kind", {"car.png", "toy.png"}, guess(std::nullopt, false)},
             Case{"a classifier that cannot tell does not warn", {"unknown.png"}, guess(std::nullopt, false)},
         }) {
        SCOPED_TRACE(c.name);
        LookWorld w;
        w.generator->useClassifier(classifier);
        PetGenerator& generator = *w.generator; // answered through the generators' interface
        const auto outcome = run(generator.recognize(c.photos, {}));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, c.expected);
        EXPECT_TRUE(w.rig.cloud.requests().isEmpty()); // nothing is sent
    }
}
