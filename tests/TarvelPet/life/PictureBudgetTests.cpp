#include "life/Figure.h"
#include "life/ObjectArt.h"
#include "life/PictureBudget.h"
#include "platform/AccessibilityDisplay.h"

#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "TempFolder.h"

#include "Stills.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

using namespace TarvelKit;

namespace {

constexpr int side = 4096; // the most pixels a package's picture may have
const QColor red(220, 0, 0), blue(0, 0, 220), green(0, 200, 0), yellow(230, 230, 0);

void writePicture(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "png");
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(image)) << path.toStdString();
}

// A picture of the package budget's size: clear above, `colour` below.
QImage halfFilled(QColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = side / 2; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + side, colour.rgba());
    }
    return image;
}

// A piece whose still (red below), pose (blue below) and walk sheet (four frames of 2048 x 2048:
// green, yellow, red, blue) are each 4096 x 4096.
struct BigPiece {
    TempFolder folder;
    std::optional<ObjectPackage> package;

    explicit BigPiece(const QString& name)
    {
        const QString root = folder.path() + u'/' + name;
        QDir().mkpath(root + QStringLiteral("/look"));
        writePicture(halfFilled(red), root + QStringLiteral("/look/still.png"));
        writePicture(halfFilled(blue), root + QStringLiteral("/look/stand.png"));
        QImage sheet(side, side, QImage::Format_ARGB32);
        const QColor quarters[] = {green, yellow, red, blue};
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(sheet.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = quarters[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)].rgba();
        }
        writePicture(sheet, root + QStringLiteral("/look/walk.png"));
        ObjectManifest m = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + name),
                                               LocalizedText{{QStringLiteral("en"), name}}, QStringLiteral("stand"), 1, 0);
        m.look.still = QStringLiteral("look/still.png");
        m.look.poses = {{QStringLiteral("stand"), QStringLiteral("look/stand.png")}};
        Clip walk;
        walk.sheet = QStringLiteral("look/walk.png");
        const qint64 half = side / 2;
        walk.frames = {FrameRect(0, 0, half, half), FrameRect(half, 0, half, half), FrameRect(0, half, half, half),
                       FrameRect(half, half, half, half)};
        walk.fps = 2;
        m.look.clips = {{QStringLiteral("walk"), walk}};
        m.size.foot = 0;
        package.emplace(root, m);
        ObjectArt::evict(root);
    }
};

LifeTimeline showing(std::optional<Choreographer::Frame> frame, qint64 id)
{
    LifeTimeline t;
    t.id = id;
    t.start = 0;
    t.samples.push_back({std::move(frame), 0.5, false, false});
    return t;
}

// A window of figures side by side, each `box` points square.
struct Ledge {
    QQuickWindow window;
    AccessibilityDisplay display{false};
    std::vector<std::unique_ptr<Figure>> figures;
    static constexpr double box = 200;

    explicit Ledge(int count)
    {
        window.resize(int(box) * count, int(box));
        window.contentItem()->setSize(window.size());
        window.setColor(Qt::white);
    }

    Figure& place(const ObjectPackage& package)
    {
        FigureEnvironment services;
        services.mediaTime = [] { return 10.0; };
        services.sharedServices = false;
        services.display = &display;
        services.phase = 0;
        auto figure = std::make_unique<Figure>(package, false, window.contentItem(), services);
        figure->visibleTest = [] { return true; };
        const double left = box * double(figures.size());
        figure->placement = [left](double) { return QPointF(left, 0); };
        figure->resize({box, box});
        figures.push_back(std::move(figure));
        return *figures.back();
    }

    // Shows `frame` on every figure and waits until each has its picture at the size it asked for.
    void show(const std::optional<Choreographer::Frame>& frame, qint64 id)
    {
        for (auto& f : figures)
            f->renderer().show(showing(frame, id));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return ObjectArt::picturesArriving() == 0
                       && std::none_of(figures.begin(), figures.end(), [&](const auto& f) {
                              return frame && frame->kind == Choreographer::Frame::Kind::clip
                                     && ObjectArt::needsSheet(f->package(), frame->name, box * window.effectiveDevicePixelRatio() * QSizeF(1, 1));
                          });
            },
            120000));
        // What arrived is drawn on the next turn of the loop.
        QCoreApplication::processEvents();
        Stills::waitForArrivals();
    }

    QColor probe(int figure, double x, double y)
    {
        const QImage shot = window.grabWindow();
        const double ratio = double(shot.width()) / window.width();
        return shot.pixelColor(int((box * figure + x) * ratio), int(y * ratio));
    }
};

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

// The most bytes a picture of `stored` pixels shown by `shown` stored pixels of it in a box of
// `drawn` device pixels may keep: the stored pixels at twice the scale it is drawn at with room for
// the largest Size (a level is a halving, so what is kept is under twice that on each side).
qint64 boundFor(QSizeF stored, QSizeF shown, double drawn)
{
    const double scale = std::min(1.0, 2 * ObjectArt::sizeRoom * drawn / std::min(shown.width(), shown.height()));
    return qint64(std::ceil(stored.width() * scale) * std::ceil(stored.height() * scale) * 4);
}

} // namespace

TEST(PictureBudget, LevelsHalveAPictureWhileItStillCoversWhatItIsDrawnAt)
{
    struct Case {
        const char* name;
        QSize stored;
        double scale;
        int level;
    };
    const Case cases[] = {
        {.name = "drawn at its own size", .stored = {1000, 600}, .scale = 1, .level = 0},
        {.name = "drawn at half", .stored = {1000, 600}, .scale = 0.5, .level = 1},
        {.name = "just over half", .stored = {1000, 600}, .scale = 0.51, .level = 0},
        {.name = "a tenth", .stored = {1000, 600}, .scale = 0.1, .level = 3},
        {.name = "nothing at all", .stored = {1000, 600}, .scale = 0, .level = ObjectArt::deepestLevel},
        // 64 MiB whole: past the largest picture the budget keeps, so halved however large it is drawn.
        {.name = "larger than the budget keeps", .stored = {4096, 4096}, .scale = 1, .level = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ObjectArt::levelFor(c.stored, c.scale), c.level);
    }
    // The scale of a box: the larger ratio, with room for the largest Size, never above 1.
    EXPECT_DOUBLE_EQ(ObjectArt::neededScale({1000, 1000}, QSizeF(100, 50)), 0.1 * ObjectArt::sizeRoom);
    EXPECT_DOUBLE_EQ(ObjectArt::neededScale({100, 100}, QSizeF(400, 400)), 1);
    EXPECT_DOUBLE_EQ(ObjectArt::neededScale({2 * ObjectArt::measureSide, 100}, std::nullopt), 0.5);
}

TEST(PictureBudget, KeepsTheLeastRecentlyDrawnLongestAndNothingOverHalfOfIt)
{
    PictureBudget budget(4000);
    const auto picture = [](int bytes) { return PictureBudget::Entry{QImage(bytes / 4, 1, QImage::Format_ARGB32), {}, 0}; };
    budget.insert(QStringLiteral("a"), picture(1600));
    budget.insert(QStringLiteral("b"), picture(1600));
    ASSERT_TRUE(budget.find(QStringLiteral("a"))); // a drawn again: b is now the oldest
    budget.insert(QStringLiteral("c"), picture(1600));
    EXPECT_TRUE(budget.find(QStringLiteral("a")));
    EXPECT_FALSE(budget.find(QStringLiteral("b")));
    EXPECT_TRUE(budget.find(QStringLiteral("c")));
    EXPECT_EQ(budget.heldBytes(), 3200);
    budget.insert(QStringLiteral("big"), picture(2004));
    EXPECT_FALSE(budget.find(QStringLiteral("big")));
    EXPECT_EQ(budget.heldBytes(), 3200);
    budget.removeUnder(QStringLiteral("a"));
    EXPECT_EQ(budget.heldBytes(), 1600);
}

// A piece whose pictures are each as large as a package may hold keeps them at the size its figure
// draws them, and draws them as they are.
TEST(PictureBudget, APieceOfLargePicturesKeepsWhatItsFigureDraws)
{
    BigPiece piece(QStringLiteral("big"));
    PictureBudget::shared().clear();
    Ledge ledge(1);
    ledge.place(*piece.package);
    const double drawn = Ledge::box * ledge.window.effectiveDevicePixelRatio();

    ledge.show(std::nullopt, 1);
    EXPECT_TRUE(near(ledge.probe(0, 100, 150), red)) << ledge.probe(0, 100, 150).name().toStdString();
    ledge.show(Choreographer::Frame::pose(QStringLiteral("stand")), 2);
    EXPECT_TRUE(near(ledge.probe(0, 100, 150), blue)) << ledge.probe(0, 100, 150).name().toStdString();
    // The second frame of the walk: the top right quarter of the sheet fills the box.
    ledge.show(Choreographer::Frame::clip(QStringLiteral("walk"), 1), 3);
    EXPECT_TRUE(near(ledge.probe(0, 100, 100), yellow)) << ledge.probe(0, 100, 100).name().toStdString();
    EXPECT_TRUE(near(ledge.probe(0, 3, 3), yellow)) << "no pixel of the next frame at the edge";
    EXPECT_TRUE(near(ledge.probe(0, 197, 197), yellow));

    const QSizeF whole(side, side), frame(side / 2, side / 2);
    const qint64 bound = 2 * boundFor(whole, whole, drawn) + boundFor(whole, frame, drawn);
    EXPECT_GT(ObjectArt::heldPictureBytes(), 0);
    EXPECT_LE(ObjectArt::heldPictureBytes(), bound);
    // A reduced sheet still measures the frames it holds: the walk's frames fill the whole square.
    const auto outline = ObjectArt::silhouette(*piece.package, Choreographer::Frame::clip(QStringLiteral("walk"), 1));
    ASSERT_TRUE(outline);
    ASSERT_TRUE(outline->bounds());
    EXPECT_NEAR(outline->bounds()->width(), 1, 1e-9);
}

TEST(PictureBudget, FourLargePiecesShareTheBudgetAndEachDrawsItsOwn)
{
    std::vector<std::unique_ptr<BigPiece>> pieces;
    for (const char* name : {"one", "two", "three", "four"})
        pieces.push_back(std::make_unique<BigPiece>(QString::fromLatin1(name)));
    PictureBudget::shared().clear();
    Ledge ledge(4);
    for (const auto& piece : pieces)
        ledge.place(*piece->package);
    ledge.show(std::nullopt, 1);
    ledge.show(Choreographer::Frame::pose(QStringLiteral("stand")), 2);
    ledge.show(Choreographer::Frame::clip(QStringLiteral("walk"), 2), 3);
    EXPECT_LE(ObjectArt::heldPictureBytes(), PictureBudget::shared().limit());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(ledge.probe(i, 100, 100), red)) << ledge.probe(i, 100, 100).name().toStdString();
    }
    // The still, let go of meanwhile or not, is drawn again when it is asked for.
    ledge.show(std::nullopt, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(ledge.probe(i, 100, 150), red));
        EXPECT_TRUE(near(ledge.probe(i, 100, 50), Qt::white));
    }
}
