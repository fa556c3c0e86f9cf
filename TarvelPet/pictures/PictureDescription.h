#pragma once

// What the picture decoder says a file is (Raster::describe): asked once, when the file is brought
// in, and read by every later step (the sticker maker, the refusal sentences, the Studio's intake)
// instead of the file's bytes. A plain value; any thread.

#include "DecoderProtocol.h"

#include <QSize>

struct PictureDescription {
    using Contents = DecoderProtocol::Contents;
    enum class Verdict {
        picture,     // a file of a format the app reads, measured within the picture limits
        tooLarge,    // measured past them (`size` says how)
        notAPicture, // nothing the app reads (`contents` says what else it is, when it knows)
        unreadable,  // a file of a format the app reads that could not be measured, or no file
    };

    Contents contents = Contents::none;
    Verdict verdict = Verdict::unreadable;
    QSize size;          // as decoded, the orientation not applied (a movie: its coded size); empty when unknown
    int frames = 0;      // the images it holds (a still: 1); DecoderProtocol::Reply::Description says how counted
    double seconds = 0;  // how long those images are shown in all; 0 when unknown or a still
    bool moves = false;  // an animated GIF, WebP or PNG, or a movie
    bool interlaced = false; // a PNG stored interlaced
    bool reducible = false;  // read reduced while decoded when over the budget
    bool thin = false;   // one side more than DecoderProtocol::mostAspect times the other: a line on the ledge

    // A picture of a format the app reads (PNG, JPEG, GIF, WebP, HEIF), whatever its verdict.
    bool isKnownPicture() const
    {
        return contents == Contents::png || contents == Contents::jpeg || contents == Contents::gif
               || contents == Contents::webp || contents == Contents::heif;
    }
    // A picture of more than one image.
    bool isAnimation() const { return isKnownPicture() && moves && frames > 1; }
    bool isMovie() const { return contents == Contents::movie; }
    // More pixels than one decoding holds.
    bool overBudget() const
    {
        return qint64(size.width()) * qint64(size.height()) > DecoderProtocol::budgetPixels;
    }
};
