/*
 * Measures, recolours and blends pictures pixel by pixel. Bitmap holds tightly packed RGBA bytes,
 * premultiplied by alpha; from() copies a QImage in and makeImage() copies one out, and the
 * methods between them scan or change those bytes row by row. paintMagentaGreen() turns magenta
 * marks into a green that keyOutGreen() then makes transparent, so the painting has to come first.
 * The free functions at the end work on QImages directly and return the input image when they
 * cannot produce a new one.
 */
#include "Bitmap.h"

#include "Raster.h"

#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A transparent RGBA premultiplied sRGB canvas.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    // QImage is null for an empty size or when memory runs out; the callers test for it. A new
    // image's pixels are uninitialised, hence the fill.
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// Tracks the smallest and largest column and row of the pixels shown to it.
struct BoxTracker {
    // The starting values lie outside any picture, so the first pixel sets all four edges, and
    // right = -1 means that none was added.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    void add(int x, int y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    std::optional<QRect> box() const
    {
        if (right < 0)
            return std::nullopt;
        // The edges are inclusive, hence the + 1: pixels (3, 5) and (7, 6) give a box at (3, 5) of
        // 5 × 2.
        return QRect(left, top, right - left + 1, bottom - top + 1);
    }
};

// The image, RGBA premultiplied, with every channel multiplied by `amount` (0…1).
QImage faded(const QImage& image, double amount)
{
    // Alpha is scaled along with the colours, as premultiplied pixels require.
    QImage out = Raster::normalized(image);
    out.detach();
    // Fixed point with 256 as 1.0, so a full amount leaves 255 at 255; at 0.5, 200 becomes (200 ×
    // 128 + 128) >> 8 = 100.
    const unsigned scale = unsigned(std::lround(amount * 256));
    for (int y = 0; y < out.height(); ++y) {
        uchar* p = out.scanLine(y);
        for (int i = 0; i < out.width() * 4; ++i)
            p[i] = uchar((p[i] * scale + 128) >> 8);
    }
    return out;
}

// Green must stay below 60% of the weaker of red and blue: (200, 100, 200) passes, since 120 >
// 100, while (200, 130, 200) does not.
bool isMagenta(int red, int green, int blue)
{
    return red > 110 && blue > 110 && float(std::min(red, blue)) * 0.6f > float(green);
}

} // namespace

// Negative sides count as 0, and the zero bytes make every pixel transparent. The byte count reads
// m_width and m_height, so those must be declared ahead of m_bytes; it is widened first so that
// the product does not overflow int.
Bitmap::Bitmap(int width, int height)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_bytes(qsizetype(m_width) * m_height * 4, '\0')
{
}

// The bytes must number exactly width × height × 4, as from() supplies them.
Bitmap::Bitmap(int width, int height, QByteArray bytes) : m_width(width), m_height(height), m_bytes(std::move(bytes)) {}

std::optional<Bitmap> Bitmap::from(const QImage& image)
{
    const QImage pixels = Raster::normalized(image);
    if (pixels.isNull())
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    QByteArray bytes(rowBytes * pixels.height(), Qt::Uninitialized);
    // Copied by rows because a QImage's scan lines may be longer than width × 4, while the bytes
    // here have no gaps.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(bytes.data() + y * rowBytes, pixels.constScanLine(y), size_t(rowBytes));
    return Bitmap(pixels.width(), pixels.height(), std::move(bytes));
}

std::array<quint8, 4> Bitmap::pixel(int x, int y) const
{
    // Q_ASSERT is gone from release builds, so the caller has to keep the coordinates in range.
    Q_ASSERT(x >= 0 && x < m_width && y >= 0 && y < m_height);
    const uchar* p = row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Bitmap::setPixel(int x, int y, std::array<quint8, 4> rgba)
{
    Q_ASSERT(x >= 0 && x < m_width && y >= 0 && y < m_height);
    std::memcpy(mutableRow(y) + x * 4, rgba.data(), 4);
}

QImage Bitmap::makeImage() const
{
    if (m_width < 1 || m_height < 1)
        return {};
    QImage image = canvas(QSize(m_width, m_height));
    if (image.isNull())
        return image;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(image.scanLine(y), row(y), size_t(m_width) * 4);
    return image;
}

// The alpha must exceed the threshold; a pixel exactly at it does not count.
std::optional<QRect> Bitmap::opaqueBounds(quint8 alphaAbove) const
{
    BoxTracker box;
    for (int y = 0; y < m_height; ++y) {
        const uchar* p = row(y);
        for (int x = 0; x < m_width; ++x)
            if (p[x * 4 + 3] > alphaAbove)
                box.add(x, y);
    }
    return box.box();
}

std::optional<int> Bitmap::contentBottom(quint8 alphaAbove, std::optional<int> minimumPixels) const
{
    // A row counts only with enough pixels, so that stray specks are passed over: 2 below a width
    // of 400, else a 200th of the width, such as 5 at 1000.
    const int needed = minimumPixels ? *minimumPixels : (m_width < 400 ? 2 : m_width / 200);
    for (int y = m_height - 1; y >= 0; --y) {
        const uchar* p = row(y);
        int count = 0;
        for (int x = 0; x < m_width; ++x) {
            if (p[x * 4 + 3] > alphaAbove && ++count >= needed)
                return y + 1;
        }
    }
    return std::nullopt;
}

// Climbs from the lowest solid row to the first one that forms a single unbroken run wider than
// 30% of the bounds; separate legs give several runs, or one that is too narrow. The distance is a
// share of the whole bitmap's height, not of the bounds: with height 200, lowest row 179 and the
// run found at row 149, it is 30 / 200 = 0.15. If the lowest row already qualifies, the result is
// 0.
std::optional<double> Bitmap::legHeight() const
{
    const auto bounds = opaqueBounds(128);
    if (!bounds)
        return std::nullopt;
    const int bottom = bounds->y() + bounds->height();
    const int top = bounds->y();
    const double wide = 0.3 * bounds->width();
    for (int y = bottom - 1; y >= top; --y) {
        const uchar* p = row(y);
        int solid = 0, runs = 0;
        bool inRun = false;
        for (int x = 0; x < m_width; ++x) {
            const bool isSolid = p[x * 4 + 3] > 128;
            if (isSolid) {
                ++solid;
                if (!inRun)
                    ++runs;
            }
            inRun = isSolid;
        }
        if (runs == 1 && solid > wide)
            return double(bottom - 1 - y) / double(m_height);
    }
    return std::nullopt;
}

std::optional<std::array<double, 3>> Bitmap::averageOpaqueColor() const
{
    double red = 0, green = 0, blue = 0;
    qint64 count = 0;
    for (int y = 0; y < m_height; ++y) {
        const uchar* p = row(y);
        for (int x = 0; x < m_width; ++x, p += 4) {
            // Nearly opaque pixels only: soft edges are darkened by premultiplication and would
            // pull the average down.
            if (p[3] > 200) {
                red += p[0];
                green += p[1];
                blue += p[2];
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    // Divides by the count and by 255 at once, giving channels from 0 to 1.
    const double scale = double(count) * 255.0;
    return std::array<double, 3>{red / scale, green / scale, blue / scale};
}

// Returns three floats per cell, red, green and blue from 0 to 1, row after row. Alpha is not
// consulted, so transparent pixels count as black.
std::vector<float> Bitmap::cellColors(int columns, int rows) const
{
    if (columns <= 0 || rows <= 0 || m_width < 1 || m_height < 1)
        return {};
    std::vector<float> cells(size_t(columns) * size_t(rows) * 3, 0.0f);
    for (int r = 0; r < rows; ++r) {
        // Each cell ends where the next begins, so uneven sizes leave no gap: 10 pixels in 3 cells
        // split into 3, 3 and 4. When there are more cells than pixels, the + 1 keeps a cell from
        // being empty, and neighbours then share a pixel.
        const int y0 = int(qint64(m_height) * r / rows);
        const int y1 = std::max(int(qint64(m_height) * (r + 1) / rows), y0 + 1);
        for (int c = 0; c < columns; ++c) {
            const int x0 = int(qint64(m_width) * c / columns);
            const int x1 = std::max(int(qint64(m_width) * (c + 1) / columns), x0 + 1);
            float red = 0, green = 0, blue = 0;
            for (int y = y0; y < y1; ++y) {
                const uchar* p = row(y) + x0 * 4;
                for (int x = x0; x < x1; ++x, p += 4) {
                    red += p[0];
                    green += p[1];
                    blue += p[2];
                }
            }
            const float scale = float((y1 - y0) * (x1 - x0)) * 255.0f;
            float* cell = cells.data() + (size_t(r) * size_t(columns) + size_t(c)) * 3;
            cell[0] = red / scale;
            cell[1] = green / scale;
            cell[2] = blue / scale;
        }
    }
    return cells;
}

// Averages each column over `row` and up to `band` rows above it. Row 10 with band 3 takes rows 7
// to 10; row 1 with the same band has only rows 0 and 1, and the divisor shrinks with it.
std::vector<float> Bitmap::columnColors(int row, int band) const
{
    if (row < 0 || row >= m_height || band < 0)
        return {};
    const int lo = std::max(row - band, 0);
    const int hi = row;
    std::vector<float> sums(size_t(m_width) * 3, 0.0f);
    for (int y = lo; y <= hi; ++y) {
        // The parameter hides the method row(), hence `this->`.
        const uchar* p = this->row(y);
        for (int x = 0; x < m_width; ++x, p += 4) {
            sums[size_t(x) * 3] += p[0];
            sums[size_t(x) * 3 + 1] += p[1];
            sums[size_t(x) * 3 + 2] += p[2];
        }
    }
    const float scale = float(hi - lo + 1) * 255.0f;
    for (float& sum : sums)
        sum /= scale;
    return sums;
}

std::optional<QRect> Bitmap::magentaBounds() const
{
    BoxTracker box;
    int count = 0;
    for (int y = 0; y < m_height; ++y) {
        const uchar* p = row(y);
        for (int x = 0; x < m_width; ++x, p += 4) {
            if (isMagenta(p[0], p[1], p[2])) {
                box.add(x, y);
                ++count;
            }
        }
    }
    // Eight pixels or fewer are treated as noise, not as a mark.
    if (count <= 8)
        return std::nullopt;
    return box.box();
}

void Bitmap::paintMagentaGreen()
{
    const auto box = magentaBounds();
    if (!box)
        return;
    // The box's right and bottom edges lie one past its last column and row: the area reaches 4
    // pixels beyond the magenta on the left and top, 5 on the right and bottom.
    const int x0 = std::max(box->x() - 4, 0);
    // x1 and y1 are inclusive here, so they are limited to the last column and row.
    const int x1 = std::min(box->x() + box->width() + 4, m_width - 1);
    const int y0 = std::max(box->y() - 4, 0);
    const int y1 = std::min(box->y() + box->height() + 4, m_height - 1);
    for (int y = y0; y <= y1; ++y) {
        uchar* p = mutableRow(y) + x0 * 4;
        for (int x = x0; x <= x1; ++x, p += 4) {
            // Inside the margin the test is looser than isMagenta(), to catch blended edges too:
            // (150, 120, 130) is not magenta, but its red and blue average 140, which is 20 above
            // green. Alpha is left unchanged.
            const int red = p[0], green = p[1], blue = p[2];
            const bool bluish = blue > red + 15;
            const bool pink = red >= 111 && blue >= 111 && float(std::min(red, blue)) * 0.6f > float(green);
            const bool purplish = float(red + blue) * 0.5f - float(green) > 18.0f;
            if (bluish || pink || purplish) {
                p[0] = 0;
                p[1] = 177;
                p[2] = 64;
            }
        }
    }
}

// Opacity falls as green rises above the stronger of red and blue: up to 15 more stays opaque, 60
// or more becomes transparent. For (100, 130, 80), k is 15 / 45, so about two thirds of the
// opacity remains. The green of paintMagentaGreen() exceeds by 113 and vanishes. The new alpha
// replaces the old one.
void Bitmap::keyOutGreen()
{
    if (m_bytes.isEmpty())
        return;
    uchar* p = reinterpret_cast<uchar*>(m_bytes.data());
    const qsizetype pixels = qsizetype(m_width) * m_height;
    for (qsizetype i = 0; i < pixels; ++i, p += 4) {
        const float red = p[0], green = p[1], blue = p[2];
        const float most = std::max(red, blue);
        const float k = (green - most - 15.0f) / 45.0f;
        const float a = k >= 0 ? 1.0f - std::min(k, 1.0f) : 1.0f;
        p[0] = quint8(a * red);
        // Green is held to 1.05 times the stronger other channel, which removes a green tinge even
        // from pixels that stay opaque.
        p[1] = quint8(std::min(1.05f * most, green) * a);
        p[2] = quint8(a * blue);
        p[3] = quint8(a * 255.0f);
    }
}

QImage mirrored(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage out = Raster::normalized(image).mirrored(true, false);
    if (out.isNull())
        return image;
    if (!out.colorSpace().isValid())
        out.setColorSpace(QColorSpace::SRgb);
    return out;
}

// The result has the size of the first image, and the second is stretched to it; a null second
// simply fades the first out.
QImage crossFade(const QImage& first, const QImage& second, double amount)
{
    if (first.isNull())
        return first;
    // NaN has to be replaced first, since clamp would let it through.
    amount = std::clamp(std::isnan(amount) ? 0.0 : amount, 0.0, 1.0);
    QImage out = canvas(first.size());
    if (out.isNull())
        return first;
    const QRect whole = out.rect();
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(1.0 - amount);
    painter.drawImage(whole, Raster::normalized(first));
    // Qt's additive mode applies the painter's opacity once to the source and once more to the
    // result; the second image is faded by hand and added at full opacity.
    painter.setOpacity(1.0);
    // Adding keeps two opaque images opaque: halfway, 0.5 + 0.5 gives full alpha, where ordinary
    // drawing over would give 0.75.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    if (!second.isNull())
        painter.drawImage(whole, faded(second, amount));
    // Ended before the return, so that no active painter still refers to the image handed out.
    painter.end();
    return out;
}

QImage aspectFit(const QImage& image, double width, double height)
{
    if (image.isNull())
        return image;
    if (double(image.width()) == width && double(image.height()) == height)
        return image;
    // Written as a negated whole so that NaN, which fails every comparison, is turned away too.
    if (!(width >= 1 && height >= 1 && width <= Raster::maxSide && height <= Raster::maxSide))
        return image;
    const QSize size{int(width), int(height)};
    if (!Raster::isWithinLimits(size))
        return image;
    QImage out = canvas(size);
    if (out.isNull())
        return image;
    // The smaller factor keeps the whole image visible: 200 × 100 into 100 × 100 gives 0.5, drawn
    // as 100 × 50 with 25 transparent rows above and below.
    const double scale = std::min(height / image.height(), width / image.width());
    const double drawnWidth = scale * image.width();
    const double drawnHeight = scale * image.height();
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((width - drawnWidth) * 0.5, (height - drawnHeight) * 0.5, drawnWidth, drawnHeight),
                      Raster::normalized(image));
    painter.end();
    return out;
}
