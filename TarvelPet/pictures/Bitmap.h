#pragma once

// Bitmap: the pixels of one picture as plain bytes, so that the generation engine, the studio and
// the object artwork can measure and repaint pictures without a painter: where the opaque part of
// a cut-out lies, where its feet stand, how tall its legs are, its average colour, how two video
// frames differ cell by cell, and how a coloured backdrop turns into transparency.
//
// Bytes: width × height × 4, rows from the top, in each pixel red, green, blue, alpha, colours
// premultiplied by alpha, sRGB. Pixel (x, y) starts at byte (y × width + x) × 4. Rectangles have
// their origin at the top-left pixel; a rectangle's right and bottom edges (x + width, y + height)
// lie one past the last column and row it covers.
//
// A plain value: copies share their bytes until one of them changes (implicit sharing), so a
// Bitmap may be copied freely and used on any thread. No measure reads outside the bytes, whatever
// its arguments.
//
// Beside it, three redrawings of whole images: mirrored, crossFade and aspectFit.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <array>
#include <optional>
#include <vector>

class Bitmap {
public:
    // A transparent bitmap (every byte 0); negative sizes count as 0.
    Bitmap(int width, int height);

    // The pixels of an image, converted to RGBA premultiplied sRGB; none for a null image.
    static std::optional<Bitmap> from(const QImage& image);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QByteArray& bytes() const { return m_bytes; }

    // One pixel's stored bytes (red, green, blue, alpha) and their replacement; no bounds check
    // beyond an assertion: callers stay inside the bitmap.
    std::array<quint8, 4> pixel(int x, int y) const;
    void setPixel(int x, int y, std::array<quint8, 4> rgba);

    // An image of the current bytes (RGBA premultiplied, sRGB); later changes do not reach it.
    QImage makeImage() const;

    // The box of the pixels whose alpha is strictly above `alphaAbove`; none when there is none.
    std::optional<QRect> opaqueBounds(quint8 alphaAbove) const;

    // One past the lowest row holding at least `minimumPixels` pixels with alpha above the threshold
    // (by default 2 below 400 pixels wide, else width ÷ 200); none when no row does.
    std::optional<int> contentBottom(quint8 alphaAbove, std::optional<int> minimumPixels = std::nullopt) const;

    // How much of the height the legs take: from the lowest solid row (alpha above 128) up to the
    // first row whose solid pixels form one run wider than 0.3 × the solid box, as a fraction of
    // the height. 0 for a solid block; none when nothing is solid or no row qualifies.
    std::optional<double> legHeight() const;

    // Average red, green, blue (0…1) of the pixels with alpha above 200; none when there are none.
    std::optional<std::array<double, 3>> averageOpaqueColor() const;

    // Average red, green, blue (0…1) of each cell of a columns × rows grid, cell (r, c) at
    // (r × columns + c) × 3. Every cell covers at least one pixel (cells repeat pixels when there
    // are more cells than pixels). Empty for a non-positive count or an empty bitmap.
    std::vector<float> cellColors(int columns, int rows) const;

    // Average red, green, blue (0…1) of each pixel column over the rows from row − band to row,
    // column x at x × 3. Empty when the row lies outside the bitmap or the band is negative.
    std::vector<float> columnColors(int row, int band) const;

    // The box of the magenta pixels (red and blue above 110, green under 0.6 × the smaller of
    // them) when there are more than 8; none otherwise.
    std::optional<QRect> magentaBounds() const;

    // Repaints the pink and bluish pixels in and around the magenta box green (0, 177, 64),
    // keeping their alpha. Nothing happens without a magenta box.
    void paintMagentaGreen();

    // Turns green into transparency: a pixel whose green exceeds max(red, blue) by 60 or more
    // becomes transparent, from 15 to 60 it fades linearly, and every pixel's green is limited to
    // 1.05 × max(red, blue). The old alpha is not consulted.
    void keyOutGreen();

private:
    Bitmap(int width, int height, QByteArray bytes);
    const uchar* row(int y) const { return reinterpret_cast<const uchar*>(m_bytes.constData()) + qsizetype(y) * m_width * 4; }
    uchar* mutableRow(int y) { return reinterpret_cast<uchar*>(m_bytes.data()) + qsizetype(y) * m_width * 4; }

    int m_width;
    int m_height;
    QByteArray m_bytes;
};

// The image flipped left to right (RGBA premultiplied, sRGB); a null image stays null.
QImage mirrored(const QImage& image);

// The first image at 1 − amount with the second, stretched to the first one's size, added over it
// at `amount` (additive blending, like plus-lighter). The first image when it is null.
QImage crossFade(const QImage& first, const QImage& second, double amount);

// The image scaled to fit inside width × height, centred on a transparent canvas of that size
// (each side truncated to whole pixels). The image itself when it already has that size, or when
// the canvas cannot be made (a null image, a side below 1 or beyond the picture limits).
QImage aspectFit(const QImage& image, double width, double height);
