#include "PictureRefusal.h"

#include "Stickers.h"
#include "generation/VideoSource.h"
#include "pictures/Raster.h"

#include <PictureHeader.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QByteArray firstBytes(const QString& path)
{
    QFile file;
    if (!Raster::openRegularFile(file, path))
        return {};
    return file.read(16);
}

bool opensKnownFormat(const QByteArray& head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xff\xd8\xff") || head.startsWith("GIF87a")
           || head.startsWith("GIF89a") || (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
           || Raster::isHeifHeader(head);
}

bool hasOwnExtension(const QString& path)
{
    static const QStringList own{"png", "jpg", "jpeg", "jpe", "gif", "webp", "heic", "heif"};
    return own.contains(QFileInfo(path).suffix().toLower());
}

// The first bytes of a picture format the app does not read: BMP, TIFF, ICO, SVG (XML).
bool opensOtherFormat(const QByteArray& head)
{
    const QByteArray text = head.trimmed();
    return head.startsWith("BM") || head.startsWith("II*") || head.startsWith(QByteArray("MM\0*", 4))
           || head.startsWith(QByteArray("\0\0\1\0", 4)) || text.startsWith("<?xml") || text.startsWith("<svg")
           || head.startsWith("\x1f\x8b");
}

// The size rule a picture of this size breaks, if any: its longer side, its pixels.
std::optional<PictureRefusal> limitBroken(qint64 width, qint64 height)
{
    if (width > Raster::maxSide || height > Raster::maxSide)
        return PictureRefusal::tooLong;
    if (width * height > Raster::maxPixels)
        return PictureRefusal::tooManyPixels;
    return std::nullopt;
}

// The decoding budget's rule as the picture's kind meets it: only a plain PNG and a JPEG stored
// in one interleaved pass are reduced while they are read; any other kind must be within it.
PictureRefusal budgetRefusal(const std::optional<TarvelKit::PictureHeader>& header, const QByteArray& head)
{
    using Format = TarvelKit::PictureHeader::Format;
    if (!header)
        return Raster::isHeifHeader(head) ? PictureRefusal::tooLargeFormat : PictureRefusal::tooLarge;
    if (header->animated || header->format == Format::gif || header->format == Format::webp)
        return PictureRefusal::tooLargeFormat;
    if (header->format == Format::jpeg)
        return PictureRefusal::tooLargeInPasses; // the decoder reduces every other JPEG
    return header->interlaced ? PictureRefusal::tooLargeInterlaced : PictureRefusal::tooLarge;
}

// The size rule a picture of this header breaks, if any: the limits, then the decoding budget,
// which a picture over it passes only in a format that is reduced while it is read.
std::optional<PictureRefusal> sizeRefusal(const TarvelKit::PictureHeader& header, const QByteArray& head)
{
    using Format = TarvelKit::PictureHeader::Format;
    if (const std::optional<PictureRefusal> broken = limitBroken(header.width, header.height))
        return broken;
    if (header.width < 1 || header.height < 1 || header.pixels() <= Raster::budgetPixels)
        return std::nullopt;
    const bool reducible = (header.format == Format::png || header.format == Format::jpeg) && !header.interlaced
                           && !header.animated;
    return reducible ? std::nullopt : std::optional(budgetRefusal(header, head));
}

// The first bytes of a video container the app does not read (only MP4 and QuickTime are): WebM
// and Matroska, AVI, Ogg, Flash video, Windows Media, MPEG program streams.
bool opensOtherVideoFormat(const QByteArray& head)
{
    return head.startsWith("\x1a\x45\xdf\xa3") || (head.startsWith("RIFF") && head.mid(8, 4) == "AVI ")
           || head.startsWith("OggS") || head.startsWith("FLV\x01")
           || head.startsWith(QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8))
           || head.startsWith(QByteArray("\0\0\x01\xba", 4));
}

// The side of the largest square within the decoding budget: 4096.
int budgetSide()
{
    return int(std::lround(std::sqrt(double(Raster::budgetPixels))));
}

} // namespace

bool isKnownPictureFormat(const QString& path)
{
    return opensKnownFormat(firstBytes(path));
}

PictureRefusal pictureRefusal(const QString& path, const std::exception* error)
{
    const QByteArray head = firstBytes(path);
    if (const auto* raster = dynamic_cast<const RasterError*>(error); raster && raster->kind() == RasterError::Kind::tooLarge) {
        // Too large to the decoder: the rule its header breaks, else the decoding budget as its
        // kind meets it.
        const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path);
        const std::optional<PictureRefusal> broken = header ? limitBroken(header->width, header->height) : std::nullopt;
        if (broken)
            return *broken;
        if (!opensKnownFormat(head) && isAudiovisual(path))
            return PictureRefusal::videoTooLarge;
        return budgetRefusal(header, head);
    }
    if (!opensKnownFormat(head)) {
        if (isAudiovisual(path))
            return opensOtherVideoFormat(head) ? PictureRefusal::videoFormat : PictureRefusal::unreadableVideo;
        // A file named as a picture the app reads but holding none of another kind is a damaged
        // picture; one of another format, or named as one, is not a picture the app reads.
        if (!QFile::exists(path) || (hasOwnExtension(path) && !opensOtherFormat(head)))
            return PictureRefusal::unreadable;
        return PictureRefusal::notAPicture;
    }
    if (const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path))
        if (const std::optional<PictureRefusal> refusal = sizeRefusal(*header, head))
            return *refusal;
    if (!Raster::isHeifHeader(head))
        return PictureRefusal::unreadable;
    const std::optional<QSize> size = Raster::headerSize(path);
    if (!size)
        return PictureRefusal::unreadable;
    return limitBroken(size->width(), size->height()).value_or(PictureRefusal::unreadable);
}

QString pictureRefusalSentence(PictureRefusal refusal)
{
    switch (refusal) {
    case PictureRefusal::tooLarge:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture is too large to open. Pictures can be at most %1 × %2 pixels.")
            .arg(budgetSide())
            .arg(budgetSide());
    case PictureRefusal::tooLargeInPasses:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture is too large to open. A JPEG saved in passes (progressive) "
                                           "can be at most %1 × %2 pixels; a standard JPEG or a PNG can be larger.")
            .arg(budgetSide())
            .arg(budgetSide());
    case PictureRefusal::tooLargeInterlaced:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture is too large to open. An interlaced PNG can be at most %1 × %2 "
                                           "pixels; a PNG that is not interlaced can be larger.")
            .arg(budgetSide())
            .arg(budgetSide());
    case PictureRefusal::tooLargeFormat:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture is too large to open. GIF, WebP, HEIC and animated pictures "
                                           "can be at most %1 × %2 pixels; a PNG or a standard JPEG can be larger.")
            .arg(budgetSide())
            .arg(budgetSide());
    case PictureRefusal::videoTooLarge: {
        const int side = VideoLimits::stickerVideo().maxSide;
        return QCoreApplication::translate("PictureRefusal",
                                           "That video is too large to open. Videos can be at most %1 × %2 pixels.")
            .arg(side)
            .arg(side);
    }
    case PictureRefusal::tooLong:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture is too large to open. Pictures can be at most %1 pixels on "
                                           "their longer side.")
            .arg(Raster::maxSide);
    case PictureRefusal::tooManyPixels:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture is too large to open. Pictures can have at most %1 million "
                                           "pixels.")
            .arg(Raster::maxPixels / 1'000'000);
    case PictureRefusal::empty:
        return QCoreApplication::translate("PictureRefusal", "That picture has nothing to show: every frame is empty.");
    case PictureRefusal::tooThin:
        return QCoreApplication::translate("PictureRefusal",
                                           "That picture has nothing to show: at a sticker's size it is less than %1 "
                                           "pixels wide or high.")
            .arg(Stickers::thinnestCell);
    case PictureRefusal::notAPicture:
        return QCoreApplication::translate("PictureRefusal",
                                           "That file isn't a picture TarvelPet reads. Choose a PNG, JPEG, HEIC, GIF or "
                                           "WebP picture.");
    case PictureRefusal::unreadable:
        return QCoreApplication::translate("PictureRefusal", "That picture could not be read.");
    case PictureRefusal::unreadableVideo:
        return QCoreApplication::translate("PictureRefusal", "That video could not be read.");
    case PictureRefusal::videoFormat:
        return QCoreApplication::translate("PictureRefusal",
                                           "That video isn't in a format TarvelPet reads. Choose an MP4 or MOV video "
                                           "in H.264 or HEVC.");
    }
    return {};
}

bool isAudiovisual(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    QStringList names = type.allAncestors();
    names.push_front(type.name());
    return std::any_of(names.begin(), names.end(), [](const QString& name) {
        return name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/"));
    });
}
