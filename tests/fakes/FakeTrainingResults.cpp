/*
 * Turns the pictures in a training request into a result: for the kind "pose" the first picture's
 * bytes as they came, otherwise a short MP4 drawn from them. The constructor reads the kind of
 * each named move from a profile; make() scales the pictures onto green, picks a motion by that
 * kind and gives TestVideo a function that draws frame i. The video is written to the given
 * folder, read back and removed, so the caller gets bytes and no file. Unusable pictures or a
 * failed write give an empty optional.
 */
#include "FakeTrainingResults.h"

#include "TestVideo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QUuid>
#include <cmath>
#include <exception>

namespace {

const QColor green(0, 177, 64);
constexpr int videoHeight = 360;
constexpr int fps = 24;

// A file that cannot be opened looks the same as an empty one; the constructor then learns no
// moves, and make() returns no result.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of a "data:<type>;base64,<data>" address; empty for anything else.
QByteArray dataBytes(const QString& url)
{
    if (!url.startsWith(QLatin1String("data:")))
        return {};
    const qsizetype comma = url.indexOf(u',');
    // Only the part before the first comma is tested: "data:image/png;base64,AAAA" decodes "AAAA",
    // while an address without ";base64" is refused.
    if (comma < 0 || !url.left(comma).endsWith(QLatin1String(";base64")))
        return {};
    return QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
}

// The part of a frame that is not chroma green (JPEG's blur allowed for).
QRect petBox(const QImage& frame)
{
    // Starts as an inside-out box that the first differing pixel sets and later ones widen. If
    // there is none, `right` is still -1 and the result is a null rectangle.
    int left = frame.width(), right = -1, top = frame.height(), bottom = -1;
    for (int y = 0; y < frame.height(); ++y) {
        // Reading a line as QRgb needs a 32-bit format, which videoFrame() provides.
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = line[x];
            // Adds up the distance of the three channels from green: (20, 160, 80) gives 20 + 17 +
            // 16 = 53 and counts as background, white gives 524 and counts as pet.
            if (std::abs(qRed(p) - green.red()) + std::abs(qGreen(p) - green.green()) + std::abs(qBlue(p) - green.blue()) > 90) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage videoFrame(const QImage& picture, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(green);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches to `size` without keeping proportions. make() derives the size from the start
    // picture, so an end picture of another shape is distorted.
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    return frame;
}

// `picture` moved by `dy` (up when negative) on chroma green.
QImage moved(const QImage& picture, double dy)
{
    QImage frame(picture.size(), QImage::Format_RGB32);
    frame.fill(green);
    QPainter painter(&frame);
    painter.drawImage(QPointF(0, dy), picture);
    return frame;
}

QImage faded(const QImage& from, const QImage& to, double amount)
{
    // Painting detaches the copy, so `from` stays unchanged for the other frames.
    QImage frame = from;
    QPainter painter(&frame);
    painter.setOpacity(amount);
    painter.drawImage(0, 0, to);
    return frame;
}

// Frame i of a walk on the spot between frames `from` and `to`, as a walking pet's paws go: over
// each half step one paw (the back or the front half of the bottom band) slides back toward the
// left while the other is lifted and swings forward.
QImage walking(const QImage& standing, const QRect& box, int i, int from, int to)
{
    if (i < from || i >= to || box.isEmpty())
        return standing;
    constexpr int period = 16;
    constexpr int half = period / 2;
    const int phase = (i - from) % period;
    const double t = double(phase % half) / half;
    const double reach = box.width() * 0.06;
    // For a box 200 wide `reach` is 12: the planted paw slides from 12 through 0 at phase 4 toward
    // -12, and the swinging one goes the other way. At phase 8 the roles swap, each paw starting
    // where its last role ended, so nothing jumps.
    const double planted = reach - 2 * reach * t;
    const double swinging = -reach + 2 * reach * t;
    const double lift = box.height() * 0.05 * std::sin(t * M_PI);
    const int bandTop = box.bottom() - int(box.height() * 0.18);
    const int middle = box.center().x();
    const QRect back(box.left(), bandTop, middle - box.left(), box.bottom() + 1 - bandTop);
    const QRect front(middle, bandTop, box.right() + 1 - middle, box.bottom() + 1 - bandTop);
    const bool frontPlanted = phase < half;

    QImage frame = standing;
    QPainter painter(&frame);
    // Clears both halves, widened by the reach and the lift, before either is redrawn; otherwise
    // the standing paws would show beside the moved ones. The pieces are cut from `standing`
    // because this area of `frame` is now green.
    painter.fillRect(back.united(front).adjusted(-int(reach) - 2, -int(lift) - 2, int(reach) + 2, 0), green);
    const auto paw = [&](const QRect& part, bool isPlanted) {
        const QImage piece = standing.copy(part);
        painter.drawImage(QPointF(part.left() + (isPlanted ? planted : swinging), part.top() - (isPlanted ? 0 : lift)),
                          piece);
    };
    paw(back, !frontPlanted);
    paw(front, frontPlanted);
    return frame;
}

} // namespace

// An unreadable or malformed profile leaves m_kinds empty, and make() then treats every move as
// "once".
FakeTrainingResults::FakeTrainingResults(const QString& profile, QString folder) : m_folder(std::move(folder))
{
    const QJsonObject json = QJsonDocument::fromJson(readAll(profile)).object();
    for (const QJsonValue& move : json.value(QStringLiteral("moves")).toArray())
        m_kinds[move[QStringLiteral("name")].toString()] = move[QStringLiteral("kind")].toString();
}

std::optional<FakeTrainingResults::Result> FakeTrainingResults::make(const QJsonObject& body) const
{
    const QJsonArray images = body.value(QStringLiteral("images")).toArray();
    // at(0) on a missing or empty list gives an undefined value, which becomes an empty string and
    // so no bytes.
    const QByteArray first = dataBytes(images.at(0).toString());
    if (first.isEmpty())
        return std::nullopt;
    if (body.value(QStringLiteral("kind")).toString() == u"pose")
        return Result{first, QStringLiteral("png")};

    const QImage start = QImage::fromData(first);
    const QByteArray last = dataBytes(images.at(1).toString());
    // Without a second picture the move ends as it began; one that is given but cannot be decoded
    // means no result.
    const QImage end = last.isEmpty() ? start : QImage::fromData(last);
    if (start.isNull() || end.isNull() || start.height() <= 0)
        return std::nullopt;
    // Rounds half the scaled width and doubles it, so the width is always even: 301 x 400 scales
    // to 270.9, half is 135.45, and the video is 270 wide.
    const QSize size(int(std::lround(start.width() * double(videoHeight) / start.height() / 2)) * 2, videoHeight);
    const QImage standing = videoFrame(start, size);
    const QImage ending = videoFrame(end, size);
    const QRect box = petBox(standing);
    const double bob = box.height() * 0.04;

    const auto kind = m_kinds.find(body.value(QStringLiteral("name")).toString());
    const QString what = kind == m_kinds.end() ? QStringLiteral("once") : kind->second;
    TestVideo video;
    video.size = size;
    video.fpsNumerator = fps;
    video.lossless = false;
    if (what == u"gait") {
        video.frameCount = 5 * fps;
        // Of the 120 frames the first and last 24 stand still; frames 24 to 95 walk.
        video.frame = [=](int i) { return walking(standing, box, i, fps, 4 * fps); };
    } else if (what == u"loop") {
        // One bob a loop: the last frame leads back into the first.
        video.frameCount = 2 * fps;
        // A full sine wave over 48 frames, highest at 12 and lowest at 36; frame 48 would equal
        // frame 0.
        video.frame = [=](int i) { return moved(standing, -bob * std::sin(M_PI * i / fps)); };
    } else {
        // Still, a bob, a fade into the end picture, still.
        video.frameCount = 2 * fps;
        // Frames 8 to 31 rise and return, highest at 20. The fade runs from 1/9 at frame 32 to 8/9
        // at 39, so neither end repeats a still frame.
        video.frame = [=](int i) {
            if (i < 8)
                return standing;
            if (i < 32)
                return moved(standing, -bob * std::sin(M_PI * (i - 8) / 24));
            if (i < 40)
                return faded(standing, ending, (i - 31) / 9.0);
            return ending;
        };
    }
    const QString path = m_folder + QStringLiteral("/move-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                         + QStringLiteral(".mp4");
    try {
        video.write(path);
    } catch (const std::exception& error) {
        qWarning("tarvel-fake-cloud: no move video: %s", error.what());
        // A failed write may leave part of a file behind.
        QFile::remove(path);
        return std::nullopt;
    }
    Result result{readAll(path), QStringLiteral("mp4")};
    QFile::remove(path);
    if (result.bytes.isEmpty())
        return std::nullopt;
    return result;
}
