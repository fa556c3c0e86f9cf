#include "PictureRefusal.h"

#include "PetCreationStore.h"
#include "Stickers.h"
#include "generation/VideoSource.h"
#include "pictures/Raster.h"

#include "ui/Formats.h"

#include <PictureShape.h>
#include <TextKit.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool hasOwnExtension(const QString& path)
{
    static const QStringList own{"png", "jpg", "jpeg", "jpe", "gif", "webp", "heic", "heif"};
    return own.contains(QFileInfo(path).suffix().toLower());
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
PictureRefusal budgetRefusal(const PictureDescription& described)
{
    using Contents = PictureDescription::Contents;
    if (!described.isKnownPicture())
        return PictureRefusal::tooLarge;
    if (described.moves || described.contents == Contents::gif || described.contents == Contents::webp
        || described.contents == Contents::heif)
        return PictureRefusal::tooLargeFormat;
    if (described.contents == Contents::jpeg)
        return PictureRefusal::tooLargeInPasses; // the decoder reduces every other JPEG
    return described.interlaced ? PictureRefusal::tooLargeInterlaced : PictureRefusal::tooLarge;
}

// The size rule the described picture breaks, if any: the limits, then the decoding budget,
// which a picture over it passes only in a format that is reduced while it is read.
std::optional<PictureRefusal> sizeRefusal(const PictureDescription& described)
{
    if (described.size.isEmpty())
        return std::nullopt;
    if (const std::optional<PictureRefusal> broken = limitBroken(described.size.width(), described.size.height()))
        return broken;
    if (!described.overBudget() || described.reducible)
        return std::nullopt;
    return budgetRefusal(described);
}

// The side of the largest square within the decoding budget: 4096.
int budgetSide()
{
    return int(std::lround(std::sqrt(double(Raster::budgetPixels))));
}

// What a refusal says of the file the person chose: its name, on one line and cut, set apart from
// the sentence; "That picture" when none is given.
QString chosenPicture(const QString& chosen)
{
    if (chosen.isEmpty())
        return QCoreApplication::translate("PictureRefusal", "That picture");
    return QCoreApplication::translate("PictureRefusal", "“%1”")
        .arg(TarvelKit::isolatedLabel(chosen, Formats::sentenceLimit));
}

} // namespace

PictureRefusal pictureRefusal(const QString& path, const PictureDescription& described, const std::exception* error)
{
    using Contents = PictureDescription::Contents;
    if (const auto* raster = dynamic_cast<const RasterError*>(error); raster && raster->kind() == RasterError::Kind::tooLarge) {
        // Too large to the decoder: the rule its size breaks, else the decoding budget as its
        // kind meets it.
        if (const std::optional<PictureRefusal> broken = limitBroken(described.size.width(), described.size.height()))
            return *broken;
        if (!described.isKnownPicture() && isAudiovisual(path))
            return PictureRefusal::videoTooLarge;
        return budgetRefusal(described);
    }
    if (!described.isKnownPicture()) {
        if (isAudiovisual(path))
            return described.contents == Contents::otherMovie ? PictureRefusal::videoFormat : PictureRefusal::unreadableVideo;
        // A file named as a picture the app reads but holding none of another kind is a damaged
        // picture; one of another format, or named as one, is not a picture the app reads. A file
        // that could not be opened (or that no decoder answered for) is unreadable.
        if (described.verdict != PictureDescription::Verdict::notAPicture
            || (hasOwnExtension(path) && described.contents != Contents::otherPicture))
            return PictureRefusal::unreadable;
        return PictureRefusal::notAPicture;
    }
    return sizeRefusal(described).value_or(PictureRefusal::unreadable);
}

PictureRefusal pictureRefusal(const QString& path, const std::exception* error)
{
    return pictureRefusal(path, Raster::describe(Raster::PictureFile::open(path)), error);
}

QString pictureRefusalSentence(PictureRefusal refusal, const QString& chosen)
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
    case PictureRefusal::tooNarrow:
        return QCoreApplication::translate("PictureRefusal",
                                           "%1 is too thin to show on the ledge: one side is more than %2 times the "
                                           "other.")
            .arg(chosenPicture(chosen))
            .arg(TarvelKit::mostPictureAspect);
    case PictureRefusal::tooSmallOnLedge:
        return QCoreApplication::translate("PictureRefusal",
                                           "%1 is too thin to show on the ledge: a side would be under %2 pixels at "
                                           "the piece's size.")
            .arg(chosenPicture(chosen))
            .arg(TarvelKit::fewestPictureSidePixels);
    case PictureRefusal::photoTooLarge:
        return QCoreApplication::translate("PictureRefusal",
                                           "%1 is too large to take as a photo. A photo's file can be at most %2.")
            .arg(chosenPicture(chosen))
            .arg(QLocale().formattedDataSize(PetCreationStore::photoByteLimit, 0, QLocale::DataSizeTraditionalFormat));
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
