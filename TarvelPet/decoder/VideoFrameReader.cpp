/*
 * Turns a request for frames into images by walking an opened track forward once. read() sets the
 * limits and opens the descriptor, readOpened() copies the track's rates, length and transform
 * into the reply, and a Pass then steps through the frames in the way the mode asks. The
 * media::Video holds the current frame, and the next step() replaces it, so a frame is converted
 * before stepping on or, in times(), straight after as the previous one. Images gathered in one
 * Pass share a size and stride because main.cpp writes them one after another as equal blocks. A
 * refusal returns none of them.
 */
#include "VideoFrameReader.h"

#include "pictures/CropOnGreen.h"
#include "pictures/MediaEngine.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <new>

namespace VideoFrameReader {

namespace {

using DecoderProtocol::Outcome;
using DecoderProtocol::Reply;
using DecoderProtocol::Request;
using DecoderProtocol::VideoMode;
using PictureDecoder::Result;

// The text is cut to one byte less than the array, which leaves room for the closing zero. Only
// the video part of the reply is written here; answer() copies the outcome over from the result.
Result refusal(Outcome outcome, Reply& reply, const QString& detail = {},
               DecoderProtocol::VideoRefusal why = DecoderProtocol::VideoRefusal::none)
{
    Result result;
    result.outcome = outcome;
    reply.video.refusal = why;
    const QByteArray text = detail.toUtf8().left(int(sizeof reply.video.detail) - 1);
    std::memcpy(reply.video.detail, text.constData(), size_t(text.size()));
    reply.video.detail[text.size()] = 0;
    return result;
}

QImage premultiplied(QImage image)
{
    if (!image.isNull() && image.format() != QImage::Format_RGBA8888_Premultiplied)
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return image;
}

// Sides of 0 become 1, so a very long, flat frame keeps a row. When scaling gives no image the
// input comes back at its old size, so a caller cannot count on the size it asked for.
QImage scaledTo(const QImage& image, int width, int height)
{
    const QImage out = image.scaled(std::max(1, width), std::max(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out.isNull() ? image : premultiplied(out);
}

// A converted frame as the reply holds it: RGBA8888 premultiplied, brought down (never up) to
// maxPixelSize on its longer side (sides truncated), then to maxHeight high.
QImage prepared(QImage frame, const Request& request)
{
    frame = premultiplied(std::move(frame));
    if (frame.isNull())
        return frame;
    if (request.maxPixelSize > 0) {
        // A 1000 × 600 frame with maxPixelSize 500 gives scale 0.5 and becomes 500 × 300. A
        // maxHeight of 200 then applies to that result, not to the original frame, and gives 333 ×
        // 200.
        const double scale = double(request.maxPixelSize) / double(std::max(frame.width(), frame.height()));
        if (scale < 1)
            frame = scaledTo(frame, int(scale * frame.width()), int(scale * frame.height()));
    }
    if (request.maxHeight > 0 && frame.height() > request.maxHeight) {
        const int width = std::max(1, int(std::lround(double(frame.width()) * request.maxHeight / frame.height())));
        frame = scaledTo(frame, width, request.maxHeight);
    }
    return frame;
}

// One pass over the track from its start, within the request's limits.
class Pass {
public:
    // The request and the video are held by reference and must outlive the Pass. A batchPixels of
    // 0 or less means the whole budget, and keep is clamped because it bounds the index into the
    // reply's fixed arrays.
    Pass(const Request& request, media::Video& video)
        : m_request(request), m_v(request.video), m_video(video),
          m_framePixels(qint64(video.naturalSize().width()) * video.naturalSize().height()),
          m_batchPixels(m_v.batchPixels > 0 ? std::min(m_v.batchPixels, DecoderProtocol::budgetPixels)
                                            : DecoderProtocol::budgetPixels),
          m_keep(std::clamp(request.keep, 1, DecoderProtocol::maxKept))
    {
    }

    // A cancelled reading and one stopped by its own limits also count as end; m_cut marks the
    // second kind.
    enum class Step { frame, end, tooLong, damaged };

    // Onto the next frame. Past maxFrames or maxAllPixels a reading that keeps what it read ends
    // there (nothing beyond is decoded), any other is tooLong.
    Step step()
    {
        const bool keep = m_v.keepWhatWasRead != 0;
        if (keep && m_v.maxFrames > 0 && m_stepped >= m_v.maxFrames) {
            m_cut = true;
            return Step::end;
        }
        // The next frame's pixels are added before it is read, so the total never passes the
        // limit. With frames of 1,000,000 pixels and a limit of 2,500,000, such a reading ends
        // after two frames, while any other steps to the third and is refused below.
        if (keep && m_v.maxAllPixels > 0 && m_allPixels + m_framePixels > m_v.maxAllPixels) {
            m_cut = true;
            return Step::end;
        }
        // On a frame this leaves its time in m_seconds, which add() and times() read; m_detail
        // carries the text that refused() passes on.
        switch (m_video.skip(m_seconds, {}, m_detail)) {
        case media::Video::Step::frame:
            break;
        case media::Video::Step::tooLong:
            return Step::tooLong;
        case media::Video::Step::refused:
            return Step::damaged;
        case media::Video::Step::end:
        case media::Video::Step::cancelled:
            return Step::end;
        }
        ++m_stepped;
        m_allPixels += m_framePixels;
        if (!keep && m_v.maxAllPixels > 0 && m_allPixels > m_v.maxAllPixels) {
            m_detail = QStringLiteral("more than %1 pixels in all").arg(m_v.maxAllPixels);
            return Step::tooLong;
        }
        return Step::frame;
    }

    // Meant for tooLong and damaged alone: anything but damaged is reported as tooLong. The images
    // gathered so far are not handed back.
    Result refused(Step why, Reply& reply) const
    {
        return refusal(Outcome::unreadable, reply, m_detail,
                       why == Step::damaged ? DecoderProtocol::VideoRefusal::damaged : DecoderProtocol::VideoRefusal::tooLong);
    }

    // Whether the image goes into this reply: room left, and of the first image's shape.
    bool fits(const QImage& image) const
    {
        if (int(m_images.size()) >= m_keep)
            return false;
        // The first image is accepted even when it alone exceeds the batch's pixels. Otherwise the
        // reply would be empty and name the same frame as the next one, and a further request
        // would get no further.
        if (m_images.empty())
            return true;
        const QImage& first = m_images.front();
        return image.size() == first.size() && image.bytesPerLine() == first.bytesPerLine()
               && m_pixels + qint64(image.width()) * image.height() <= m_batchPixels;
    }

    // Call it only after fits() has said yes, which keeps the index inside the reply's arrays, and
    // before another step, since the time and duration are read from the current position.
    void add(QImage image, qint64 index, Reply& reply)
    {
        const size_t at = m_images.size();
        reply.video.seconds[at] = m_seconds;
        reply.video.shown[at] = m_video.heldDuration();
        m_pixels += qint64(image.width()) * image.height();
        m_images.push_back(std::move(image));
        m_kept.push_back(int(index));
    }

    // Indexes count from the start of the track, whatever frame is asked for first. With first 2,
    // every 3 and keep 2, frames 2 and 5 are kept, frame 8 no longer fits, and next becomes 8: a
    // request with first 8 carries on the same series.
    Result stride(Reply& reply)
    {
        const qint64 first = std::max<qint64>(0, m_v.first);
        const qint64 every = std::max<qint64>(1, m_v.every);
        qint64 index = -1, lastKept = -1;
        for (;;) {
            const Step s = step();
            if (s == Step::tooLong || s == Step::damaged)
                return refused(s, reply);
            if (s == Step::end)
                break;
            ++index;
            if (index < first || (index - first) % every != 0)
                continue;
            QImage image = handedBack(index, reply);
            if (image.isNull())
                continue; // a frame that cannot be converted (or drawn) is passed over
            if (!fits(image)) {
                reply.video.next = index;
                return done(reply);
            }
            add(std::move(image), index, reply);
            lastKept = index;
        }
        reply.video.ended = 1;
        // Adds the track's final frame when the stride missed it. Ten frames with every 4 give 0,
        // 4 and 8, then 9. If 9 does not fit, ended goes back to 0 and next is 9, so a request
        // starting there picks it up.
        if (m_v.lastToo && index >= 0 && lastKept != index && index >= first) {
            QImage image = handedBack(index, reply);
            if (!image.isNull()) {
                if (!fits(image)) {
                    reply.video.ended = 0;
                    reply.video.next = index;
                    return done(reply);
                }
                add(std::move(image), index, reply);
            }
        }
        reply.video.next = index + 1;
        return done(reply);
    }

    // The frame held, as the reply hands it back: drawn on green when asked, else prepared.
    QImage handedBack(qint64 index, Reply& reply)
    {
        if (m_v.drawWidth < 1 || m_v.drawHeight < 1)
            return prepared(m_video.convertHeld(), m_request);
        const auto rect = [](const double (&r)[4]) { return QRectF(r[0], r[1], r[2], r[3]); };
        // Frames passed over do not use up a step of the crop's movement. With 2 passed over in
        // the request and 1 so far in this reply, frame 12 takes step 9.
        const QRectF crop = CropOnGreen::between(rect(m_v.cropFrom), rect(m_v.cropTo), m_v.cropCount,
                                                 index - m_v.passedOver - reply.video.passedOver);
        // A crop that cannot be drawn saves the conversion, and the frame counts as passed over
        // just like one that fails to convert.
        const QImage frame = CropOnGreen::isDrawable(crop) ? m_video.convertHeld() : QImage();
        if (frame.isNull()) {
            ++reply.video.passedOver;
            return {};
        }
        return CropOnGreen::draw(frame, m_v.drawWidth, m_v.drawHeight, crop);
    }

    // FrameStrip's stepping: for each time, the last frame at or before it (a tiny tolerance
    // absorbs times rounded to 1/600 s); a frame that cannot be converted leaves the one before.
    Result times(Reply& reply)
    {
        const int count = std::clamp(m_v.times, 0, DecoderProtocol::maxKept);
        // The loop reads one frame ahead: pending is the latest frame stepped to, held the best
        // one so far for the time. With frames at 0, 0.04 and 0.08 and a time of 0.05, 0.08 stays
        // pending and 0.04 is held. The track is not rewound, so times must ascend; an earlier one
        // gets the frame already held.
        double pendingTime = 0;
        bool haveHeld = false, havePending = false, ended = false;
        // Frame numbers here start at 1, so 0 means no frame held or no picture made yet.
        qint64 stepped = 0, heldNumber = 0, pictureNumber = 0;
        int current = -1;
        for (int t = 0; t < count; ++t) {
            const double time = m_v.at[t];
            for (;;) {
                if (!havePending && !ended) {
                    const Step s = step();
                    if (s == Step::tooLong || s == Step::damaged)
                        return refused(s, reply);
                    havePending = s == Step::frame;
                    ended = !havePending;
                    if (havePending) {
                        pendingTime = m_seconds;
                        ++stepped;
                    }
                }
                if (!havePending)
                    break;
                if (haveHeld && pendingTime > time + 1e-9)
                    break;
                heldNumber = stepped;
                haveHeld = true;
                havePending = false;
                // Reached when even the first frame lies after the time: it is held all the same,
                // so a time before the track's start gets the first frame.
                if (pendingTime > time + 1e-9)
                    break;
            }
            if (!haveHeld)
                return refusal(Outcome::unreadable, reply);
            // Times that fall on the same frame share one image, and chosen points each of them to
            // it.
            if (pictureNumber != heldNumber) {
                // While a frame is pending, the video has already moved one past the held frame,
                // so the held one must be fetched as the previous.
                QImage image = prepared(havePending ? m_video.convertPrevious() : m_video.convertHeld(), m_request);
                if (!image.isNull()) {
                    if (!fits(image)) {
                        // Times from t onwards are left unanswered, for a further request to ask
                        // again.
                        reply.video.answered = t;
                        return done(reply);
                    }
                    // The time and length told are the held frame's only when it is the latest.
                    add(std::move(image), heldNumber - 1, reply);
                    current = int(m_images.size()) - 1;
                    pictureNumber = heldNumber;
                }
            }
            if (current < 0)
                return refusal(Outcome::unreadable, reply);
            reply.video.chosen[t] = current;
        }
        reply.video.answered = count;
        // Set only if a step found no further frame; times answered before that leave it 0, even
        // when the last frame was used.
        reply.video.ended = ended ? 1 : 0;
        return done(reply);
    }

    Result count(Reply& reply)
    {
        for (;;) {
            const Step s = step();
            if (s == Step::tooLong || s == Step::damaged)
                return refused(s, reply);
            if (s == Step::end)
                break;
            // Frames beyond the array's length are still counted, but their durations are not
            // stored.
            if (m_stepped <= DecoderProtocol::maxFrames)
                reply.video.durations[m_stepped - 1] = m_video.heldDuration();
        }
        // Ended: the track's end was reached, not the reading's frames or pixels.
        reply.video.ended = m_cut ? 0 : 1;
        return done(reply);
    }

    // Moves the images out, so it is the last call on a Pass. The stored size is the track's own,
    // not that of the scaled images, and in open mode the count is 0 because nothing was stepped.
    Result done(Reply&)
    {
        Result result;
        result.outcome = Outcome::picture;
        result.stored = m_video.naturalSize();
        result.count = int(std::min<qint64>(m_stepped, INT_MAX));
        result.images = std::move(m_images);
        result.kept = std::move(m_kept);
        return result;
    }

private:
    const Request& m_request;
    const Request::VideoRequest& m_v;
    media::Video& m_video;
    // Taken from the track's full size, so m_allPixels measures what is read, while m_pixels
    // measures the images in this reply after scaling.
    const qint64 m_framePixels;
    const qint64 m_batchPixels;
    const int m_keep;
    qint64 m_stepped = 0;
    bool m_cut = false; // a reading that keeps what it read stopped at its frames or pixels
    qint64 m_allPixels = 0;
    qint64 m_pixels = 0;
    double m_seconds = 0;
    QString m_detail;
    std::vector<QImage> m_images;
    std::vector<int> m_kept;
};

Result readOpened(const Request& request, media::Video& video, Reply& reply)
{
    // Filled before any frame is stepped, so these values are in the reply even if the pass is
    // refused. describeMovie() relies on them after an open request.
    const media::Video::Rates rates = video.rates();
    reply.video.averageNumerator = rates.averageNumerator;
    reply.video.averageDenominator = rates.averageDenominator;
    reply.video.baseNumerator = rates.baseNumerator;
    reply.video.baseDenominator = rates.baseDenominator;
    reply.video.duration = video.duration();
    if (const std::optional<QTransform> transform = video.displayTransform()) {
        reply.video.transformed = 1;
        // Only the rotating and scaling part is sent; the transform's translation is left out.
        reply.video.matrix[0] = transform->m11();
        reply.video.matrix[1] = transform->m12();
        reply.video.matrix[2] = transform->m21();
        reply.video.matrix[3] = transform->m22();
    }
    Pass pass(request, video);
    switch (request.video.mode) {
    case VideoMode::open:
        return pass.done(reply);
    case VideoMode::count:
        return pass.count(reply);
    case VideoMode::stride:
        return pass.stride(reply);
    case VideoMode::times:
        return pass.times(reply);
    }
    // The request arrives as raw bytes from the socket, so its mode may hold a number that matches
    // no case.
    return refusal(Outcome::unreadable, reply);
}

} // namespace

Result read(const Request& request, int input, Reply& reply)
{
    if (input < 0)
        return refusal(Outcome::unreadable, reply);
    media::Engine* engine = media::isLoaded() ? media::engine() : nullptr;
    if (!engine)
        return refusal(Outcome::failed, reply, QStringLiteral("no media module"));
    const Request::VideoRequest& v = request.video;
    media::VideoBounds bounds;
    // The smaller value wins, so a request can tighten the decoder's own limits but never widen
    // them.
    bounds.maxSide = std::min(v.maxSide, DecoderProtocol::maxSide);
    bounds.maxPixels = std::min(v.maxPixels, DecoderProtocol::maxPixels);
    // A reading that keeps what it read passes 0 here and has step() count its frames instead, so
    // reaching the limit is an ordinary end and not a refusal.
    bounds.maxFrames = v.keepWhatWasRead ? 0 : v.maxFrames;
    bounds.maxSeconds = v.maxSeconds;
    // The seccomp filter refuses new threads by now, so decoding has to stay on the calling one.
    bounds.threads = 1;
    // Bit i of codecs stands for name i: a value of 5 adds names 0 and 2. Bits beyond the list are
    // ignored.
    for (size_t i = 0; i < DecoderProtocol::videoCodecNames.size(); ++i)
        if (v.codecs & (1u << i))
            bounds.decoders << QLatin1String(DecoderProtocol::videoCodecNames[i]);
    try {
        media::VideoOpening opening =
            engine->openVideo(input, bounds, v.apng ? media::VideoContainer::apng : media::VideoContainer::movie);
        // Refused codecs, excess length and damage all become unreadable; the refusal value and
        // the detail tell them apart.
        switch (opening.outcome) {
        case media::VideoOpening::Outcome::opened:
            break;
        case media::VideoOpening::Outcome::unreadable:
            return refusal(Outcome::unreadable, reply);
        case media::VideoOpening::Outcome::tooLarge:
            return refusal(Outcome::tooLarge, reply);
        case media::VideoOpening::Outcome::notAllowed:
            return refusal(Outcome::unreadable, reply, opening.detail, DecoderProtocol::VideoRefusal::notAllowed);
        case media::VideoOpening::Outcome::tooLong:
            return refusal(Outcome::unreadable, reply, opening.detail, DecoderProtocol::VideoRefusal::tooLong);
        case media::VideoOpening::Outcome::refused:
            return refusal(Outcome::unreadable, reply, opening.detail, DecoderProtocol::VideoRefusal::damaged);
        case media::VideoOpening::Outcome::failed:
            return refusal(Outcome::failed, reply, opening.detail);
        }
        // The video belongs to opening, which stays alive until the Pass inside has finished.
        return readOpened(request, *opening.video, reply);
    } catch (const std::bad_alloc&) {
        // An allocation that fails under the memory limit is answered as tooLarge. This handler
        // must stay ahead of the next, which would catch bad_alloc too and report it as failed.
        return refusal(Outcome::tooLarge, reply);
    } catch (const std::exception& error) {
        return refusal(Outcome::failed, reply, QString::fromUtf8(error.what()));
    }
}

} // namespace VideoFrameReader
