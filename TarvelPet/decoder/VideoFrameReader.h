#pragma once

// The decoder's reading of movies and animated PNGs (requests of kind videoFrames): the media
// module's FFmpeg reads the descriptor the app handed over, one decoder thread, under the request's
// limits (codecs, frame size, frames and pixels in all, length) and the decoder's own (its memory
// and CPU limits, the app's deadline). The frames a request asks for come back as images of one
// size, at most `keep` and the batch's pixels a reply, converted to RGBA8888 premultiplied and
// brought down to maxPixelSize and maxHeight when asked; the reply says where a further request
// goes on.

#include "pictures/DecoderProtocol.h"
#include "pictures/PictureDecoder.h"

namespace VideoFrameReader {

// Fills `reply.video` and the result's images, count and kept indexes. Never throws.
PictureDecoder::Result read(const DecoderProtocol::Request& request, int input, DecoderProtocol::Reply& reply);

} // namespace VideoFrameReader
