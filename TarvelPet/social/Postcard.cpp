/*
 * Draws the picture of a visit: a sky with a pale ground, the host's and the guest's stills side
 * by side, a tilted stamp with the date, and the names in a corner. makePostcard leads: it loads
 * the stills, measures the stamp, has layout() place everything by plain arithmetic, then paints
 * from back to front. A still that cannot be read is left off the card, while its name stays. The
 * only state kept between cards is the last fitted host still, guarded by a mutex, and the answer
 * whether the rounded font is installed.
 */
#include "Postcard.h"

#include "base/AppLanguage.h"
#include "pictures/Raster.h"
#include "ui/Formats.h"
#include "ui/TarvelIcon.h"
#include "world/Shelf.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTransform>

#include <algorithm>
#include <set>
#include <cmath>

using TarvelKit::ObjectPackage;

namespace {

constexpr double postcardFrameWidth = 480;
constexpr double postcardFrameHeight = 496;
// Two frames and the gap make a row of 480 + 48 + 480 = 1008 pixels, which has to fit the card's
// width.
constexpr double postcardRowGap = 48;
constexpr double postcardRowBottom = 96;
constexpr double postcardEdge = 48;
// The ground starts 160 pixels above the card's lower edge and the pictures end 96 above it, so
// they stand 64 pixels inside the pale strip rather than on its border.
constexpr double postcardGround = 160;
constexpr double postcardIconSize = 36; // the paw of a 34-point symbol
constexpr double postcardStampSpacing = 6;

const QColor postcardSkyTop(0x3D, 0x70, 0xCC);
const QColor postcardSkyBottom(0xC7, 0xD6, 0xEB);
const QColor postcardGroundWash(255, 255, 255, 153);
const QColor postcardBrand(0x5A, 0x66, 0xCF);

// The rounded face when it is installed, else the default sans.
QFont postcardFont(double pixels, QFont::Weight weight, bool rounded)
{
    QFont font;
    if (rounded) {
        // Asked once per run and then kept; a font installed later is not noticed until the next
        // start.
        static const bool hasRounded = QFontDatabase::families().contains(QStringLiteral("Comfortaa"));
        if (hasRounded)
            font.setFamily(QStringLiteral("Comfortaa"));
    }
    // Pixels, not points, so the text keeps its size against the fixed pixel layout whatever the
    // resolution.
    font.setPixelSize(int(pixels));
    font.setWeight(weight);
    return font;
}

// These fonts serve both the measuring and the drawing of the texts. Changing one here keeps the
// two in step; setting a font only where it is drawn would not.
QFont postcardDateFont() { return postcardFont(20, QFont::DemiBold, true); }
QFont postcardMarkFont() { return postcardFont(16, QFont::Medium, true); }
QFont postcardNamesFont() { return postcardFont(40, QFont::DemiBold, true); }

const QString postcardMark = QStringLiteral("TarvelPet");

// The icon set's paw, filled rather than outlined, in `color`.
QImage postcardPaw(double size, const QColor& color)
{
    QFile file(TarvelIcon::assetPath(lucideIconName(QStringLiteral("paw-print"))));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The order matters: the fill is first turned into currentColor, and the next replacement then
    // colours fill and outline together. The other way round the fill would keep an unresolved
    // currentColor.
    svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    const int pixels = int(std::lround(size));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

// One pass of a box blur of `radius` along rows (or columns) of the alpha channel.
void postcardBoxBlur(QImage& mask, int radius, bool rows)
{
    // The mask must hold one byte per pixel, since a row's bytes are indexed directly. Each line
    // is copied to `source` before it is overwritten, because the window still needs the old
    // values of pixels already written.
    const int w = mask.width();
    const int h = mask.height();
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    std::vector<int> source(size_t(length), 0);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar& {
            return rows ? mask.scanLine(line)[i] : mask.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = at(i);
        int sum = 0;
        // Pixels beyond the ends count as 0; the clamp only keeps the index valid. The divisor
        // stays the full span, so the blur fades at the borders. With radius 2 the span is 5, and
        // a lone 255 becomes 51 on five pixels.
        for (int i = -radius; i <= radius; ++i)
            sum += source[size_t(std::clamp(i, 0, length - 1))] * (i >= 0 && i < length);
        const int span = 2 * radius + 1;
        // The window slides by one pixel: the one leaving is subtracted and the one entering
        // added, so the cost does not grow with the radius.
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / span);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= source[size_t(leaving)];
            if (entering < length)
                sum += source[size_t(entering)];
        }
    }
}

// The names line's shadow: its alpha blurred to about `radius`, tinted black at 25 %.
QImage postcardShadow(const QString& names, const QFont& font, QSizeF box, int radius)
{
    // Room for the blur on all sides. With radius 6 the margin is 12, while three passes of radius
    // 2 spread the text by 6 pixels at most, so nothing is cut off. The caller has to shift the
    // image back by this margin.
    const int margin = radius * 2;
    QImage mask(int(std::ceil(box.width())) + 2 * margin, int(std::ceil(box.height())) + 2 * margin,
                QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends this painter before the blur reads and writes the mask's bytes directly.
        QPainter painter(&mask);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(margin, margin, box.width(), box.height()), Qt::AlignLeft | Qt::AlignTop, names);
    }
    // Three box passes of a third of the radius each come close to a gaussian of that radius.
    const int pass = std::max(1, radius / 3);
    for (int i = 0; i < 3; ++i) {
        postcardBoxBlur(mask, pass, true);
        postcardBoxBlur(mask, pass, false);
    }
    QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.drawImage(0, 0, mask);
    // SourceIn keeps the blurred alpha as the shape and replaces the colour, so the strongest
    // shadow has the fill's alpha of 64.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shadow.rect(), QColor(0, 0, 0, 64));
    return shadow;
}

QSizeF postcardStampSize()
{
    const QFontMetricsF date(postcardDateFont());
    const QFontMetricsF mark(postcardMarkFont());
    // A fixed sample date sets the width, so the stamp does not change size from one date to the
    // next.
    const double sample = date.horizontalAdvance(QStringLiteral("Sep 30, 2026"));
    const double inner = std::max({postcardIconSize, sample, mark.horizontalAdvance(postcardMark)});
    // The 44 leaves 22 pixels on each side of the widest item, and the 36 leaves 18 above and
    // below; makePostcard starts its first item 18 below the top to match.
    return {inner + 44, postcardIconSize + postcardStampSpacing + date.height() + postcardStampSpacing + mark.height()
                            + 36};
}

QImage postcardStill(const ObjectPackage& package)
{
    const std::optional<QString> path = package.url(package.manifest.look.still);
    if (!path)
        return {};
    // A still that fails to decode counts like a missing one: callers see a null image, and the
    // postcard is still drawn.
    try {
        return Raster::image(*path);
    } catch (...) {
        return {};
    }
}

// A still as the postcard draws it: the size it was stored at and the picture already fitted to
// its frame (area-sampled), drawn 1:1.
struct PostcardPicture {
    QSize stored;
    QImage fitted;
};

QSize postcardFittedSize(QSize stored)
{
    // Scales up as well as down: 1000 x 500 becomes 480 x 240, and 240 x 248 becomes 480 x 496. A
    // very flat picture such as 2000 x 1 would round to a height of 0, hence the minimum of 1.
    const QSizeF fitted = QSizeF(stored).scaled(QSizeF(postcardFrameWidth, postcardFrameHeight), Qt::KeepAspectRatio);
    return QSize(std::max(1, int(std::lround(fitted.width()))), std::max(1, int(std::lround(fitted.height()))));
}

// The host's still. Every postcard of this house shows the same host, and decoding its full-size
// still is most of a postcard's cost, so the last one fitted is kept while its file stays the
// same (path, size and modification time); a changed or removed file is read again. Any thread:
// postcards are drawn on workers.
PostcardPicture postcardHostPicture(const ObjectPackage& package)
{
    struct Kept {
        QString path;
        // No file has this size, so the first call cannot match the empty entry.
        qint64 bytes = -1;
        QDateTime modified;
        PostcardPicture picture;
    };
    static Kept kept;
    static QMutex keeping;
    // Held through the decoding too: a second worker asking for the same host waits and then takes
    // the kept picture instead of decoding it again.
    const QMutexLocker lock(&keeping);
    const std::optional<QString> path = package.url(package.manifest.look.still);
    if (!path)
        return {};
    const QFileInfo file(*path);
    if (!file.isFile())
        return {};
    if (kept.path == *path && kept.bytes == file.size() && kept.modified == file.lastModified())
        return kept.picture;
    const QImage still = postcardStill(package);
    // A failed read leaves the kept entry as it was and is not remembered, so the next postcard
    // tries again.
    if (still.isNull())
        return {};
    PostcardPicture picture{still.size(), still.scaled(postcardFittedSize(still.size()), Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation)};
    kept = Kept{*path, file.size(), file.lastModified(), picture};
    return picture;
}

// The sky, from its top colour to its bottom one, with the ground's white wash over its lowest
// strip. A vertical gradient is one colour a row, so each row is filled with its colour at the
// row's middle: several times cheaper than the painter's gradient over the whole card.
void postcardBackground(QImage& card)
{
    const int h = card.height();
    const int groundTop = h - int(postcardGround);
    const double wash = postcardGroundWash.alphaF();
    for (int y = 0; y < h; ++y) {
        // The middle of the row, so t stays strictly between 0 and 1 and the gradient is even from
        // both ends.
        const double t = (y + 0.5) / h;
        double r = postcardSkyTop.redF() + (postcardSkyBottom.redF() - postcardSkyTop.redF()) * t;
        double g = postcardSkyTop.greenF() + (postcardSkyBottom.greenF() - postcardSkyTop.greenF()) * t;
        double b = postcardSkyTop.blueF() + (postcardSkyBottom.blueF() - postcardSkyTop.blueF()) * t;
        // The wash is mixed in by hand: its alpha of 153 out of 255 is 0.6, so a ground row is 40
        // % sky and 60 % white.
        if (y >= groundTop) {
            r = r * (1 - wash) + postcardGroundWash.redF() * wash;
            g = g * (1 - wash) + postcardGroundWash.greenF() * wash;
            b = b * (1 - wash) + postcardGroundWash.blueF() * wash;
        }
        const QRgb pixel = qRgb(int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
        // Needs a card of 32 bits per pixel. The colours are opaque, so their premultiplied form
        // is the same as the plain one.
        auto* line = reinterpret_cast<QRgb*>(card.scanLine(y));
        std::fill(line, line + card.width(), pixel);
    }
}

} // namespace

namespace Postcard {

// Works on sizes alone, without loading or painting. An absent picture takes no frame, and the
// other one is centred by itself; with both, the host stands on the left. The stamp's rectangle is
// the unturned one, which makePostcard rotates about its centre.
Layout layout(std::optional<QSizeF> host, std::optional<QSizeF> guest, QSizeF stamp)
{
    Layout result;
    const int count = int(host.has_value()) + int(guest.has_value());
    const double rowWidth = count * postcardFrameWidth + std::max(0, count - 1) * postcardRowGap;
    double x = (width - rowWidth) / 2;
    const double bottom = height - postcardRowBottom;
    auto place = [&](const QSizeF& picture, std::optional<QRectF>& frame, std::optional<QRectF>& image) {
        frame = QRectF(x, bottom - postcardFrameHeight, postcardFrameWidth, postcardFrameHeight);
        // An empty size gets an empty rectangle instead of being scaled, which would divide by
        // zero.
        const QSizeF fitted = picture.isEmpty()
                                  ? QSizeF(0, 0)
                                  : picture.scaled(QSizeF(postcardFrameWidth, postcardFrameHeight), Qt::KeepAspectRatio);
        // Centred across the frame but resting on its lower edge, so that pictures of different
        // heights stand on one line. One of 1000 x 500 fills the width of 480 and leaves 256 of
        // the 496 pixels free above it.
        image = QRectF(x + (postcardFrameWidth - fitted.width()) / 2, bottom - fitted.height(), fitted.width(),
                       fitted.height());
        x += postcardFrameWidth + postcardRowGap;
    };
    if (host)
        place(*host, result.hostFrame, result.host);
    if (guest)
        place(*guest, result.guestFrame, result.guest);
    result.stamp = QRectF(width - postcardEdge - stamp.width(), postcardEdge, stamp.width(), stamp.height());
    result.namesOrigin = QPointF(postcardEdge, postcardEdge);
    return result;
}

// The first match in the order of the user's templates wins, whatever the order in which the pets
// were placed. A pet without an instance on the shelf is passed over, and so is a visitor, which
// cannot host another visit.
std::optional<ObjectPackage> postcardHost(const Shelf& shelf)
{
    std::set<TarvelKit::ObjectID> placed;
    for (const TarvelKit::Instance& instance : shelf.instances())
        placed.insert(instance.templateID);
    for (const ObjectPackage& package : shelf.userTemplates()) {
        if (package.manifest.hasTag(QStringLiteral("pet")) && !package.manifest.hasTag(QStringLiteral("visitor"))
            && placed.contains(package.manifest.id))
            return package;
    }
    return std::nullopt;
}

std::optional<ObjectPackage> postcardHost()
{
    return postcardHost(Shelf::shared());
}

std::optional<QImage> makePostcard(const ObjectPackage& guest, const std::optional<ObjectPackage>& host,
                                   const QDateTime& date, const QStringList& languages)
{
    const QStringList names = languages.isEmpty() ? appLanguages() : languages;
    const QImage guestStill = postcardStill(guest);
    const PostcardPicture hostPicture = host ? postcardHostPicture(*host) : PostcardPicture();
    const QImage& hostStill = hostPicture.fitted;
    const QString guestName = guest.manifest.name.resolved(names);
    // Depends on the host being given, not on its still: a host whose picture failed to load is
    // still named.
    const QString line = host ? guestName + QStringLiteral(" & ") + host->manifest.name.resolved(names) : guestName;

    const QSizeF stampSize = postcardStampSize();
    // The host's stored size goes in, not the rounded size of the fitted picture. A null still is
    // passed as absent, so the layout leaves no gap for it.
    const Layout placed = layout(hostStill.isNull() ? std::nullopt : std::optional<QSizeF>(hostPicture.stored),
                                 guestStill.isNull() ? std::nullopt : std::optional<QSizeF>(guestStill.size()),
                                 stampSize);

    QImage card(width, height, QImage::Format_ARGB32_Premultiplied);
    // The only case without a postcard: the image could not be allocated.
    if (card.isNull())
        return std::nullopt;
    card.setDevicePixelRatio(1);
    // Writes the rows directly, so it comes before the painter is opened on the card.
    postcardBackground(card);
    QPainter painter(&card);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    if (placed.host)
        painter.drawImage(*placed.host, hostStill);
    if (placed.guest)
        painter.drawImage(*placed.guest, guestStill);

    // The stamp, turned about its centre.
    painter.save();
    // From here to restore() the stamp's centre is the origin, which is why its box starts at
    // minus half its size. Without the restore the names would be shifted and turned as well.
    painter.translate(placed.stamp.center());
    painter.rotate(6);
    const QRectF box(-stampSize.width() / 2, -stampSize.height() / 2, stampSize.width(), stampSize.height());
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    painter.fillPath(shape, QColor(255, 255, 255, int(std::lround(0.92 * 255))));
    QPen dashes(postcardBrand, 3);
    dashes.setDashPattern({8.0 / 3, 6.0 / 3}); // in pen widths
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // Drawn half the pen's width of 3 further in, so the dashes stay inside the white shape; the
    // corner radius shrinks by the same 1.5, from 14 to 12.5.
    painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 12.5, 12.5);
    double y = box.top() + 18;
    const QImage paw = postcardPaw(postcardIconSize, postcardBrand);
    if (!paw.isNull())
        painter.drawImage(QPointF(-postcardIconSize / 2, y), paw);
    // Moves on even when the paw could not be drawn, so the date and the mark keep their places.
    y += postcardIconSize + postcardStampSpacing;
    painter.setPen(postcardBrand);
    const QFont dateFont = postcardDateFont();
    const double dateHeight = QFontMetricsF(dateFont).height();
    painter.setFont(dateFont);
    painter.drawText(QRectF(box.left(), y, box.width(), dateHeight), Qt::AlignHCenter | Qt::AlignTop,
                     Formats::date(date, Formats::abbreviatedDate));
    y += dateHeight + postcardStampSpacing;
    const QFont markFont = postcardMarkFont();
    painter.setFont(markFont);
    painter.drawText(QRectF(box.left(), y, box.width(), QFontMetricsF(markFont).height()),
                     Qt::AlignHCenter | Qt::AlignTop, postcardMark);
    painter.restore();

    // The names with their soft shadow.
    const QFont namesFont = postcardNamesFont();
    const QFontMetricsF metrics(namesFont);
    // Long names stop at the right-hand margin and the rest is clipped rather than wrapped. The
    // shadow gets the same box, so both end together.
    const QSizeF namesBox(std::min(metrics.horizontalAdvance(line) + 2, width - 2 * postcardEdge), metrics.height());
    const int blur = 6;
    const QImage shadow = postcardShadow(line, namesFont, namesBox, blur);
    // Takes back the shadow's margin of 2 * blur = 12 pixels and adds 2 downwards, so the shadow
    // falls slightly below the text.
    painter.drawImage(placed.namesOrigin + QPointF(-2 * blur, -2 * blur + 2), shadow);
    painter.setFont(namesFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(placed.namesOrigin, namesBox), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
    painter.end();
    return card;
}

} // namespace Postcard
