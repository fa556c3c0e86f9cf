#pragma once

// PictureDecoder: the decoding of outside pictures, as the picture decoder program
// (tarvelpet-decoder) runs it under its limits. The app never links it: the app hands pictures to
// that program through DecoderPool and Raster. The fuzzer and the benchmark call it in their own
// process.
//
// Only PNG, JPEG, GIF, WebP and HEIF (through the media module, when it was loaded) are decoded,
// told from their first bytes; anything else is notAPicture before a decoder runs. No decoding
// holds more than Raster's budget of pixels (4096 × 4096): a picture over it is reduced while it
// is read where the format allows it (a plain PNG row by row, a sequential JPEG whose scans are
// interleaved at 1/2, 1/4 or 1/8) and tooLarge where it does not. The size checked is the larger of
// what the decoder and the file's own header say (a GIF's screen against its first image).
// A PNG is read by libpng alone, its header checked against the limits before anything is
// inflated and its image data inflated once, into its rows: data past them is refused there.

#include "DecoderProtocol.h"

#include <QImage>
#include <QSize>
#include <optional>
#include <vector>

class QIODevice;

namespace PictureDecoder {

struct Result {
    DecoderProtocol::Outcome outcome = DecoderProtocol::Outcome::unreadable;
    QSize stored;
    std::vector<QImage> images; // RGBA8888 premultiplied (a cut: Grayscale8)
    int count = 0;              // frames: how many were read
    std::vector<int> delays;    // frames: one per frame read, milliseconds
    std::vector<int> kept;      // frames: the index of each image
    DecoderProtocol::Reply::Description description; // describe
    qint64 rowBytes = 0;        // moreTime: the bytes the PNG's rows inflate to
    qint64 pixels = 0;          // moreTime: the pixels the decoding goes through
};

// One request on the bytes of `input` from its start (picture, size, frames, describe; a cut reads its
// working copy from `input`). Never throws; std::bad_alloc is tooLarge.
Result decode(const DecoderProtocol::Request& request, QIODevice& input);

// A reading of an animated PNG's frames (a videoFrames request, read by FFmpeg) whose frames, as
// its header announces them (acTL, IHDR), take longer than the request was given: the `moreTime`
// answer telling their pixels; none when they do not (or it is no such reading). Nothing is decoded.
std::optional<Result> animatedPngNeedsMoreTime(const DecoderProtocol::Request& request, QIODevice& input);

// Loads what decoding needs before the decoder closes itself off: Qt's image plug-ins for the four
// formats (each used once on a tiny picture) and, with `media`, the media module (libheif, OpenCV).
void loadDecoders(bool media);

// How many requests this process has decoded: the decoder's, the fuzzer's and the benchmark's
// own count; the app, which never links this, has none.
qint64 decodes();

} // namespace PictureDecoder
