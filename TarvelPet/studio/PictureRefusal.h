#pragma once

// Why a picture (or a short video) brought into the Studio is refused, in one plain sentence that
// names the real cause: too large (with the rule it breaks: a picture over the decoding budget
// names the kind of picture that cannot be reduced while it is read, so that a large PNG taken and
// a JPEG of the same size refused do not contradict each other), not a picture the app reads, a
// video in a format the app does not read, nothing to show, or unreadable.
// Told from what reading it threw, when anything, and from what the picture decoder said the file
// is (PictureDescription, asked once when the file is brought in; nothing of the file is read here).
// Any thread.

#include "pictures/PictureDescription.h"

#include <QString>
#include <exception>

enum class PictureRefusal {
    tooLarge,      // larger than its format can be read within (the decoding budget), format unknown
    tooLargeInPasses,   // over the budget as a JPEG stored in passes (progressive, or a scan per colour)
    tooLargeInterlaced, // over the budget as an interlaced PNG
    tooLargeFormat,     // over the budget as a GIF, WebP, HEIC or animated picture, never reduced
    videoTooLarge,      // a video whose frames are past the sizes a sticker reads
    tooLong,       // a side longer than any picture may have
    tooManyPixels, // more pixels than any picture may have
    empty,         // nothing to show: the picture, or every frame of it, is transparent
    tooThin,       // nothing to show: a sticker's cells would be thinner than a few pixels
    tooNarrow,     // what the maker would make of it has one side more than TarvelKit::mostPictureAspect times the other
    tooSmallOnLedge, // what the maker would make of it has a side under TarvelKit::fewestPictureSidePixels on the ledge
    notAPicture,   // not a picture in a format the app reads (SVG, BMP, TIFF, text, …), whatever its name
    unreadable,    // a picture of a known format that cannot be read (damaged, cut short, missing)
    unreadableVideo,
    videoFormat,   // a video in a codec the app does not read (told by the reading, never by the header)
    photoTooLarge, // a photo whose file holds more bytes than a photo is kept at (PetCreationStore::photoByteLimit)
};

// The refusal for a file that gave nothing, as the decoder described it (`path` for its name alone:
// what its extension says it is); `error` is what reading it threw, if anything.
PictureRefusal pictureRefusal(const QString& path, const PictureDescription& described,
                              const std::exception* error = nullptr);

// The same for a file not yet described: it is opened and described here, once.
PictureRefusal pictureRefusal(const QString& path, const std::exception* error = nullptr);

// A file whose extension names a movie or a sound: taken as a video.
bool isAudiovisual(const QString& path);

// "That picture is too large to open. Pictures can be at most 4096 × 4096 pixels.", …, in the
// user's language. `chosen`: the name of the file the person chose, which the sentences about what
// the maker made of it name ("“banner.png” is too thin to show on the ledge: …"); "That picture"
// when empty.
QString pictureRefusalSentence(PictureRefusal refusal, const QString& chosen = {});
