#include "generation/GenerationFiles.h"
#include "generation/PetCanvas.h"
#include "pictures/Bitmap.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <TempFolder.h>

#include <Files.h>
#include <GenerationProfile.h>
#include <LocalizedText.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// A transparent picture with an opaque rectangle.
QImage pictureWithBlock(QSize size, QRect block, QColor colour = QColor(200, 80, 40))
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(block, colour);
    painter.end();
    return image;
}

std::array<quint8, 4> pixelAt(const QImage& image, int x, int y)
{
    return Bitmap::from(image)->pixel(x, y);
}

} // namespace

TEST(PetCanvas, makeKeepsTheStageInsideTheCanvas)
{
    struct Case {
        const char* name;
        double ground;
        double y;
        double height;
    };
    const Case cases[] = {
        {"ground near the bottom: the stage ends at the canvas", 1050, 108.79999999999995, 979.2},
        {"ground at 500: the stage starts at the top", 500, 0, 500 + 97.92000000000002},
        {"ground 900", 900, 900 + 97.92000000000002 - 979.2, 979.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PetCanvas canvas = PetCanvas::make(c.ground);
        EXPECT_EQ(canvas.stage.x(), 361.76);
        EXPECT_EQ(canvas.stage.width(), 1180.48);
        EXPECT_EQ(canvas.stage.y(), c.y);
        EXPECT_EQ(canvas.stage.height(), c.height);
        EXPECT_EQ(canvas.ground, c.ground);
    }
}

TEST(PetCanvas, cutSizesAndDamagedRecords)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QRectF stage;
        double ground;
        int height;
        std::optional<QSize> size;
    };
    const Case cases[] = {
        {"still of the full stage", QRectF(361.76, 108.79999999999995, 1180.48, 979.2), 1050, 640, QSize(772, 640)},
        {"clip frame of the full stage", QRectF(361.76, 108.79999999999995, 1180.48, 979.2), 1050, 256, QSize(309, 256)},
        {"zero height", QRectF(0, 0, 100, 0), 10, 256, std::nullopt},
        {"negative height", QRectF(0, 0, 100, -5), 10, 256, std::nullopt},
        {"not a number", QRectF(nan, 0, 100, 100), 10, 256, std::nullopt},
        {"infinite ground", QRectF(0, 0, 100, 100), inf, 256, std::nullopt},
        {"too narrow", QRectF(0, 0, 0.001, 100), 10, 256, std::nullopt},
        {"too wide", QRectF(0, 0, 1e9, 1), 10, 256, std::nullopt},
        {"widest allowed", QRectF(0, 0, 64, 1), 10, 256, QSize(16384, 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PetCanvas canvas{c.stage, c.ground};
        EXPECT_EQ(canvas.cutSize(c.height), c.size);
        const QImage cut = canvas.crop(pictureWithBlock(QSize(1904, 1088), QRect(500, 500, 100, 100)), c.height);
        EXPECT_EQ(cut.isNull(), !c.size);
        if (c.size) {
            EXPECT_EQ(cut.size(), *c.size);
        }
    }
    EXPECT_EQ(PetCanvas::make(1050).frameSize(), QSize(309, 256));
}

TEST(PetCanvas, cropRoundsTheStageOutwardAndStretches)
{
    // Columns 361 and 1542 are the first and last the stage touches (361.76 … 1542.24); rows 108
    // and 1087. A one-pixel red frame exactly there must reach all four edges of a cut at the
    // stage's own pixel size, and nothing outside it may show.
    QImage canvas = pictureWithBlock(QSize(1904, 1088), QRect(0, 0, 1904, 1088), QColor(0, 0, 255));
    {
        QPainter painter(&canvas);
        painter.fillRect(QRect(361, 108, 1182, 980), QColor(255, 0, 0));
        painter.fillRect(QRect(362, 109, 1180, 978), QColor(0, 255, 0));
    }
    const PetCanvas stage = PetCanvas::make(1050);
    // 980 rows high: the cut holds 1182 × 980 pixels, so the stretch is nearly 1:1 and the
    // outermost columns and rows stay red.
    const QImage cut = stage.crop(canvas, 980);
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(cut.size(), QSize(1181, 980));
    for (QPoint p : {QPoint(0, 490), QPoint(1180, 490), QPoint(590, 0), QPoint(590, 979)}) {
        SCOPED_TRACE(p.x() * 10000 + p.y());
        const auto px = pixelAt(cut, p.x(), p.y());
        EXPECT_GT(px[0], 120);
        EXPECT_EQ(px[2], 0) << "a blue column outside the stage showed";
    }
    EXPECT_EQ(pixelAt(cut, 590, 490), (std::array<quint8, 4>{0, 255, 0, 255}));
}

TEST(PetCanvas, jsonShape)
{
    const PetCanvas canvas = PetCanvas::make(1050);
    const JSONValue json = toJSON(canvas);
    const JSONValue::Object& o = *json.object();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.at("stage").serialized(), "[[361.76,108.79999999999995],[1180.48,979.2]]");
    EXPECT_EQ(o.at("ground").serialized(), "1050");
    EXPECT_EQ(decodeJSON<PetCanvas>(json.serialized()), canvas);

    EXPECT_EQ(decodeJSON<PetCanvas>(R"({"stage":[[1,2],[3,4]],"ground":5,"other":true})"),
              (PetCanvas{QRectF(1, 2, 3, 4), 5}));
    for (const char* bad : {R"({"stage":[[1,2],[3,4]]})", R"({"ground":5})", R"({"stage":[[1,2],[3]],"ground":5})",
                            R"({"stage":[1,2,3,4],"ground":5})", R"({"stage":[[1,2],[3,4]],"ground":"5"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeJSON<PetCanvas>(QByteArray(bad)), DecodeError);
    }
}

TEST(PetCanvas, canvasPictureStandsOnTheGround)
{
    // 1024 × 768 with content rows 100 … 599: the fitted picture is the picture itself, its
    // content bottom 600.
    const QImage pet = pictureWithBlock(QSize(1024, 768), QRect(300, 100, 400, 500));
    struct Case {
        const char* name;
        QImage picture;
        std::optional<double> ground;
        int top; // where row 100 of the picture lands minus 100
    };
    const Case cases[] = {
        {"no ground: default top", pet, std::nullopt, 208},
        {"ground 900: bottom row on it", pet, 900.0, 300},
        {"nothing solid: default top", pictureWithBlock(QSize(1024, 768), QRect(300, 100, 400, 500), QColor(0, 0, 0, 100)), 900.0, 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage placed = canvasPicture(c.picture, c.ground);
        ASSERT_EQ(placed.size(), QSize(1904, 1088));
        const auto box = Raster::opaqueBounds(placed, 16);
        ASSERT_TRUE(box);
        EXPECT_EQ(*box, QRect(440 + 300, c.top + 100, 400, 500));
    }
    EXPECT_TRUE(canvasPicture(QImage(), 900.0).isNull());
}

TEST(PetCanvas, magentaMarkerStandsRightOfThePet)
{
    // Box x 100 … 299 (width 200), y 50 … 249, bottom 250: side round(200 × 0.3) = 60, left edge
    // 300 + 4 (+ 30 for the half offset).
    const QImage pet = pictureWithBlock(QSize(600, 400), QRect(100, 50, 200, 200));
    for (double offset : {0.0, 0.5}) {
        SCOPED_TRACE(offset);
        const QImage marked = markedWithMagenta(pet, offset);
        const auto bitmap = *Bitmap::from(marked);
        const auto box = bitmap.magentaBounds();
        ASSERT_TRUE(box);
        EXPECT_EQ(*box, QRect(304 + int(offset * 60), 190, 60, 60));
    }
    const QImage empty = pictureWithBlock(QSize(600, 400), QRect());
    EXPECT_EQ(markedWithMagenta(empty, 0).cacheKey(), empty.cacheKey());
    // A pet reaching the right edge: the marker is clipped away, the picture keeps its size.
    const QImage edge = pictureWithBlock(QSize(600, 400), QRect(400, 50, 200, 200));
    EXPECT_FALSE(Bitmap::from(markedWithMagenta(edge, 0))->magentaBounds());
}

TEST(PetCanvas, chromaGreenFrameAndShift)
{
    const QImage pet = pictureWithBlock(QSize(1904, 1088), QRect(800, 400, 200, 300), QColor(255, 0, 0));
    const QImage frame = onChromaGreen(pet);
    ASSERT_EQ(frame.size(), QSize(1958, 1088));
    const auto green = pixelAt(frame, 5, 5);
    EXPECT_EQ(green, (std::array<quint8, 4>{0, 177, 64, 255}));
    EXPECT_EQ(pixelAt(frame, 1958 - 3, 1000), green);
    EXPECT_EQ(pixelAt(frame, 27 + 900, 500), (std::array<quint8, 4>{255, 0, 0, 255}));

    EXPECT_EQ(shifted(pet, std::nullopt).cacheKey(), pet.cacheKey());
    EXPECT_EQ(shifted(pet, 0.0).cacheKey(), pet.cacheKey());
    const QImage moved = shifted(pet, 0.25); // 50 pixels right
    EXPECT_EQ(Raster::opaqueBounds(moved, 16), QRect(850, 400, 200, 300));
    const QImage lost = shifted(pictureWithBlock(QSize(100, 100), QRect(60, 0, 40, 40)), 0.5); // 20 past the edge
    EXPECT_EQ(Raster::opaqueBounds(lost, 16), QRect(80, 0, 20, 40));
}

namespace {

struct PlateFixture {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC)};
    Shelf shelf{data, QString(), clock, settings};
    ObjectPackage package;
    GenerationProfile profile;

    // An installed pet "me/plate" whose still is `still`, on a Shelf.
    explicit PlateFixture(const QImage& still) : package(installed(still)) { profile.basePose.id = QStringLiteral("sit"); }

    ObjectPackage installed(const QImage& still)
    {
        const ObjectID id(QStringLiteral("me/plate"));
        const QString root = data + QStringLiteral("/Objects/") + id.folderName();
        QDir().mkpath(root + QStringLiteral("/look"));
        Raster::writePNG(still, root + u'/' + GenerationFiles::still);
        ObjectManifest manifest =
            ObjectManifest::pet(id, LocalizedText{{QStringLiteral("en"), QStringLiteral("Plate")}}, QStringLiteral("sit"), 1, 0);
        manifest.look.still = GenerationFiles::still;
        manifest.look.poses = {{QStringLiteral("sit"), GenerationFiles::still}};
        ObjectPackage(root, manifest).save();
        shelf.reloadTemplates();
        const std::optional<ObjectPackage> held = shelf.templateFor(id);
        if (!held)
            throw std::runtime_error("the pet is not on the shelf");
        return *held;
    }
    QString file(const QString& relative) const { return package.root() + u'/' + relative; }
    QString plate() const { return file(GenerationFiles::plate("sit")); }
    QString canvas() const { return file(GenerationFiles::canvasPicture("sit")); }
    QString record() const { return file(GenerationFiles::canvasRecord); }
    // What the forge writes through the Shelf's door for a pet it teaches: the plate it lacks, if any.
    void plateIfMissing()
    {
        if (const std::optional<BasePlate> plate = missingBasePlate(package, profile))
            placeBasePlate(shelf, package.manifest.id, *plate, profile);
    }
};

} // namespace

TEST(PetCanvas, theBasePlateIsWrittenOnlyWhenOneOfItsFilesIsMissing)
{
    // A 512 × 384 still doubles into the box; its solid rows end at 300 → 600 in the box, 808 on
    // the canvas.
    PlateFixture fixture(pictureWithBlock(QSize(512, 384), QRect(100, 50, 300, 250)));
    fixture.plateIfMissing();
    ASSERT_TRUE(QFileInfo(fixture.plate()).isFile());
    ASSERT_TRUE(QFileInfo(fixture.canvas()).isFile());
    const PetCanvas record = decodeJSON<PetCanvas>(readFile(fixture.record()));
    EXPECT_EQ(record, PetCanvas::make(808));
    EXPECT_EQ(Raster::image(fixture.plate()).size(), QSize(1024, 768));
    EXPECT_EQ(Raster::opaqueBounds(Raster::image(fixture.canvas()), 128)->bottom() + 1, 808);

    // Everything there: nothing is written (the files are replaced by markers that must survive).
    writeTestFile(fixture.plate(), "plate");
    writeTestFile(fixture.canvas(), "canvas");
    fixture.plateIfMissing();
    EXPECT_EQ(readFile(fixture.plate()), "plate");
    EXPECT_EQ(readFile(fixture.canvas()), "canvas");

    // The canvas picture gone: all three are written again.
    QFile::remove(fixture.canvas());
    writeTestFile(fixture.record(), R"({"stage":[[0,0],[1,1]],"ground":1})");
    fixture.plateIfMissing();
    EXPECT_NE(readFile(fixture.plate()), "plate");
    EXPECT_TRUE(QFileInfo(fixture.canvas()).isFile());
    EXPECT_EQ(decodeJSON<PetCanvas>(readFile(fixture.record())), PetCanvas::make(808));

    // An undecodable record counts as missing.
    writeTestFile(fixture.plate(), "plate");
    writeTestFile(fixture.record(), "{");
    fixture.plateIfMissing();
    EXPECT_NE(readFile(fixture.plate()), "plate");
}

// A canvas record is read within the record bound: one of exactly 64 KiB reads and leaves the
// plate as it is; one a byte larger does not read, and the plate is made again as for a missing
// record (the record it writes is the small one it should be).
TEST(PetCanvas, aCanvasRecordOverTheRecordBoundDoesNotRead)
{
    struct Case {
        const char* name;
        qint64 size;
        bool reads;
    };
    const Case cases[] = {
        {"exactly the limit", TarvelKit::recordByteLimit, true},
        {"a byte over", TarvelKit::recordByteLimit + 1, false},
        {"20 MB", 20 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlateFixture fixture(pictureWithBlock(QSize(512, 384), QRect(100, 50, 300, 250)));
        fixture.plateIfMissing();
        writeTestFile(fixture.plate(), "plate");
        QByteArray record = R"({"stage":[[0,0],[1,1]],"ground":1)";
        record += QByteArray(qsizetype(c.size) - record.size() - 1, ' ');
        record += '}';
        ASSERT_EQ(record.size(), c.size);
        writeTestFile(fixture.record(), record);
        fixture.plateIfMissing();
        EXPECT_EQ(readFile(fixture.plate()) == "plate", c.reads);
        if (!c.reads) {
            EXPECT_EQ(decodeJSON<PetCanvas>(readFile(fixture.record())), PetCanvas::make(808));
        }
    }
}

TEST(PetCanvas, theBasePlateRefusesATransparentStillAndWritesNothing)
{
    PlateFixture fixture(pictureWithBlock(QSize(512, 384), QRect()));
    try {
        fixture.plateIfMissing();
        FAIL() << "a transparent still was accepted";
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
    }
    EXPECT_FALSE(QFileInfo::exists(fixture.plate()));
    EXPECT_FALSE(QFileInfo::exists(fixture.canvas()));
    EXPECT_FALSE(QFileInfo::exists(fixture.record()));

    // A still path leading out of the package is unusable.
    fixture.package.manifest.look.still = QStringLiteral("../still.png");
    EXPECT_THROW(fixture.plateIfMissing(), RasterError);
}
