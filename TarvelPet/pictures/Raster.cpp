/*
 * Turns pictures given as paths, open files, devices or bytes into QImages, measurements or
 * verdicts, leaving the decoding to another process. Each source first becomes an Input: the
 * file's own descriptor, a duplicate of one, or a sealed memory file. A Request then goes with it
 * through decodeOutside to the shared DecoderPool, and the Answer is turned into an image,
 * description, verdict or set of frames. Some entry points throw RasterError on refusal; others
 * give back a null image, an empty optional or a verdict. Colour conversion, scaling, alpha bounds
 * and PNG writing work on images already decoded and run in this process.
 */
#include "Raster.h"

#include "DecoderPool.h"
#include "DecoderProtocol.h"
#include "Files.h"
#include "PictureHeader.h"
#include "PictureShape.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The untranslated text, the same whatever the app's language; message() gives the same sentences
// through the translator, so the two switches have to be changed together.
QString RasterError::describe() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return QStringLiteral("That picture could not be read.");
    case Kind::unencodable:
        return QStringLiteral("That picture could not be saved.");
    case Kind::tooLarge:
        return QStringLiteral("That picture is too large to open.");
    }
    return {};
}

QString RasterError::message() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return QCoreApplication::translate("Raster", "That picture could not be read.");
    case Kind::unencodable:
        return QCoreApplication::translate("Raster", "That picture could not be saved.");
    case Kind::tooLarge:
        return QCoreApplication::translate("Raster", "That picture is too large to open.");
    }
    return {};
}

// The decoder holds pictures to the ledge's shape rule as the framework states it.
static_assert(DecoderProtocol::mostAspect == TarvelKit::mostPictureAspect);

namespace Raster {

namespace {

using DecoderProtocol::Kind;
using DecoderProtocol::Outcome;
using DecoderProtocol::Request;

// Being noreturn, this and tooLarge() can end a switch case or a function that returns a value,
// with no break or return after them.
[[noreturn]] void unreadable()
{
    throw RasterError(RasterError::Kind::unreadable);
}

[[noreturn]] void tooLarge()
{
    throw RasterError(RasterError::Kind::tooLarge);
}

// Atomic because mainThreadDecodes() may be called from a thread other than the one that counts.
std::atomic<qint64> mainThreadCount{0};

// The most bytes handed to the decoder from a device or from memory; a file is handed over as it is.
constexpr qint64 maxInputBytes = 256 * 1024 * 1024;

// A descriptor for the decoder to read, closed when this goes.
class Input {
public:
    Input() = default;
    explicit Input(int fd) : m_fd(fd) {}
    // The moved-from Input is left at -1, so that one descriptor is closed once. Declaring this
    // constructor also removes copying, which would close it twice.
    Input(Input&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Input& operator=(Input&&) = delete;
    ~Input()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Whether the bytes open a HEIF container: the decoder then needs the media module.
    bool isHeif() const
    {
        // pread at offset 0 neither uses nor moves the file offset. That matters twice: a memory
        // file just filled stands at its end, and a duplicated descriptor shares its offset with
        // the original. A file shorter than 16 bytes is no HEIF.
        char head[16];
        return m_fd >= 0 && ::pread(m_fd, head, sizeof head, 0) == ssize_t(sizeof head)
               && PictureSniff::isHeif(QByteArray(head, sizeof head));
    }

private:
    int m_fd = -1;
};

// A regular file, opened without waiting; closed when it is anything else.
Input fileInput(const QString& path)
{
    // O_NONBLOCK keeps a named pipe without a writer from blocking the open, and O_NOCTTY keeps a
    // terminal from becoming the process's own. The type is then asked of the descriptor, not of
    // the path, so what was checked is what will be read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    return Input(fd);
}

// Writes in pieces of at most 1 MiB and goes on after a short write: 2.5 MiB goes out as 1, 1 and
// 0.5 when each write is whole. An interrupted write is tried again; a write of 0 bytes counts as
// failure, or the loop might not end. A size of 0 succeeds at once.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= wrote;
    }
    return true;
}

// A memfd for bytes handed to the decoder; sealed() closes it once they are written.
Input newMemoryInput()
{
    // Without MFD_ALLOW_SEALING the kernel refuses every later seal, and sealed() would give back
    // nothing.
    return Input(::memfd_create("tarvelpet-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
}

// The memfd as the decoder gets it: sealed, so that the decoder can neither grow it nor write
// into it (memory of the app's that it could otherwise fill and keep); none when it cannot be.
Input sealed(Input input)
{
    // F_SEAL_SEAL makes the set final. The seals bind this process too, so all bytes must be
    // written before: a write afterwards fails.
    constexpr int seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (!input.isOpen() || ::fcntl(input.fd(), F_ADD_SEALS, seals) != 0)
        return {};
    return input;
}

// Too many bytes, or a failure on the way, give a closed Input, which the callers turn into their
// own refusal. No bytes at all still make an open, empty one.
Input memoryInput(const char* data, qint64 size)
{
    if (size > maxInputBytes)
        return {};
    Input input = newMemoryInput();
    if (!input.isOpen() || !writeAll(input.fd(), data, size))
        return {};
    return sealed(std::move(input));
}

// What is left of a device, copied into memory the decoder can read.
Input deviceInput(QIODevice* device)
{
    // A closed device is opened here and left open; one already open is read from where it stands,
    // not from its start.
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        return {};
    Input input = newMemoryInput();
    if (!input.isOpen())
        return {};
    qint64 total = 0;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device->read(chunk.data(), chunk.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        // Counted before the chunk is written, so the memory file never grows past the limit:
        // exactly 256 MiB passes, one byte more refuses the whole device. The early return closes
        // what was written so far.
        total += got;
        if (total > maxInputBytes || !writeAll(input.fd(), chunk.constData(), got))
            return {};
    }
    return sealed(std::move(input));
}

// The one way from the app to a decoder: every picture from outside that Raster reads comes here,
// and goes to the decoder process. A request from the main thread is counted and said aloud: the
// pages and the ledge wait for pictures on other threads.
DecoderPool::Answer decodeOutside(const Request& request, const Input& input, bool media)
{
    // Without an application object there is no main thread to compare with, and nothing is
    // counted.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread()) {
        // fetch_add gives the value before the addition, so the first 20 decodings are logged and
        // later ones only counted.
        if (mainThreadCount.fetch_add(1) < 20)
            qCritical("Raster: a picture from outside is decoded on the main thread");
    }
    return DecoderPool::shared().run(request, input.fd(), media);
}

// The first image of a decoder's answer; throws what it refused.
QImage imageOf(const DecoderPool::Answer& answer)
{
    // Looked at before the outcome: an answer marked as ended is refused whatever its reply holds.
    if (answer.ended)
        unreadable();
    switch (answer.reply.outcome) {
    case Outcome::picture:
        break;
    case Outcome::tooLarge:
        tooLarge();
    case Outcome::unreadable:
    case Outcome::notAPicture:
    case Outcome::failed:
    case Outcome::moreTime: // never an answer (the pool asks again)
        unreadable();
    }
    // A reply may say picture and still bring no image; front() on an empty vector would be
    // undefined.
    if (answer.images.empty())
        unreadable();
    return answer.images.front();
}

// A descriptor of a PictureFile, borrowed for one request (never closed here).
Input borrowed(const PictureFile& file)
{
    // The duplicate is what the Input closes, so the PictureFile keeps its own descriptor for the
    // next request. A failed dup gives -1, a closed Input.
    return Input(file.isOpen() ? ::dup(file.handle()) : -1);
}

// Every reading of a single picture into a QImage ends here. A maxPixelSize of 0 comes from the
// overloads that take no size; the others raise theirs to at least 1, so that a caller's 0 or
// negative number is not mistaken for that case.
QImage decodeInput(const Input& input, int maxPixelSize, bool applyOrientation)
{
    if (!input.isOpen())
        unreadable();
    Request request;
    request.kind = Kind::picture;
    request.maxPixelSize = maxPixelSize;
    request.applyOrientation = applyOrientation ? 1 : 0;
    return imageOf(decodeOutside(request, input, input.isHeif()));
}

// Turns a RasterError into a null image for the read() and path or device thumbnail() calls. Other
// exceptions pass through. The Input is made inside the callable as well.
template<typename Decode>
QImage quietly(Decode decode)
{
    try {
        return decode();
    } catch (const RasterError&) {
        return {};
    }
}

} // namespace

// Does not report failure itself: a file that cannot be opened gives a PictureFile with its path
// and no descriptor, and the later calls find it closed.
PictureFile PictureFile::open(const QString& path)
{
    PictureFile file;
    file.m_path = path;
    Input input = fileInput(path);
    if (!input.isOpen())
        return file;
    // The local Input closes its descriptor when this function returns, so the one that is kept
    // has to be a duplicate.
    const int fd = ::dup(input.fd());
    if (fd < 0)
        return file;
    // Shared ownership: the last holder closes the descriptor and frees the number. While it is
    // held, reading goes to the file opened here, even if another takes its path.
    file.m_fd = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
    return file;
}

// Throws no RasterError for a refusal: a closed file or an ended answer leaves the description at
// its defaults, unreadable with no contents and an empty size. A null `movie` means that no movie
// reading is asked for.
PictureDescription describe(const PictureFile& file, const DecoderProtocol::Request::VideoRequest* movie)
{
    PictureDescription described;
    const Input input = borrowed(file);
    if (!input.isOpen())
        return described;
    Request request;
    request.kind = Kind::describe;
    if (movie)
        request.video = *movie;
    // A HEIF is measured by libheif and a movie read by FFmpeg, both in a decoder with the media
    // module; which one is told by the first bytes and by the caller's asking for a movie.
    const DecoderPool::Answer answer = decodeOutside(request, input, movie || input.isHeif());
    if (answer.ended)
        return described;
    // The measurements are copied before the verdict is chosen, whatever it will be, so that a
    // picture refused as too large still says its size.
    const DecoderProtocol::Reply& reply = answer.reply;
    described.contents = reply.describe.contents;
    described.size = QSize(reply.storedWidth, reply.storedHeight);
    described.frames = reply.describe.frames;
    described.seconds = double(reply.describe.milliseconds) / 1000.0;
    described.moves = reply.describe.moves != 0;
    described.interlaced = reply.describe.interlaced != 0;
    described.reducible = reply.describe.reducible != 0;
    described.thin = reply.describe.thin != 0;
    switch (reply.outcome) {
    case Outcome::picture:
        described.verdict = PictureDescription::Verdict::picture;
        break;
    case Outcome::tooLarge:
        described.verdict = PictureDescription::Verdict::tooLarge;
        break;
    case Outcome::notAPicture:
        described.verdict = PictureDescription::Verdict::notAPicture;
        break;
    case Outcome::unreadable:
    case Outcome::failed:
    case Outcome::moreTime: // never an answer (the pool asks again)
        described.verdict = PictureDescription::Verdict::unreadable;
        break;
    }
    return described;
}

// Throws RasterError on refusal, and leaves the orientation unapplied, as PictureDescription's
// size does.
QImage image(const PictureFile& file, int maxPixelSize)
{
    return decodeInput(borrowed(file), std::max(1, maxPixelSize), false);
}

// `file` must not be open yet, or QFile refuses the descriptor. Its name is not set here, and
// isWithinLimits(QImageReader&) measures a HEIF by that name.
bool openRegularFile(QFile& file, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // With AutoCloseHandle the QFile closes the descriptor once it has taken it; when it does not
    // take it, closing stays with this function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool decodersShutDown()
{
    return DecoderPool::shared().isShutDown();
}

bool isHeifHeader(const QByteArray& head)
{
    return PictureSniff::isHeif(head);
}

void limitAllocation()
{
    static std::once_flag once;
    // The limit is Qt's for the whole process, so setting it once is enough; call_once lets
    // several threads ask for it.
    std::call_once(once, [] { QImageReader::setAllocationLimit(appAllocationLimitMiB); });
}

// Both limits are inclusive. The sides are widened to 64 bits before they are multiplied: 100000 ×
// 100000 is 10,000,000,000, which an int cannot hold.
bool isWithinLimits(QSize size)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width < 1 || height < 1)
        return false;
    if (std::max(width, height) > maxSide)
        return false;
    return width * height <= maxPixels;
}

// Gives no size instead of throwing. A header whose side does not fit an int is not used, and the
// decoder is asked instead.
std::optional<QSize> headerSize(const QString& path)
{
    // PNG, JPEG, GIF and WebP say their size in bytes read by hand (nothing is decoded, so no
    // decoder is asked: a view may measure its pictures while it draws); the rest (HEIF) is
    // measured by a decoder.
    if (const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path);
        header && header->width <= std::numeric_limits<int>::max() && header->height <= std::numeric_limits<int>::max())
        return QSize(int(header->width), int(header->height));
    const Input input = fileInput(path);
    if (!input.isOpen())
        return std::nullopt;
    Request request;
    request.kind = Kind::size;
    const DecoderPool::Answer answer = decodeOutside(request, input, input.isHeif());
    // The outcome is not looked at: a size told along with a refusal, such as too large, is still
    // returned. Callers must compare it with the limits themselves.
    if (answer.ended || answer.reply.storedWidth < 1 || answer.reply.storedHeight < 1)
        return std::nullopt;
    return QSize(answer.reply.storedWidth, answer.reply.storedHeight);
}

bool mayDecode(const QString& path)
{
    // The sides are compared before they are narrowed to int, so that a huge one cannot turn into
    // a small one on the way.
    if (const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path))
        return header->width <= maxSide && header->height <= maxSide
               && isWithinLimits(QSize(int(header->width), int(header->height)));
    // A HEIF is let through by its first bytes alone, unmeasured, so no decoder is asked here; its
    // size is judged when it is decoded. Anything else without a readable header is refused.
    return fileInput(path).isHeif();
}

bool isWithinLimits(QImageReader& reader)
{
    const QSize size = reader.size();
    // isValid() accepts a side of 0; isWithinLimits(QSize) is what refuses it.
    if (size.isValid())
        return isWithinLimits(size);
    // HEIF, which Qt cannot read, is measured by a decoder.
    auto* file = qobject_cast<QFile*>(reader.device());
    // The measuring below opens the picture anew by name, so a reader on a buffer or other device
    // is refused when Qt tells no size.
    if (!file)
        return false;
    const std::optional<QSize> heif = headerSize(file->fileName());
    return heif && isWithinLimits(*heif);
}

// The image() calls throw RasterError; read() does the same decoding and gives a null image
// instead.
QImage image(const QString& path)
{
    return decodeInput(fileInput(path), 0, false);
}

QImage image(const QString& path, int maxPixelSize)
{
    return decodeInput(fileInput(path), std::max(1, maxPixelSize), false);
}

// Unlike the path and device overloads, this one throws on refusal. The bytes are copied into a
// memory file first.
QImage thumbnail(const QByteArray& data, int maxPixelSize)
{
    return decodeInput(memoryInput(data.constData(), data.size()), std::max(1, maxPixelSize), true);
}

QImage read(const QString& path)
{
    return quietly([&] { return decodeInput(fileInput(path), 0, false); });
}

QImage read(QIODevice* device)
{
    return quietly([&] { return decodeInput(deviceInput(device), 0, false); });
}

QImage thumbnail(const QString& path, int maxPixelSize)
{
    return quietly([&] { return decodeInput(fileInput(path), std::max(1, maxPixelSize), true); });
}

QImage thumbnail(QIODevice* device, int maxPixelSize)
{
    return quietly([&] { return decodeInput(deviceInput(device), std::max(1, maxPixelSize), true); });
}

// Really decodes the picture, at most at the size asked for, since a good header does not prove
// that the rest can be read. The image is dropped; only the verdict and the stored size are kept.
Verdict check(const QString& path, int maxPixelSize)
{
    const Input input = fileInput(path);
    if (!input.isOpen())
        return {Verdict::Kind::unreadable, {}};
    Request request;
    request.kind = Kind::picture;
    request.maxPixelSize = std::max(1, maxPixelSize);
    const DecoderPool::Answer answer = decodeOutside(request, input, input.isHeif());
    const QSize stored(answer.reply.storedWidth, answer.reply.storedHeight);
    if (answer.ended)
        return {Verdict::Kind::unreadable, {}};
    switch (answer.reply.outcome) {
    case Outcome::picture:
        // A picture outcome without an image is unreadable but keeps the size, which
        // packagePicture() uses to tell too large from unreadable.
        return answer.images.empty() ? Verdict{Verdict::Kind::unreadable, stored} : Verdict{Verdict::Kind::picture, stored};
    case Outcome::tooLarge:
        return {Verdict::Kind::tooLarge, stored};
    case Outcome::notAPicture:
        return {Verdict::Kind::notAPicture, {}};
    case Outcome::unreadable:
    case Outcome::failed:
    case Outcome::moreTime: // never an answer (the pool asks again)
        break;
    }
    return {Verdict::Kind::unreadable, stored};
}

namespace {

std::optional<Frames> framesOf(const Input& input, int maxPixelSize, int maxHeight, int keep)
{
    if (!input.isOpen())
        return std::nullopt;
    Request request;
    request.kind = Kind::frames;
    request.maxPixelSize = std::max(0, maxPixelSize);
    request.maxHeight = std::max(0, maxHeight);
    // At least one image is always asked for, so a `keep` of 0 or less behaves as 1.
    request.keep = std::clamp(keep, 1, maxKeptFrames);
    const DecoderPool::Answer answer = decodeOutside(request, input, false);
    if (answer.ended || answer.reply.outcome != Outcome::picture || answer.images.empty())
        return std::nullopt;
    Frames out;
    // The count bounds the copy out of the reply's delays, so it is clamped before it is used: -3
    // would become 0 and give no delays. It counts the frames read, which may be more than the
    // images kept.
    out.count = std::clamp(answer.reply.count, 0, maxAnimationFrames);
    out.delays.assign(answer.reply.delays, answer.reply.delays + out.count);
    for (size_t i = 0; i < answer.images.size(); ++i) {
        out.images.push_back(answer.images[i]);
        // images and indexes run in parallel: indexes[i] is the place in the animation of
        // images[i].
        out.indexes.push_back(answer.reply.kept[i]);
    }
    return out;
}

} // namespace

std::optional<Frames> frames(const QString& path, int maxPixelSize, int maxHeight, int keep)
{
    return framesOf(fileInput(path), maxPixelSize, maxHeight, keep);
}

std::optional<Frames> frames(const PictureFile& file, int maxPixelSize, int maxHeight, int keep)
{
    return framesOf(borrowed(file), maxPixelSize, maxHeight, keep);
}

// Sends the working copy as bare RGB rows and returns the mask from the answer. All failures give
// a null image, none a RasterError.
QImage foregroundMask(const QImage& working, QSize full, int iterations, int borderDivisor, int insetDivisor)
{
    const QImage rgb = working.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || full.isEmpty())
        return {};
    QByteArray rows;
    rows.reserve(qsizetype(rgb.width()) * 3 * rgb.height());
    // QImage pads each row to a multiple of 4 bytes, so the rows are copied one by one without it:
    // a width of 5 has 15 bytes of pixels in a row of 16. The bytes carry no header; the request's
    // working width and height are what gives them shape.
    for (int y = 0; y < rgb.height(); ++y)
        rows.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    const Input input = memoryInput(rows.constData(), rows.size());
    if (!input.isOpen())
        return {};
    Request request;
    request.kind = Kind::cut;
    request.workingWidth = rgb.width();
    request.workingHeight = rgb.height();
    request.fullWidth = full.width();
    request.fullHeight = full.height();
    request.iterations = iterations;
    request.borderDivisor = borderDivisor;
    request.insetDivisor = insetDivisor;
    // The cut needs the media module whatever the bytes are, so it is asked for outright.
    const DecoderPool::Answer answer = decodeOutside(request, input, true);
    if (answer.ended || answer.reply.outcome != Outcome::picture || answer.images.empty())
        return {};
    return answer.images.front();
}

TarvelKit::PackagePictureAnswer packagePicture(const QString& path, const QString& inside)
{
    const Verdict verdict = check(path);
    // Worked out for every verdict, since an unreadable one may carry a size too. A verdict
    // without a size holds -1 × -1, whose product of 1 is not over a budget of one pixel or more.
    const bool over = qint64(verdict.stored.width()) * verdict.stored.height() > TarvelKit::packagePictureBudget;
    switch (verdict.kind) {
    case Verdict::Kind::picture:
    case Verdict::Kind::unreadable:
        // Within the budget, both verdicts leave the switch and are told apart below; over it,
        // even a picture that decoded well is refused as too large.
        if (!over)
            break;
        [[fallthrough]];
    case Verdict::Kind::tooLarge:
        return {QStringLiteral("Its picture %1 is too large to show.").arg(inside), {}};
    case Verdict::Kind::notAPicture:
        return {QStringLiteral("Its picture %1 is not a picture TarvelPet can show.").arg(inside), {}};
    }
    if (verdict.kind == Verdict::Kind::picture)
        return {std::nullopt, verdict.stored};
    return {QStringLiteral("Its picture %1 could not be read.").arg(inside), {}};
}

void checkPackagePicturesInDecoder()
{
    TarvelKit::setPackagePictureCheck(packagePicture);
}

// The full count, not stopped at the 20 that are logged.
qint64 mainThreadDecodes()
{
    return mainThreadCount.load();
}

// Brings a picture to sRGB and RGBA8888 premultiplied, the form the decoder's images have. Taken
// by value, so that a moved-in image can be converted without a second copy. One without a valid
// colour space keeps its numbers and changes format only.
QImage normalized(QImage out)
{
    if (out.isNull())
        return out;
    const QColorSpace space = out.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // Deep pictures are converted before they lose their depth. Qt 6.4 converts premultiplied
        // 16-bit pictures wrongly (it multiplies by alpha twice): the conversion runs unpremultiplied.
        out.convertTo(out.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        // Has to stand between the two format changes: after the alpha is unpremultiplied, and
        // before 16-bit channels are cut to 8.
        out.convertToColorSpace(QColorSpace::SRgb);
    }
    if (out.format() != QImage::Format_RGBA8888_Premultiplied)
        out.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return out;
}

QImage resized(const QImage& image, int width, int height)
{
    const QSize size(std::max(1, width), std::max(1, height));
    // A null image, or a target past the limits, gives the picture back at its old size, so
    // callers cannot count on the size they asked for.
    if (image.isNull() || !isWithinLimits(size))
        return image;
    // Normalised before scaling, because smoothing premultiplied pixels keeps the hidden colour of
    // transparent ones out of the edges; and once more after it, as scaling may hand back another
    // format.
    QImage out = normalized(image).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.isNull())
        return image;
    return normalized(std::move(out));
}

// Only ever shrinks. 4000 × 3000 with a longest side of 1000 has scale 0.25 and becomes 1000 ×
// 750. Fractions are cut off: 4000 × 2 would come to 1000 × 0, and resized() raises the 0 to 1.
QImage downscaled(const QImage& image, int longestSide)
{
    if (image.isNull())
        return image;
    const double scale = double(longestSide) / double(std::max(image.width(), image.height()));
    if (scale >= 1)
        return image;
    return resized(image, int(scale * image.width()), int(scale * image.height()));
}

// Throws unencodable when the writer fails, as it does for a null image, or when it leaves no
// bytes.
QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        throw RasterError(RasterError::Kind::unencodable);
    return bytes;
}

void writePNG(const QImage& image, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code error;
    // The error_code form does not throw filesystem_error, so a failure can be reported below as a
    // FileError naming the folder. A folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        throw TarvelKit::FileError(QStringLiteral("create folder"), folder, error.value());
    // Encoded whole before the destination is touched: a picture that cannot be encoded leaves the
    // old file as it was.
    TarvelKit::writeFileAtomically(path, pngData(image));
}

// The smallest rectangle around the pixels whose alpha is above `threshold`, the threshold itself
// not counting: 0 finds everything not fully transparent, and 255 finds nothing.
std::optional<QRect> opaqueBounds(const QImage& image, int threshold)
{
    if (image.isNull())
        return std::nullopt;
    // Without an alpha channel every pixel counts as 255, so the answer is the whole picture or
    // nothing, and no scan is needed.
    if (!image.hasAlphaChannel())
        return threshold < 255 ? std::optional<QRect>(image.rect()) : std::nullopt;
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // Starts as an inside-out box, so that the first pixel found sets all four sides; a `right`
    // still at -1 after the scan means that none was found.
    int left = alpha.width(), right = -1, top = alpha.height(), bottom = -1;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x) {
            if (line[x] > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    // Both corners belong to the rectangle: columns 2 to 5 give a width of 4.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace Raster
