// Draft packages from a drawn look: the box height that follows from how much of its stage the pet
// fills, the files a draft holds, and the kitten drafts of litters fetched from the fake backend.

#include "CloudLookWorld.h"

#include "cloud/CloudPet.h"
#include "generation/GenerationFiles.h"
#include "generation/PetCanvas.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <Files.h>
#include <JSONCoding.h>

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A 1024 × 768 plate (placed on the canvas unscaled, its top at row 208) with an opaque block
// 200 pixels wide over the plate's rows [top, bottom).
QImage plateWithRows(int top, int bottom)
{
    // Painted in plate coordinates. The fill is needed because a new QImage holds undefined
    // pixels, and a stray opaque one would change the measured height of the block.
    QImage image(1024, 768, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The rectangle takes a height, not a last row, so the lowest painted row is bottom - 1 and
    // `bottom` itself is the first empty row. The ground checks below count on that.
    painter.fillRect(QRect(400, top, 200, bottom - top), QColor(90, 60, 40));
    return image;
}

const CloudPet drawn{"cloud-drawn", "DRAWN", std::nullopt};

QByteArray bytesOf(const QString& path)
{
    // A file that can't be opened reads as empty bytes, so two missing files would compare equal.
    // A test that compares files this way has to check as well that one of them holds a picture.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The expected heights are 0.55 / ratio, held between 0.4 and 3.0. A ratio of 0.25 gives 2.2 and
// 0.5 gives 1.1; 0.18 would give about 3.06 and is cut to 3.0, while 2.0 would give 0.275 and is
// raised to 0.4. The ratio 1.375 lands exactly on the lower bound.
TEST(CloudDraft, TheBoxHeightFollowsTheShareOfTheStageThePetFills)
{
    struct Case {
        double ratio;
        double height;
    };
    for (const Case& c : {Case{0.05, 3.0}, Case{0.0999, 3.0}, Case{0.1, 3.0}, Case{0.18, 3.0}, Case{0.25, 2.2},
                          Case{0.5, 1.1}, Case{1.0, 0.55}, Case{1.375, 0.4}, Case{2.0, 0.4}}) {
        SCOPED_TRACE(c.ratio);
        EXPECT_NEAR(CloudGenerator::draftHeight(c.ratio), c.height, 1e-9);
    }
}

TEST(CloudDraft, ABuiltDraftIsSizedFromItsMeasuredPicture)
{
    // Ground at plate row `bottom` + 208; below row 673 the stage reaches the canvas top, so it
    // is 208 + bottom + 97.92 high, else 979.2.
    struct Case {
        // With bottom at 600 the stage is 208 + 600 + 97.92 = 905.92 high. Rows 328 to 600 are 272
        // high, a share of about 0.30, so the box is about 1.83 high. Rows 555 to 600 are a share
        // of about 0.05, which would give about 11 and is capped at 3.0.
        const char* name;
        int top, bottom;
        double height;
        double foot;
    };
    // The last case has its ground below row 673, so the stage stays at 979.2 and the foot is
    // 97.92 / 979.2 = 0.1. In the others the stage is shorter, and the same 97.92 under the ground
    // makes a larger share, about 0.108.
    for (const Case& c : {
             Case{"5 % of the stage", 555, 600, 3.0, 97.92 / 905.92},
             Case{"just over 10 %", 509, 600, 3.0, 97.92 / 905.92},
             Case{"about 30 %", 328, 600, 0.55 / (272 / 905.92), 97.92 / 905.92},
             Case{"half the stage", 147, 600, 0.55 / (453 / 905.92), 97.92 / 905.92},
             Case{"a full stage", 10, 760, 0.55 / (750 / 979.2), 0.1},
         }) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString package = folder.file(QStringLiteral("draft"));
        const PetDraft draft = CloudGenerator::buildDraft(package, plateWithRows(c.top, c.bottom), drawn,
                                                          ObjectID(QStringLiteral("me/tofu-000001")), QStringLiteral("Tofu"),
                                                          QStringLiteral("sit"), std::nullopt);
        EXPECT_NEAR(draft.manifest.size.height, c.height, 1e-6);
        EXPECT_NEAR(draft.manifest.size.foot, c.foot, 1e-6);
        // Read back from the package folder, so this checks the record that was written and not a
        // value held in memory. For a block ending at plate row 600 the ground is canvas row 808.
        const PetCanvas record = decodeJSON<PetCanvas>(readFile(package + u'/' + GenerationFiles::canvasRecord));
        EXPECT_EQ(record.ground, 208 + c.bottom);
    }
}

TEST(CloudDraft, ADraftHoldsThePlateCanvasStillAndRecords)
{
    TempFolder folder;
    const QString package = folder.file(QStringLiteral("draft"));
    // A plate smaller than the box: written as given, placed on the canvas fitted.
    const QImage plate = drawnPet(QSize(512, 384));
    // A species is given here, unlike in the sizing test, so that it turns up as the second tag
    // below.
    const PetDraft draft = CloudGenerator::buildDraft(package, plate, drawn, ObjectID(QStringLiteral("me/tofu-000001")),
                                                      QStringLiteral("Tofu"), QStringLiteral("sit"), QStringLiteral("cat"));
    EXPECT_EQ(draft.folder, package);

    const QImage writtenPlate = Raster::image(package + QStringLiteral("/source/plates/sit.png"));
    EXPECT_EQ(writtenPlate.size(), QSize(512, 384));
    // The canvas has a fixed size whatever the plate measures; only the plate file keeps the 512 ×
    // 384 it came with.
    EXPECT_EQ(Raster::image(package + QStringLiteral("/source/canvas/sit.png")).size(), QSize(1904, 1088));
    EXPECT_EQ(bytesOf(package + QStringLiteral("/look/still.png")), bytesOf(package + QStringLiteral("/look/poses/sit.png")));
    // Loading the still proves that the equal bytes above are a real picture, and ties the file on
    // disk to the image the draft hands back.
    const QImage still = Raster::image(package + QStringLiteral("/look/still.png"));
    EXPECT_EQ(still.height(), 640);
    EXPECT_EQ(still.size(), draft.still.size());

    // The package is loaded afresh from disk, so a manifest field that was set in memory but not
    // saved would show up as a difference.
    const ObjectPackage saved = ObjectPackage::load(package);
    EXPECT_EQ(saved.manifest, draft.manifest);
    EXPECT_EQ(draft.manifest.id, ObjectID(QStringLiteral("me/tofu-000001")));
    // The order counts, as vectors are compared: "pet" comes first, then the species.
    EXPECT_EQ(draft.manifest.tags, (std::vector<QString>{QStringLiteral("pet"), QStringLiteral("cat")}));
    EXPECT_EQ(draft.manifest.name, (LocalizedText{{QStringLiteral("zh-Hans"), QStringLiteral("Tofu")},
                                                  {QStringLiteral("en"), QStringLiteral("Tofu")}}));
    EXPECT_EQ(CloudPet::read(saved), drawn);
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/source/photo.png")));
}

// The cut-out error has to reach the caller as it is, and since it comes before a manifest is
// written, the folder can't be loaded as a package afterwards.
TEST(CloudDraft, APlateWithNothingOnItIsRefused)
{
    TempFolder folder;
    QImage empty(1024, 768, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    EXPECT_THROW(CloudGenerator::buildDraft(folder.file(QStringLiteral("draft")), empty, drawn,
                                            ObjectID(QStringLiteral("me/tofu-000001")), QStringLiteral("Tofu"),
                                            QStringLiteral("sit"), std::nullopt),
                 CutoutError);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("draft/manifest.json"))));
}

// ---- kittens ----

TEST(CloudDraft, AKittenIsTaggedAndSmallerThanADrawnPetOfTheSamePicture)
{
    struct Case {
        const char* name;
        std::optional<QString> species;
        // Without a species its tag is left out rather than written empty, and "kitten" stays last
        // in both cases.
        std::vector<QString> tags;
    };
    for (const Case& c : {
             Case{"a cat", QStringLiteral("cat"), {QStringLiteral("pet"), QStringLiteral("cat"), QStringLiteral("kitten")}},
             Case{"no species", std::nullopt, {QStringLiteral("pet"), QStringLiteral("kitten")}},
         }) {
        SCOPED_TRACE(c.name);
        LookWorld w;
        w.backend.putResult(QStringLiteral("kitten.png"), pngBytes(drawnPet()));
        // The first reply is still pending and the second carries the result, so the draft has to
        // wait through one more request. That is why two status requests are counted at the end.
        w.backend.scriptStatus(QStringLiteral("kitten-1"), {QJsonObject{{"status", "queued"}, {"queue_position", 2}},
                                                            w.backend.succeeded(QStringLiteral("kitten.png"))});
        const CloudPet kitten{"cloud-kitten", "KIT", std::nullopt};
        const auto outcome = run(w.generator->kittenDraft(QStringLiteral("kitten-1"), kitten, QStringLiteral("Pip"),
                                                          c.species, profile()));
        ASSERT_TRUE(outcome.value) << (outcome.error ? "failed" : "");
        const PetDraft& draft = *outcome.value;
        EXPECT_EQ(draft.manifest.tags, c.tags);
        // A finished draft stays in its temporary folder for the caller; the count below shows
        // that no second folder was made along the way.
        EXPECT_TRUE(draft.folder.startsWith(w.temporary + QStringLiteral("/tarvel-kitten-")));
        EXPECT_EQ(w.temporaryFolders(QStringLiteral("tarvel-kitten-")).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(draft.folder + QStringLiteral("/source/photo.png")));
        const ObjectPackage saved = ObjectPackage::load(draft.folder);
        EXPECT_EQ(saved.manifest, draft.manifest);
        EXPECT_EQ(CloudPet::read(saved), kitten);
        EXPECT_TRUE(draft.manifest.id.rawValue.startsWith(QStringLiteral("me/pip-"), Qt::CaseInsensitive))
            << draft.manifest.id.rawValue.toStdString();
        EXPECT_EQ(draft.manifest.look.poses.count(QStringLiteral("sit")), 1u);

        // The same picture drawn as a pet: the kitten is 0.65 of its height.
        TempFolder other;
        // Built from the same picture, plate steps and species, so the kitten's scale is the one
        // thing that can make the two heights differ.
        const PetDraft grown = CloudGenerator::buildDraft(other.file(QStringLiteral("grown")),
                                                          CloudGenerator::makePlate(pngBytes(drawnPet())), kitten,
                                                          draft.manifest.id, QStringLiteral("Pip"), QStringLiteral("sit"),
                                                          c.species);
        // The factor applies to the finished height, after its bounds: a pet of 2.2 would give a
        // kitten of 1.43. The foot is a share of the stage and not a length, so it doesn't shrink
        // along.
        EXPECT_NEAR(draft.manifest.size.height, grown.manifest.size.height * 0.65, 1e-9);
        EXPECT_EQ(draft.manifest.size.foot, grown.manifest.size.foot);
        EXPECT_EQ(w.rig.cloud.count(statusPath), 2);
        EXPECT_EQ(w.backend.resultRequests(), QStringList{QStringLiteral("kitten.png")});
    }
}

TEST(CloudDraft, AKittenThatDidNotComeOutLeavesNoFolder)
{
    LookWorld w;
    // One final reply and no picture: the wait itself fails, before there is anything to download
    // or to build.
    w.backend.scriptStatus(QStringLiteral("kitten-1"), {QJsonObject{{"status", "abandoned"}}});
    const auto failed = run(w.generator->kittenDraft(QStringLiteral("kitten-1"), CloudPet{"k", "K", std::nullopt},
                                                     QStringLiteral("Pip"), std::nullopt, profile()));
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.failedWith<CloudGenerator::Failure>());
    // A picture with nothing on it: the cut-out finds nothing, and no folder is left.
    QImage blank(800, 600, QImage::Format_ARGB32);
    // At 800 × 600 the picture has the plate's own 4:3 shape and is opaque, so fitting leaves no
    // transparent margin and the cut-out has to run. One flat colour gives it nothing to separate.
    blank.fill(QColor(90, 90, 90));
    w.backend.putResult(QStringLiteral("blank.png"), pngBytes(blank));
    w.backend.scriptStatus(QStringLiteral("kitten-2"), {w.backend.succeeded(QStringLiteral("blank.png"))});
    const auto blankOutcome = run(w.generator->kittenDraft(QStringLiteral("kitten-2"), CloudPet{"k", "K", std::nullopt},
                                                           QStringLiteral("Pip"), std::nullopt, profile()));
    EXPECT_TRUE(blankOutcome.failedWith<CutoutError>());
    // Checked after both failures, so it covers a wait that failed as well as a picture that was
    // fetched and then refused.
    EXPECT_TRUE(w.temporaryFolders(QStringLiteral("tarvel-kitten-")).isEmpty());
    EXPECT_EQ(w.rig.cloud.count(finishPath), 0);
    EXPECT_EQ(w.refreshes, 0);
}
