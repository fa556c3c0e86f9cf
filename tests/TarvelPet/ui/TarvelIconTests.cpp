// Icons by short name: the name table, the shipped SVGs, rendering in a colour at a size, the
// "icon" image provider and template images.
#include "stage/StageInputItem.h"
#include "ui/LucideIconTable.h"
#include "ui/TarvelIcon.h"
#include "ui/TarvelIconProvider.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSet>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

// Follows a short icon name to pixels. lucideIconName turns the name into an asset,
// TarvelIcon::render draws that asset in a colour at a size, and TarvelIconProvider does the same
// for an id string carrying options. The table tests walk lucideIconTable itself, so a new row is
// checked without writing a case, but the expected counts have to be raised with it. The drawing
// tests compare pixels, mostly the opaque ones, because antialiased edges have no exact value to
// expect. The last test compares the stage's cursor with the template image of the same icon and
// writes PNG files under the working directory.
QString text(std::string_view view)
{
    // The length goes along because a string_view need not end in a null character.
    return QString::fromLatin1(view.data(), qsizetype(view.size()));
}

// The opaque pixels of an image, unpremultiplied.
std::vector<QColor> solidPixels(const QImage& image)
{
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    // Only alpha 255 is collected. A partly transparent edge pixel can lose colour precision in a
    // premultiplied image, so an exact colour comparison would fail there.
    std::vector<QColor> solid;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (qAlpha(plain.pixel(x, y)) == 255)
                solid.push_back(plain.pixelColor(x, y));
    return solid;
}

// The highest alpha in the image, or 0 when it has no pixels. It serves icons drawn in a
// see-through colour, where no pixel reaches 255 and solidPixels would come back empty.
int maxAlpha(const QImage& image)
{
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            most = std::max(most, qAlpha(plain.pixel(x, y)));
    return most;
}

} // namespace

// The match is exact: case, spaces and the "lucide-" prefix all matter. A miss answers the help
// icon rather than an empty string, so a caller gets an asset name either way.
TEST(LucideIconName, Lookups)
{
    const struct {
        const char* name;
        QString shortName;
        QString asset;
    } cases[] = {
        {.name = "a design-system name", .shortName = "paw-print", .asset = "lucide-paw-print"},
        {.name = "a symbol name for the same icon", .shortName = "pawprint.fill", .asset = "lucide-paw-print"},
        {.name = "a symbol name", .shortName = "play.fill", .asset = "lucide-play"},
        {.name = "an old Lucide name", .shortName = "code-2", .asset = "lucide-code-xml"},
        {.name = "clock-3", .shortName = "clock-3", .asset = "lucide-clock"},
        {.name = "arrow-down-to-line", .shortName = "arrow-down-to-line", .asset = "lucide-download"},
        {.name = "two names, one icon", .shortName = "arrow.down.to.line", .asset = "lucide-download"},
        {.name = "the dock", .shortName = "dock.rectangle", .asset = "lucide-panel-bottom"},
        {.name = "the last row", .shortName = "play.circle.fill", .asset = "lucide-circle-play"},
        {.name = "the last design-system row", .shortName = "hand-heart", .asset = "lucide-hand-heart"},
        {.name = "the hand", .shortName = "hand.raised.fill", .asset = "lucide-hand"},
        {.name = "capitals are another name", .shortName = "PAW-PRINT", .asset = "lucide-circle-help"},
        {.name = "empty", .shortName = "", .asset = "lucide-circle-help"},
        {.name = "a trailing space", .shortName = "paw-print ", .asset = "lucide-circle-help"},
        {.name = "an asset name is not a short name", .shortName = "lucide-paw-print", .asset = "lucide-circle-help"},
        {.name = "unknown", .shortName = "no.such.symbol", .asset = "lucide-circle-help"},
    };
    for (const auto& c : cases) {
        // All cases fail on the same line, so the trace is what tells which one it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lucideIconName(c.shortName), c.asset);
    }
}

TEST(LucideIconName, TableHas166IconsAndTheirOtherNames)
{
    // Sets drop duplicates, so their sizes count distinct values: 232 short names lead to 166
    // assets, which leaves 66 names that are second names for an icon.
    QSet<QString> shortNames, assets, sameName;
    for (const LucideIconRow& row : lucideIconTable) {
        shortNames.insert(text(row.shortName));
        assets.insert(text(row.asset));
        // True for "paw-print" with "lucide-paw-print", false for "code-2" with "lucide-code-xml".
        if (text(row.asset) == QStringLiteral("lucide-") + text(row.shortName))
            sameName.insert(text(row.shortName));
        // Looking up each row's own name also catches a short name listed twice with different
        // assets, since the lookup can agree with only one of the two rows.
        EXPECT_EQ(lucideIconName(text(row.shortName)), text(row.asset)) << row.shortName;
    }
    EXPECT_EQ(shortNames.size(), 232); // all distinct
    EXPECT_EQ(assets.size(), 166);
    EXPECT_EQ(sameName.size(), 166); // every asset has a row of its own name
    // Unknown names resolve to this asset, so it has to be in the table to be covered by the
    // shipping test below.
    EXPECT_TRUE(assets.contains(QStringLiteral("lucide-circle-help")));
}

TEST(TarvelIconAssets, EveryIconIsShippedAsTakenFromLucide)
{
    const QDir lucide(TarvelIcon::lucideSourceFolder() + QStringLiteral("/icons"));
    // Stops here when the source folder is missing, instead of failing later on a file inside it.
    ASSERT_TRUE(lucide.exists()) << lucide.path().toStdString();
    // Several rows share an asset; the set makes each file be compared once and gives the number
    // of files expected in the resource folder.
    QSet<QString> assets;
    for (const LucideIconRow& row : lucideIconTable)
        assets.insert(text(row.asset));
    for (const QString& asset : assets) {
        SCOPED_TRACE(asset.toStdString());
        // The source files have no prefix: "lucide-paw-print" is read from "paw-print.svg".
        QFile source(lucide.filePath(asset.mid(QStringLiteral("lucide-").size()) + QStringLiteral(".svg")));
        QFile shipped(TarvelIcon::assetPath(asset));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so even reformatting a shipped SVG fails it.
        EXPECT_EQ(shipped.readAll(), source.readAll());
        // Dropping the 7 characters of "lucide-" leaves a valid short name, because each asset has
        // a row of its own name.
        EXPECT_FALSE(TarvelIcon::render(asset.mid(7), 16, Qt::black).isNull());
    }
    // Only the named icons are shipped, not the whole set.
    EXPECT_EQ(QDir(QStringLiteral(":/tarvel/icons")).entryList(QDir::Files).size(), assets.size());
}

TEST(TarvelIconRender, TakesTheAskedColourAndSize)
{
    const struct {
        const char* name;
        QString icon;
        double size, ratio;
        QColor color;
    } cases[] = {
        {.name = "orange at 48", .icon = "paw-print", .size = 48, .ratio = 1, .color = QColor(0xff, 0x88, 0x00)},
        {.name = "blue at 32, ratio 2", .icon = "hand", .size = 32, .ratio = 2, .color = QColor(0x12, 0x34, 0xc8)},
        {.name = "white at 40, ratio 1.5", .icon = "checkmark", .size = 40, .ratio = 1.5, .color = Qt::white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = TarvelIcon::render(c.icon, c.size, c.color, c.ratio);
        // The image is measured in device pixels: size 40 at ratio 1.5 gives 60 × 60, and 32 at
        // ratio 2 gives 64 × 64.
        EXPECT_EQ(image.size(), QSize(qRound(c.size * c.ratio), qRound(c.size * c.ratio)));
        EXPECT_EQ(image.devicePixelRatio(), c.ratio);
        const auto solid = solidPixels(image);
        // Without a minimum, an image with no opaque pixels would pass the colour loop below by
        // never entering it.
        EXPECT_GT(solid.size(), 20u);
        for (const QColor& pixel : solid)
            ASSERT_EQ(pixel.rgb(), c.color.rgb());
        // The artwork fills the square: the Lucide grid keeps a 2/24 margin or less on each side.
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        // The starting values lie outside the image on the wrong sides, so a blank image fails
        // both edge checks.
        int left = plain.width(), right = -1;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (qAlpha(plain.pixel(x, y)) > 0)
                    left = std::min(left, x), right = std::max(right, x);
        // For the 48-pixel case the leftmost drawn pixel must be below 8 and the rightmost above
        // 40. A 2/24 margin is 4 pixels there, which leaves room for icons that are a little
        // narrower.
        EXPECT_LT(left, plain.width() / 6);
        EXPECT_GT(right, plain.width() * 5 / 6);
    }
    // A half-transparent colour draws the icon half transparent.
    const QImage faint = TarvelIcon::render(QStringLiteral("square"), 48, QColor(255, 0, 0, 128));
    // The tolerance of 2 allows for rounding while blending.
    EXPECT_NEAR(maxAlpha(faint), 128, 2);
}

TEST(TarvelIconRender, OtherNamesAndUnknownNamesDrawTheirAsset)
{
    // Comparing two QImages compares size and pixels, not whether they share memory.
    EXPECT_EQ(TarvelIcon::render(QStringLiteral("pawprint.fill"), 16, Qt::black),
              TarvelIcon::render(QStringLiteral("paw-print"), 16, Qt::black));
    const QImage unknown = TarvelIcon::render(QStringLiteral("no.such.symbol"), 20, Qt::black);
    EXPECT_EQ(unknown.size(), QSize(20, 20));
    EXPECT_EQ(unknown, TarvelIcon::render(QStringLiteral("circle-help"), 20, Qt::black));
    // A different icon at the same size must differ, which shows that the match above is not
    // between two blank images.
    EXPECT_NE(unknown, TarvelIcon::render(QStringLiteral("circle"), 20, Qt::black));
}

TEST(TarvelIconTemplate, IndependentImagesOfTheAskedSizes)
{
    // Without a third argument the ratio is 1, so 17 points become 17 pixels; at ratio 2 they
    // become 34.
    auto small = TarvelIcon::templateImage(QStringLiteral("hand"), 17);
    auto large = TarvelIcon::templateImage(QStringLiteral("hand"), 17, 2);
    auto other = TarvelIcon::templateImage(QStringLiteral("hand"), 24);
    // The results can be empty, so they are checked before being dereferenced.
    ASSERT_TRUE(small && large && other);
    EXPECT_EQ(small->size(), QSize(17, 17));
    EXPECT_EQ(large->size(), QSize(34, 34));
    EXPECT_EQ(large->devicePixelRatio(), 2);
    EXPECT_EQ(other->size(), QSize(24, 24));
    // Painting on one leaves a second one made the same way untouched.
    const QImage before = TarvelIcon::templateImage(QStringLiteral("hand"), 17)->toImage();
    small->fill(Qt::red);
    // This asks for the image anew after the red fill. If templateImage keeps pictures between
    // calls, it must not hand out one that a caller can paint on.
    EXPECT_EQ(TarvelIcon::templateImage(QStringLiteral("hand"), 17)->toImage(), before);
    // Tinting keeps the shape.
    const QImage white = TarvelIcon::tinted(before, Qt::white).convertToFormat(QImage::Format_ARGB32);
    const QImage shape = before.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x) {
            // Alpha carries the shape, so it must match at every pixel, edges included.
            ASSERT_EQ(qAlpha(white.pixel(x, y)), qAlpha(shape.pixel(x, y)));
            // The colour is compared on opaque pixels only, where premultiplied storage cannot
            // round it.
            if (qAlpha(white.pixel(x, y)) == 255) {
                ASSERT_EQ(white.pixelColor(x, y), QColor(Qt::white));
            }
        }
}

TEST(TarvelIconProvider, ReadsTheId)
{
    const struct {
        const char* name;
        QString id;
        QString icon;
        // Eight hex digits are read alpha first: "#80ff0000" is full red at alpha 0x80.
        QColor color;
        // A size that is absent, zero or negative becomes 16. A ratio of 0 means that the id gave
        // no usable dpr, which leaves the choice to the caller.
        double size, ratio;
    } cases[] = {
        {.name = "bare name", .id = "hand", .icon = "hand", .color = Qt::black, .size = 16, .ratio = 0},
        {.name = "all items", .id = "hand?color=#ff0000&size=20&dpr=2", .icon = "hand", .color = Qt::red, .size = 20, .ratio = 2},
        {.name = "encoded #", .id = "paw-print?color=%2300ff00", .icon = "paw-print", .color = Qt::green, .size = 16, .ratio = 0},
        {.name = "no #", .id = "x?color=0000ff&size=12.5", .icon = "x", .color = Qt::blue, .size = 12.5, .ratio = 0},
        {.name = "with alpha", .id = "x?color=#80ff0000", .icon = "x", .color = QColor(255, 0, 0, 0x80), .size = 16, .ratio = 0},
        {.name = "dotted name", .id = "play.fill?size=24", .icon = "play.fill", .color = Qt::black, .size = 24, .ratio = 0},
        {.name = "bad values are ignored", .id = "x?color=nonsense&size=-4&dpr=abc", .icon = "x", .color = Qt::black, .size = 16, .ratio = 0},
        {.name = "zero size is ignored", .id = "x?size=0", .icon = "x", .color = Qt::black, .size = 16, .ratio = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = TarvelIconProvider::parse(c.id);
        EXPECT_EQ(request.name, c.icon);
        EXPECT_EQ(request.color, c.color);
        // Exact comparison is fine here because 12.5 and the whole numbers have exact double
        // values.
        EXPECT_EQ(request.size, c.size);
        EXPECT_EQ(request.devicePixelRatio, c.ratio);
    }
}

TEST(TarvelIconProvider, DrawsAtTheRequestedPixels)
{
    TarvelIconProvider provider;
    QSize size;
    // Qt Quick asks for sourceSize × the device pixel ratio.
    QImage image = provider.requestImage(QStringLiteral("hand?color=#ff0000&size=20"), &size, QSize(40, 40));
    // The size argument is filled with the size in pixels, not the 20 points named in the id.
    EXPECT_EQ(size, QSize(40, 40));
    EXPECT_EQ(image.size(), QSize(40, 40));
    // The id gives no dpr, so the ratio follows from the request: 40 pixels for 20 points is 2.
    EXPECT_EQ(image.devicePixelRatio(), 2);
    for (const QColor& pixel : solidPixels(image))
        ASSERT_EQ(pixel.rgb(), QColor(Qt::red).rgb());
    // Without a requested size: size × dpr.
    image = provider.requestImage(QStringLiteral("hand?size=20&dpr=3"), &size, QSize());
    // A default QSize is invalid and counts as no request, so 20 points × 3 gives 60 pixels.
    EXPECT_EQ(image.size(), QSize(60, 60));
    EXPECT_EQ(size, QSize(60, 60));
}

TEST(TarvelIconProvider, QmlImageLoadsThroughIt)
{
    // Declared first so that it is destroyed last, after the object and the component that depend
    // on it.
    QQmlEngine engine;
    registerIconProvider(engine);
    QQmlComponent component(&engine);
    // The # is written as %23 because a bare # in a URL starts the fragment, which would cut off
    // the colour and the size.
    component.setData(R"(
        import QtQuick
        Image {
            source: "image://icon/paw-print?color=%23ff8800&size=24"
            sourceSize: Qt.size(24, 24)
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // The status is read right after create() with no event loop run in between, so the picture
    // has to load synchronously.
    EXPECT_EQ(object->property("status").toInt(), 1); // Image.Ready
    EXPECT_EQ(object->property("implicitWidth").toDouble(), 24);
    EXPECT_EQ(object->property("implicitHeight").toDouble(), 24);
}

// The stage's open-hand cursor is the "hand" icon at 17 points: its lines are the icon's strokes,
// dark on a white hand. The pictures are left in the build folder (ui-artifacts/) for review.
TEST(TarvelIconTemplate, TheStageHandCursorIsTheHandIcon)
{
    QDir().mkpath(QStringLiteral("ui-artifacts"));
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage cursor = StageInputItem::openHandPixmap(ratio).toImage().convertToFormat(QImage::Format_ARGB32);
        cursor.save(QStringLiteral("ui-artifacts/open-hand@%1x.png").arg(ratio));
        const auto icon = TarvelIcon::templateImage(QStringLiteral("hand"), 17, ratio);
        ASSERT_TRUE(icon);
        const QImage shape = icon->toImage().convertToFormat(QImage::Format_ARGB32);
        // (28 − 17) / 2 is 5.5 points: 5 pixels at ratio 1 after rounding down, and 11 at ratio 2.
        // The cursor has to place its icon with the same rounding, or the pixels compared below
        // are shifted.
        const int inset = int(std::floor((28 - 17) / 2.0 * ratio)); // centred in the 28-point cursor
        int strokes = 0, white = 0;
        for (int y = 0; y < shape.height(); ++y)
            for (int x = 0; x < shape.width(); ++x) {
                const QColor at = cursor.pixelColor(x + inset, y + inset);
                // Alpha 200 and above counts as the body of a stroke. Fainter edge pixels mix with
                // the white fill, so they are not required to be dark and count as fill only when
                // pure white.
                if (qAlpha(shape.pixel(x, y)) >= 200) {
                    ++strokes;
                    ASSERT_LT(at.lightness(), 80) << x << "," << y;
                    ASSERT_GT(at.alpha(), 150);
                } else if (at == QColor(Qt::white)) {
                    ++white;
                }
            }
        // The least stroke count grows with the ratio, 25 then 50, while the least fill count
        // grows with its square, 40 then 160. Both keep the pixel loop from passing on an empty
        // icon.
        EXPECT_GT(strokes, int(25 * ratio));
        EXPECT_GT(white, int(40 * ratio * ratio)); // the palm and fingers are filled
    }
}
