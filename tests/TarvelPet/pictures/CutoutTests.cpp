/*
 * Tests cutting a subject out of its backdrop and the helpers that measure the visible part of a
 * picture. Drawn discs and flat walls go through the segmenter that Cutout::cut uses when given
 * none; FakeSegmenter supplies masks of an exact size and share to reach the limits on what counts
 * as a subject. A mask that fits becomes the picture's transparency. One that covers too little or
 * too much, or has another size, ends in a CutoutError, while an exception from the segmenter
 * itself passes through.
 */
#include "TempFolder.h"
#include "UiProbes.h"
#include "pictures/Cutout.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A coloured disc in the middle of a backdrop, flat or with a little grain and a gradient.
QImage discOnBackdrop(QSize size, bool grainy)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same grain on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The grain runs from -6 to 6 and the shade from 0 at the top to just under 30 at the
            // bottom, so the channels stay well within 0 to 255. Blue is not shaded, which lets
            // the hue drift a little down the picture.
            const int grain = grainy ? int(random.bounded(13)) - 6 : 0;
            const int shade = grainy ? 30 * y / size.height() : 0;
            line[x] = qRgb(196 + grain - shade, 204 + grain - shade, 214 + grain);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 60, 40));
    const double radius = std::min(size.width(), size.height()) * 0.25;
    painter.drawEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), radius, radius);
    painter.end();
    return image;
}

int alphaAt(const QImage& image, QPointF at)
{
    return qAlpha(image.pixel(at.toPoint()));
}

// Answers a mask covering the given share of the picture (a band from the top), or throws.
class FakeSegmenter : public Segmenter {
public:
    // A negative share makes the mask request throw. A default QSize is not valid, and the mask
    // then takes the picture's size.
    explicit FakeSegmenter(double share, QSize size = {}) : m_share(share), m_size(size) {}
    QImage foregroundMask(const QImage& picture) const override
    {
        if (m_share < 0)
            throw std::runtime_error("the segmenter broke");
        QImage mask(m_size.isValid() ? m_size : picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        const int rows = int(std::lround(mask.height() * m_share));
        // One byte for each pixel. Only the visible width is filled, since a scan line may be
        // padded at its end.
        for (int y = 0; y < rows; ++y)
            std::memset(mask.scanLine(y), 255, size_t(mask.width()));
        return mask;
    }

private:
    double m_share;
    QSize m_size;
};

} // namespace

TEST(Cutout, aDiscComesOutOfItsBackdropAtThePicturesSize)
{
    struct Case {
        const char* name;
        QSize size;
        bool grainy;
    };
    const Case cases[] = {
        {"small, flat", {320, 240}, false},
        {"a photo's size, grainy", {1024, 768}, true},
        {"tall, grainy", {300, 700}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = discOnBackdrop(c.size, c.grainy);
        const QImage cut = Cutout::cut(picture);
        ASSERT_EQ(cut.size(), c.size);
        const QPointF centre(c.size.width() / 2.0, c.size.height() / 2.0);
        const double radius = std::min(c.size.width(), c.size.height()) * 0.25;
        EXPECT_EQ(alphaAt(cut, centre), 255);
        // Three directions of length one: right, up, and down to the left. The points at 0.85 and
        // 1.25 of the radius leave room for a soft or slightly shifted edge; for a radius of 60
        // that is 51 pixels in and 75 out.
        for (const QPointF direction : {QPointF(1, 0), QPointF(0, -1), QPointF(-0.7071, 0.7071)}) {
            EXPECT_EQ(alphaAt(cut, centre + direction * radius * 0.85), 255);
            EXPECT_EQ(alphaAt(cut, centre + direction * radius * 1.25), 0);
        }
        for (const QPoint corner : {QPoint(0, 0), QPoint(c.size.width() - 1, 0), QPoint(0, c.size.height() - 1),
                                    QPoint(c.size.width() - 1, c.size.height() - 1)})
            EXPECT_EQ(qAlpha(cut.pixel(corner)), 0);
        // The subject keeps its colour.
        const QColor kept = cut.pixelColor(centre.toPoint());
        // Exact even after the cut, because the centre is fully opaque and so no alpha scales its
        // colour.
        EXPECT_EQ(kept, QColor(220, 60, 40));
        // For review: the cut-out over a checkerboard.
        QImage review(c.size, QImage::Format_RGB32);
        QPainter painter(&review);
        for (int y = 0; y < c.size.height(); y += 16)
            for (int x = 0; x < c.size.width(); x += 16)
                painter.fillRect(x, y, 16, 16, (x / 16 + y / 16) % 2 ? QColor(250, 250, 250) : QColor(200, 200, 200));
        painter.drawImage(0, 0, cut);
        painter.end();
        // Nothing is asserted about the saved picture. The size in its name keeps the cases from
        // overwriting each other.
        review.save(UiProbes::shotPath(QStringLiteral("pictures-shots"), QStringLiteral("cutout-%1x%2").arg(c.size.width()).arg(c.size.height())));
    }
}

TEST(Cutout, aPlainWallHasNothingToCutOut)
{
    QImage wall(400, 300, QImage::Format_RGB32);
    wall.fill(QColor(231, 226, 214));
    // White at the size a sticker is cut at: one colour, no subject, and no long search for one.
    QImage white(1536, 1280, QImage::Format_RGB32);
    white.fill(Qt::white);
    // Two flat pictures, a null one and a tiny one must all end in the same error, so callers need
    // no separate check for an empty picture.
    for (const QImage& picture : {wall, white, QImage(), QImage(wall.copy(0, 0, 8, 8))}) {
        try {
            Cutout::cut(picture);
            ADD_FAILURE() << "cut something out of nothing";
        } catch (const CutoutError& error) {
            EXPECT_EQ(error.kind(), CutoutError::Kind::nothingFound);
            EXPECT_EQ(error.describe(), QStringLiteral("Couldn't find anything to cut out."));
        }
    }
}

TEST(Cutout, aSubjectMustCoverBetweenOneAndNinetyFivePercent)
{
    // With 1000 rows, one row of the mask is 0.1 % of the picture, so the shares in the table are
    // met exactly: 0.9 % is 9 rows and 1 % is 10.
    QImage picture(50, 1000, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    struct Case {
        const char* name;
        FakeSegmenter segmenter;
        bool found;
    };
    // Both limits belong to the allowed range. The last mask covers half of its own area, well
    // within the limits, so only its size can be the reason it is refused.
    const Case cases[] = {
        {"0.9 %", FakeSegmenter(0.009), false}, {"1 %", FakeSegmenter(0.01), true},
        {"95 %", FakeSegmenter(0.95), true},     {"95.1 %", FakeSegmenter(0.951), false},
        {"a mask of another size", FakeSegmenter(0.5, QSize(100, 50)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.found) {
            const QImage cut = Cutout::cut(picture, c.segmenter);
            // The fake band starts at the top, so row 0 is covered by even the smallest accepted
            // mask and row 999 is left out by the largest, which ends at row 949.
            EXPECT_EQ(qAlpha(cut.pixel(25, 0)), 255);
            EXPECT_EQ(cut.pixel(25, 999), 0u); // transparent black
        } else {
            EXPECT_THROW(Cutout::cut(picture, c.segmenter), CutoutError);
        }
    }
    // The segmenter's own failure is passed on as it came.
    EXPECT_THROW(Cutout::cut(picture, FakeSegmenter(-1)), std::runtime_error);
}

TEST(Cutout, visiblePartAndTransparentMargins)
{
    for (const auto& [alpha, visible] : {std::pair{16, false}, std::pair{17, true}}) {
        SCOPED_TRACE(alpha);
        QImage faint(30, 20, QImage::Format_ARGB32);
        faint.fill(Qt::transparent);
        faint.setPixelColor(4, 5, QColor(0, 0, 0, alpha));
        faint.setPixelColor(20, 9, QColor(0, 0, 0, alpha));
        // Alpha must be above 16 to count. The box takes in both pixels: columns 4 to 20 make 17
        // and rows 5 to 9 make 5.
        EXPECT_EQ(Cutout::opaqueBounds(faint), visible ? std::optional(QRect(4, 5, 17, 5)) : std::nullopt);
    }

    TempFolder folder;
    struct Case {
        const char* name;
        QRect visible; // of a 100 × 100 picture; empty: none at all
        bool margins;
    };
    // A picture has margins once its visible part is at most 97 of 100 in one direction, even if
    // it fills the other. A fully transparent picture has no visible part to measure margins from
    // and answers false.
    const Case cases[] = {
        {"98 wide", QRect(1, 0, 98, 100), false},
        {"97 wide", QRect(1, 0, 97, 100), true},
        {"97 high", QRect(0, 2, 100, 97), true},
        {"98 high", QRect(0, 0, 100, 98), false},
        {"fully transparent", QRect(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(100, 100, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // The temporary painter is gone at the end of this statement, so the drawing is finished
        // before the picture is encoded.
        QPainter(&picture).fillRect(c.visible, Qt::black);
        const QString path = folder.write(QString::fromUtf8(c.name) + QStringLiteral(".png"), pngBytes(picture));
        EXPECT_EQ(Cutout::hasTransparentMargins(path), c.margins);
    }
    QImage photo(100, 100, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    EXPECT_FALSE(Cutout::hasTransparentMargins(folder.write(QStringLiteral("opaque.png"), pngBytes(photo))));
    // A file that can't be decoded and one that doesn't exist give a plain false, not an
    // exception.
    EXPECT_FALSE(Cutout::hasTransparentMargins(folder.write(QStringLiteral("junk.png"), "not a picture")));
    EXPECT_FALSE(Cutout::hasTransparentMargins(folder.file(QStringLiteral("missing.png"))));
}
