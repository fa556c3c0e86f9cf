#include "ObjectArt.h"

#include "Files.h"
#include "JSONValue.h"
#include "PictureHeader.h"
#include "life/PictureBudget.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

Q_LOGGING_CATEGORY(lcArt, "com.mivato.tarvel.art")

namespace ObjectArt {

using TarvelKit::Clip;

namespace {

// A least-recently-used cache of images by path with a total cost limit and a count limit, safe
// to use from any thread. An image that costs more than the whole limit is never kept.
class ImageCache {
public:
    ImageCache(qint64 costLimit, int countLimit) : m_costLimit(costLimit), m_countLimit(countLimit) {}

    QImage find(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return {};
        m_entries.splice(m_entries.end(), m_entries, it->second);
        return it->second->image;
    }

    void insert(const QString& key, const QImage& image, qint64 cost)
    {
        std::lock_guard lock(m_mutex);
        removeLocked(key);
        if (cost > m_costLimit)
            return;
        m_entries.push_back(Entry{key, image, cost});
        m_index[key] = std::prev(m_entries.end());
        m_cost += cost;
        while (!m_entries.empty() && (m_cost > m_costLimit || qsizetype(m_entries.size()) > m_countLimit)) {
            m_cost -= m_entries.front().cost;
            m_index.erase(m_entries.front().key);
            m_entries.pop_front();
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_index.clear();
        m_cost = 0;
    }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost;
    };

    void removeLocked(const QString& key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        m_cost -= it->second->cost;
        m_entries.erase(it->second);
        m_index.erase(it);
    }

    std::mutex m_mutex;
    const qint64 m_costLimit;
    const int m_countLimit;
    std::list<Entry> m_entries; // least recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
    qint64 m_cost = 0;
};

qint64 costOf(const QImage& image)
{
    return qint64(image.bytesPerLine()) * image.height();
}

using Drops = std::pair<double, double>;

// The tables below belong to the main thread; the two image caches are safe anywhere.
struct Tables {
    ImageCache thumbnails{thumbnailCostLimit, thumbnailCountLimit};
    std::map<QString, Silhouette> silhouettes;
    std::map<QString, double> stillDrops;
    std::map<QString, Drops> clipDrops;
    std::map<QString, double> aspects;
    std::map<QString, std::optional<TarvelKit::PictureHeader>> headers;
    std::map<QString, std::optional<QString>> urls; // folder/path -> ObjectPackage::url's answer
    std::map<QString, QRectF> contentBoxes;
    std::map<QString, QRectF> inkBoxes;
    std::map<QString, QRectF> toolScreens;
    std::map<QString, std::vector<std::function<void()>>> pendingSheets;
    std::set<QString> unusableSheets; // sheets whose last job left nothing remembered
    std::set<QString> arriving;       // stills ("s:" + path), thumbnails ("t:" + path), headers ("h:", "a:" + path) on the worker
    quint64 epoch = 0;                // raised by evict: a job begun before it brings nothing back
};

Tables& tables()
{
    static Tables* shared = new Tables; // lives for the whole process
    return *shared;
}

std::atomic<int> jobsStarted{0};

// A worker: one thread, jobs run one after another in the order given. Sheets have one, stills
// and thumbnails another, so that a large sheet never holds a card's picture back.
class Worker {
public:
    static Worker& sheets()
    {
        static Worker* queue = make(sheetQueueName);
        return *queue;
    }

    static Worker& stills()
    {
        static Worker* queue = make(stillQueueName);
        return *queue;
    }

    void post(std::function<void()> job)
    {
        QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
    }

private:
    // Made on first use; every worker made is stopped as the application ends.
    static Worker* make(const char* name)
    {
        static std::vector<Worker*> made;
        if (made.empty())
            qAddPostRoutine([] {
                for (Worker* worker : made)
                    worker->stop();
            });
        made.push_back(new Worker(name));
        return made.back();
    }

    explicit Worker(const char* name)
    {
        m_thread.setObjectName(QString::fromLatin1(name));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start(QThread::HighPriority);
    }

    void stop()
    {
        m_thread.quit();
        m_thread.wait();
    }

    QThread m_thread;
    QObject* m_context = nullptr;
};

// Runs a function on the main thread after the current event.
void onMainThread(std::function<void()> work)
{
    if (auto* app = QCoreApplication::instance()) // none while the process shuts down
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// What a file is as far as a failed decoding cares: when it was last written or changed, and its
// size. A file that cannot be read has no stamp.
struct FileStamp {
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;  // nanoseconds
    qint64 size = -1;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec, qint64(st.st_size)};
}

// Pictures that could not be decoded, by kind and file ("s:" or "t:" + path), with the file's
// stamp when it was tried: a failure stands until the file changes (or its package is evicted).
// Safe from any thread.
class Failures {
public:
    // A missing file is remembered as missing: it is tried again once it is there. A failure that
    // came once the decoders were shut down (the app quitting) says nothing of the file and is not
    // remembered.
    void remember(const QString& key, const std::optional<FileStamp>& stamp)
    {
        if (Raster::decodersShutDown())
            return;
        std::lock_guard lock(m_mutex);
        if (qsizetype(m_entries.size()) > failureEntryLimit)
            m_entries.clear();
        m_entries[key] = stamp;
    }

    void forget(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(key);
    }

    bool holds(const QString& key, const QString& path)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return false;
        if (stampOf(path) == it->second)
            return true;
        m_entries.erase(it); // the file changed: worth a try again
        return false;
    }

    void forgetUnder(const QString& prefix)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const auto& entry) { return entry.first.mid(2).startsWith(prefix); });
    }

private:
    static constexpr int failureEntryLimit = 4096;
    std::mutex m_mutex;
    std::map<QString, std::optional<FileStamp>> m_entries;
};

Failures& failures()
{
    static Failures* shared = new Failures; // lives for the whole process
    return *shared;
}

std::atomic<int> decodesTried{0};

QString stillKey(const QString& path)
{
    return QStringLiteral("s:") + path;
}

QString thumbnailKey(const QString& path)
{
    return QStringLiteral("t:") + path;
}

QString headerKey(const QString& path)
{
    return QStringLiteral("h:") + path;
}

QString aspectKey(const QString& path)
{
    return QStringLiteral("a:") + path;
}

QString cleanFolder(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    return QDir::cleanPath(folder);
}

QString packageKey(const Package& package)
{
    return cleanFolder(package.root());
}

double groundOf(const Package& package)
{
    return 1.0 - package.manifest.size.foot;
}

// The 64 × 64 alpha coverage of an image drawn into a unit rectangle of the grid (y downward).
std::optional<Silhouette> drawGrid(const QImage& image, const QRectF& rect)
{
    if (image.isNull())
        return std::nullopt;
    QImage canvas(grid, grid, QImage::Format_Alpha8);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(0);
    {
        QPainter painter(&canvas);
        if (!painter.isActive())
            return std::nullopt;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(rect.x() * grid, rect.y() * grid, rect.width() * grid, rect.height() * grid), image);
    }
    std::vector<quint8> alpha(size_t(grid) * grid);
    for (int row = 0; row < grid; ++row) {
        const uchar* line = canvas.constScanLine(row);
        std::copy(line, line + grid, alpha.begin() + qsizetype(row) * grid);
    }
    return Silhouette(grid, grid, std::move(alpha));
}

// A frame of a sheet, in the sheet's kept pixels; null when the frame lies wholly outside the
// sheet.
QImage cropFrame(const Sheet& sheet, const Clip& clip, qint64 index)
{
    if (sheet.image.isNull() || index < 0 || index >= qint64(clip.frames.size()))
        return {};
    const auto& f = clip.frames[size_t(index)];
    if (f.width <= 0 || f.height <= 0 || f.x > INT_MAX || f.y > INT_MAX || f.width > INT_MAX || f.height > INT_MAX)
        return {};
    const QRectF at = sheet.scaled(QRectF(double(f.x), double(f.y), double(f.width), double(f.height)));
    const QRect pixels = QRect(QPoint(int(std::floor(at.left())), int(std::floor(at.top()))),
                               QPoint(int(std::ceil(at.right())) - 1, int(std::ceil(at.bottom())) - 1));
    const QRect wanted = pixels.intersected(sheet.image.rect());
    if (wanted.isEmpty())
        return {};
    return sheet.image.copy(wanted);
}

// The drop of one frame of a clip placed as the clip says (or over the whole square), measured in
// a grid of its own; 0 when the frame cannot be cut or drawn. With `rawKey` the grid is memoised.
double frameDrop(const Sheet& sheet, const Clip& clip, qint64 index, double aspect, double ground,
                 const QString* rawKey)
{
    const QImage crop = cropFrame(sheet, clip, index);
    if (crop.isNull())
        return 0;
    const QRectF place = framePlace(clip, index, aspect).value_or(QRectF(0, 0, 1, 1));
    const auto raw = rawKey ? rasterize(*rawKey, crop, place) : drawGrid(crop, place);
    return raw ? raw->drop(ground, dropSlack) : 0;
}

// Drops of a clip's first and last frames.
Drops measureClip(const Sheet& sheet, const Clip& clip, double aspect, double ground, const QString* sheetPath)
{
    const qint64 count = qint64(clip.frames.size());
    if (sheet.image.isNull() || count < 1)
        return {0, 0};
    const qint64 last = count - 1;
    QString firstKey, lastKey;
    if (sheetPath) {
        firstKey = QStringLiteral("raw:") + *sheetPath + QStringLiteral("#0");
        lastKey = QStringLiteral("raw:") + *sheetPath + u'#' + QString::number(last);
    }
    const double first = frameDrop(sheet, clip, 0, aspect, ground, sheetPath ? &firstKey : nullptr);
    const double end = frameDrop(sheet, clip, last, aspect, ground, sheetPath ? &lastKey : nullptr);
    return {first, end};
}

const Clip* clipNamed(const Package& package, const QString& name)
{
    const auto& clips = package.manifest.look.clips;
    const auto it = clips.find(name);
    return it == clips.end() ? nullptr : &it->second;
}

bool beginsWith(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix);
}

template <class Map>
void dropKeysWithPrefix(Map& map, const QString& prefix)
{
    for (auto it = map.begin(); it != map.end();) {
        if (beginsWith(it->first, prefix))
            it = map.erase(it);
        else
            ++it;
    }
}

// What the library lets into a package: a picture over the package budget (by its header) is
// never decoded, whatever put it there.
bool isWithinPackageBudget(const std::optional<TarvelKit::PictureHeader>& header)
{
    return !header || header->pixels() <= TarvelKit::packagePictureBudget;
}

bool isWithinPackageBudget(const QString& path)
{
    return isWithinPackageBudget(TarvelKit::PictureHeader::readFile(path));
}

QString sheetKey(const QString& path)
{
    return QStringLiteral("k:") + path;
}

// The size a picture file stores, from its header (read by hand, or by the decoder for a kind the
// hand reader does not know); empty when neither tells.
QSize storedSize(const std::optional<TarvelKit::PictureHeader>& header, const QString& path)
{
    if (header && header->width <= INT_MAX && header->height <= INT_MAX)
        return QSize(int(header->width), int(header->height));
    return Raster::headerSize(path).value_or(QSize());
}

// The longer side of a picture stored at `stored` halved `level` times.
int sideAt(QSize stored, int level)
{
    const qint64 longer = std::max(stored.width(), stored.height());
    return int(std::max<qint64>(1, (longer + (qint64(1) << level) - 1) >> level));
}

// A picture decoded at a reduction level, on the calling thread; a null image when it cannot be
// (missing, unreadable, over the package budget). A picture whose size no header tells is decoded
// at defaultDrawnSide and kept as stored at that.
PictureBudget::Entry decodeAt(const QString& path, const std::function<int(QSize)>& levelOf)
{
    const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path);
    if (!isWithinPackageBudget(header))
        return {};
    const QSize stored = storedSize(header, path);
    const int level = stored.isEmpty() ? 0 : levelOf(stored);
    QImage decoded;
    try {
        decoded = Raster::image(path, stored.isEmpty() ? defaultDrawnSide : sideAt(stored, level));
    } catch (const RasterError&) {
        return {};
    }
    if (decoded.isNull())
        return {};
    return {decoded, stored.isEmpty() ? decoded.size() : stored, level};
}

// The scale a clip's frames are needed at when the figure's box is `drawn` device pixels: a
// trimmed clip's box fills the figure's height, an untrimmed frame the whole box.
double clipScale(const Clip& clip, std::optional<QSizeF> drawn)
{
    if (clip.box && clip.places && clip.box->height >= 1 && clip.box->width >= 1) {
        const QSizeF box(double(clip.box->width), double(clip.box->height));
        if (!drawn)
            return neededScale(box, std::nullopt);
        // One box pixel is as tall and as wide on the screen as drawn height / box height.
        return neededScale(QSizeF(box.height(), box.height()), QSizeF(drawn->height(), drawn->height()));
    }
    double scale = 0;
    for (const auto& f : clip.frames)
        if (f.width >= 1 && f.height >= 1)
            scale = std::max(scale, neededScale(QSizeF(double(f.width), double(f.height)), drawn));
    return scale > 0 ? scale : 1;
}

// The reduction level a sheet is needed at for some of its clips.
int sheetLevel(QSize stored, const std::vector<std::pair<QString, Clip>>& entries, std::optional<QSizeF> drawn)
{
    double scale = 0;
    for (const auto& entry : entries)
        scale = std::max(scale, clipScale(entry.second, drawn));
    return levelFor(stored, scale);
}

// The sheet kept under that path with its level; none when absent.
std::optional<PictureBudget::Entry> keptSheetEntry(const QString& path)
{
    return PictureBudget::shared().find(sheetKey(path));
}

Sheet sheetOf(const PictureBudget::Entry& entry)
{
    return Sheet{entry.image, entry.stored};
}

// Stores the results of a sheet job and calls everyone waiting for that sheet.
void finishSheet(const QString& path, const PictureBudget::Entry& decodedHere,
                 const std::vector<std::pair<QString, Drops>>& drops)
{
    auto& t = tables();
    if (!decodedHere.image.isNull())
        PictureBudget::shared().insert(sheetKey(path), decodedHere);
    const bool missing = cachedSheet(path).isNull();
    // A sheet that could not be decoded because the decoders were shut down (the app quitting) is
    // neither unusable nor measured: it is tried again when it is next asked for.
    const bool stopped = missing && Raster::decodersShutDown();
    if (missing && !stopped)
        t.unusableSheets.insert(path);
    else if (!missing)
        t.unusableSheets.erase(path);
    if (!stopped)
        for (const auto& [key, pair] : drops)
            t.clipDrops[key] = pair;
    std::vector<std::function<void()>> waiting;
    if (auto it = t.pendingSheets.find(path); it != t.pendingSheets.end()) {
        waiting = std::move(it->second);
        t.pendingSheets.erase(it);
    }
    for (auto& callback : waiting)
        callback();
}

// The background job: decodes at the level the clips need (unless the sheet handed in is kept at
// that level or finer) and measures, touching no table.
void measureSheet(std::optional<PictureBudget::Entry> kept, QString path, std::vector<std::pair<QString, Clip>> entries,
                  double aspect, double ground, std::optional<QSizeF> drawn)
{
    PictureBudget::Entry decodedHere;
    Sheet sheet;
    if (kept && (!drawn || kept->level <= sheetLevel(kept->stored, entries, drawn))) {
        sheet = sheetOf(*kept);
    } else {
        decodedHere = decodeAt(path, [&](QSize stored) { return sheetLevel(stored, entries, drawn); });
        sheet = sheetOf(decodedHere);
        if (sheet.image.isNull())
            qCDebug(lcArt) << "sheet could not be decoded:" << path;
    }
    std::vector<std::pair<QString, Drops>> results;
    if (!sheet.image.isNull()) {
        for (const auto& [name, clip] : entries)
            results.emplace_back(path + u'#' + name, measureClip(sheet, clip, aspect, ground, nullptr));
    }
    onMainThread([path, decodedHere, results = std::move(results)] { finishSheet(path, decodedHere, results); });
}

// Off the main thread: a clip's sheet decoded now at the level a caller that names no size needs,
// and kept.
Sheet decodeSheetHere(const QString& path, const Clip& clip)
{
    const std::vector<std::pair<QString, Clip>> entries{{QString(), clip}};
    const PictureBudget::Entry made =
        decodeAt(path, [&](QSize stored) { return sheetLevel(stored, entries, std::nullopt); });
    if (!made.image.isNull())
        PictureBudget::shared().insert(sheetKey(path), made);
    return sheetOf(made);
}

} // namespace

namespace {

// A picture decoded for a cache, with what it costs there.
struct Decoded {
    QImage image;
    qint64 cost = 0;
};

// The level a still or pose picture is kept at for a box of `drawn` device pixels; with none, the
// level that brings its longer side down to `side`.
int stillLevel(QSize stored, std::optional<QSizeF> drawn, int side)
{
    if (drawn)
        return levelFor(stored, neededScale(QSizeF(stored), drawn));
    return levelFor(stored, std::min(1.0, double(side) / std::max(stored.width(), stored.height())));
}

// Decodes a still or pose picture on the calling thread at the level its box needs and remembers
// a failure by the file's stamp as it was before the reading (a file changed meanwhile is tried
// again).
PictureBudget::Entry decodeStill(const QString& path, std::optional<QSizeF> drawn, int side)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    ++decodesTried;
    PictureBudget::Entry decoded = decodeAt(path, [&](QSize stored) { return stillLevel(stored, drawn, side); });
    if (decoded.image.isNull()) {
        failures().remember(stillKey(path), stamp);
        qCDebug(lcArt) << "still could not be decoded:" << path;
        return {};
    }
    failures().forget(stillKey(path));
    return decoded;
}

// Decodes and trims a thumbnail on the calling thread, remembering a failure as decodeStill does.
Decoded decodeThumbnail(const QString& path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    ++decodesTried;
    const QImage full = Raster::thumbnail(path, thumbnailMaxPixelSize);
    if (full.isNull()) {
        failures().remember(thumbnailKey(path), stamp);
        return {};
    }
    failures().forget(thumbnailKey(path));
    const auto visible = Raster::opaqueBounds(full, thumbnailAlphaThreshold);
    if (!visible)
        return {full, costOf(full)};
    const QRect trimmed = visible->adjusted(-thumbnailMargin, -thumbnailMargin, thumbnailMargin, thumbnailMargin)
                              .intersected(full.rect());
    QImage result = trimmed.isEmpty() ? full : full.copy(trimmed);
    if (result.isNull())
        result = full;
    return {result, costOf(full)};
}

// On the main thread: has the picture made on the stills worker by `make` (once, however often it
// is asked for meanwhile), handed to `keep` and announced by Arrivals.
template <class Made>
void arriveLater(const QString& key, const QString& path, std::function<Made()> make,
                 std::function<void(const Made&)> keep)
{
    auto& t = tables();
    if (!t.arriving.insert(key).second)
        return;
    const quint64 epoch = t.epoch;
    Worker::stills().post([key, path, epoch, make = std::move(make), keep = std::move(keep)] {
        const Made made = make();
        onMainThread([key, path, epoch, keep, made] {
            auto& t = tables();
            t.arriving.erase(key);
            // A package evicted meanwhile may have changed: what was read before is not kept.
            if (epoch == t.epoch && !made.image.isNull())
                keep(made);
            emit Arrivals::shared().arrived(path);
        });
    });
}

// Keeps a still or pose picture in the figures' budget.
void keepStill(const QString& path, const PictureBudget::Entry& entry)
{
    PictureBudget::shared().insert(stillKey(path), entry);
}

// Whether the still or a pose picture of a package is on its way to the main thread: what is
// measured from them now is not final.
bool stillsArriving(const Package& package)
{
    const auto arriving = [&](const QString& path) {
        const auto url = fileURL(package, path);
        return url && isArriving(*url);
    };
    if (arriving(package.manifest.look.still))
        return true;
    return std::any_of(package.manifest.look.poses.begin(), package.manifest.look.poses.end(),
                       [&](const auto& pose) { return arriving(pose.second); });
}

} // namespace

Arrivals& Arrivals::shared()
{
    static Arrivals* shared = new Arrivals; // lives for the whole process
    return *shared;
}

namespace {

// image(), with `side` the longer side a picture asked for with no size needs (a finer one kept
// will do).
QImage stillImage(const QString& path, std::optional<QSizeF> drawn, int side)
{
    const std::optional<PictureBudget::Entry> kept = PictureBudget::shared().find(stillKey(path));
    const QImage keptImage = kept ? kept->image : QImage();
    if (kept && kept->level <= stillLevel(kept->stored, drawn, side))
        return keptImage;
    // Kept coarser than asked: drawn as it is until the finer one has come.
    if (failures().holds(stillKey(path), path))
        return keptImage;
    if (isMainThread()) {
        arriveLater<PictureBudget::Entry>(
            stillKey(path), path, [path, drawn, side] { return decodeStill(path, drawn, side); },
            [path](const PictureBudget::Entry& made) { keepStill(path, made); });
        return keptImage;
    }
    const PictureBudget::Entry made = decodeStill(path, drawn, side);
    if (made.image.isNull())
        return keptImage;
    keepStill(path, made);
    return made.image;
}

} // namespace

QImage image(const QString& path, std::optional<QSizeF> drawn)
{
    return stillImage(path, drawn, defaultDrawnSide);
}

QImage decodeImage(const QString& path)
{
    return isWithinPackageBudget(path) ? Raster::read(path) : QImage();
}

QImage decodeForMeasure(const QString& path)
{
    return decodeAt(path, [](QSize stored) { return stillLevel(stored, std::nullopt, measureSide); }).image;
}

QRectF Sheet::scaled(const QRectF& rect) const
{
    if (image.isNull() || stored.isEmpty() || image.size() == stored)
        return rect;
    const double fx = double(image.width()) / stored.width(), fy = double(image.height()) / stored.height();
    return QRectF(rect.x() * fx, rect.y() * fy, rect.width() * fx, rect.height() * fy);
}

Sheet keptSheet(const QString& path)
{
    const auto entry = keptSheetEntry(path);
    return entry ? sheetOf(*entry) : Sheet{};
}

QImage cachedSheet(const QString& path)
{
    return keptSheet(path).image;
}

void rememberSheet(const QImage& sheet, const QString& path)
{
    if (sheet.isNull() || !cachedSheet(path).isNull())
        return;
    PictureBudget::shared().insert(sheetKey(path), {sheet, sheet.size(), 0});
}

QImage thumbnail(const QString& path)
{
    auto& cache = tables().thumbnails;
    if (QImage found = cache.find(path); !found.isNull())
        return found;
    if (failures().holds(thumbnailKey(path), path))
        return {};
    if (isMainThread()) {
        arriveLater<Decoded>(
            thumbnailKey(path), path, [path] { return decodeThumbnail(path); },
            [path](const Decoded& made) { tables().thumbnails.insert(path, made.image, made.cost); });
        return {};
    }
    const Decoded made = decodeThumbnail(path);
    if (!made.image.isNull())
        cache.insert(path, made.image, made.cost);
    return made.image;
}

bool isArriving(const QString& path)
{
    const auto& arriving = tables().arriving;
    return arriving.count(stillKey(path)) > 0 || arriving.count(thumbnailKey(path)) > 0
           || arriving.count(headerKey(path)) > 0 || arriving.count(aspectKey(path)) > 0;
}

bool isRememberedFailed(const QString& path, bool thumbnail)
{
    return failures().holds(thumbnail ? thumbnailKey(path) : stillKey(path), path);
}

void dropThumbnails()
{
    tables().thumbnails.clear();
}

std::optional<QString> fileURL(const Package& package, const QString& path)
{
    auto& urls = tables().urls;
    const QString key = cleanFolder(package.root()) + u'/' + path;
    if (const auto it = urls.find(key); it != urls.end())
        return it->second;
    if (qsizetype(urls.size()) > aspectEntryLimit * 8)
        urls.clear();
    return urls[key] = package.url(path);
}

namespace {

// Width / height of a picture of that size; 1 when it has none.
double ratioOf(const std::optional<QSize>& size)
{
    if (!size || size->height() <= 0 || size->width() < 0)
        return 1;
    return double(size->width()) / double(size->height());
}

void keepAspect(const QString& url, double ratio)
{
    auto& aspects = tables().aspects;
    if (qsizetype(aspects.size()) > aspectEntryLimit)
        aspects.clear();
    aspects[url] = ratio;
}

// On the main thread: has the still's header read on the stills worker (once, however often it is
// asked for meanwhile); its ratio is kept, also a failed reading's 1, and announced by Arrivals.
void measureLater(const QString& url)
{
    auto& t = tables();
    if (!t.arriving.insert(aspectKey(url)).second)
        return;
    const quint64 epoch = t.epoch;
    Worker::stills().post([url, epoch] {
        const double ratio = ratioOf(Raster::headerSize(url));
        onMainThread([url, epoch, ratio] {
            auto& t = tables();
            t.arriving.erase(aspectKey(url));
            // A package evicted meanwhile may have changed: what was read before is not kept.
            if (epoch == t.epoch)
                keepAspect(url, ratio);
            emit Arrivals::shared().arrived(url);
        });
    });
}

} // namespace

HeaderAnswer header(const QString& path)
{
    if (!isMainThread())
        return {false, TarvelKit::PictureHeader::readFile(path)};
    auto& t = tables();
    if (const auto it = t.headers.find(path); it != t.headers.end())
        return {false, it->second};
    if (t.arriving.insert(headerKey(path)).second) {
        const quint64 epoch = t.epoch;
        Worker::stills().post([path, epoch] {
            std::optional<TarvelKit::PictureHeader> read = TarvelKit::PictureHeader::readFile(path);
            onMainThread([path, epoch, read] {
                auto& t = tables();
                t.arriving.erase(headerKey(path));
                if (epoch == t.epoch) {
                    if (qsizetype(t.headers.size()) > aspectEntryLimit)
                        t.headers.clear();
                    t.headers[path] = read;
                }
                emit Arrivals::shared().arrived(path);
            });
        });
    }
    return {true, std::nullopt};
}

double aspectRatio(const Package& package)
{
    const auto url = fileURL(package, package.manifest.look.still);
    if (!url)
        return 1;
    auto& aspects = tables().aspects;
    if (const auto it = aspects.find(*url); it != aspects.end())
        return it->second;
    // Even a header is read on the worker, never on the main thread: 1 stands until it has arrived.
    if (isMainThread()) {
        measureLater(*url);
        return 1;
    }
    const std::optional<QSize> size = Raster::headerSize(*url);
    if (size)
        keepAspect(*url, ratioOf(size));
    return ratioOf(size);
}

std::optional<Silhouette> measure(const QImage& image, const QRectF& rect)
{
    return drawGrid(image, rect);
}

std::optional<Silhouette> rasterize(const QString& key, const QImage& image, const QRectF& rect)
{
    auto made = drawGrid(image, rect);
    if (!made)
        return std::nullopt;
    auto& table = tables().silhouettes;
    if (qsizetype(table.size()) > silhouetteEntryLimit)
        table.clear();
    table.insert_or_assign(key, *made);
    return made;
}

std::optional<QRectF> framePlace(const Clip& clip, qint64 index, double aspect)
{
    if (!clip.box || !clip.places || index < 0 || index >= qint64(clip.places->size()) || clip.box->height < 1)
        return std::nullopt;
    if (!(aspect > 0) || !std::isfinite(aspect))
        return std::nullopt;
    const double bh = double(clip.box->height);
    const auto& p = (*clip.places)[size_t(index)];
    return QRectF(double(p.x) / (aspect * bh), double(p.y) / bh, double(p.width) / (aspect * bh), double(p.height) / bh);
}

std::optional<Silhouette> stillSilhouette(const QString& path, const Package& package)
{
    auto& t = tables();
    if (const auto it = t.silhouettes.find(path); it != t.silhouettes.end())
        return it->second;
    // Any picture kept will do for a 64 × 64 grid; one decoded for it alone is small.
    const QImage picture = stillImage(path, std::nullopt, measureSide);
    if (picture.isNull())
        return std::nullopt;
    const auto raw = rasterize(QStringLiteral("raw:") + path, picture, QRectF(0, 0, 1, 1));
    if (!raw)
        return std::nullopt;
    const double drop = raw->drop(groundOf(package), dropSlack);
    t.stillDrops[path] = drop;
    return rasterize(path, picture, QRectF(0, drop, 1, 1));
}

double stillDrop(const Package& package, const QString& path)
{
    auto& drops = tables().stillDrops;
    if (const auto it = drops.find(path); it != drops.end())
        return it->second;
    stillSilhouette(path, package);
    if (const auto it = drops.find(path); it != drops.end())
        return it->second;
    return 0;
}

std::optional<Silhouette> silhouette(const Package& package, const std::optional<Frame>& frame)
{
    const auto& look = package.manifest.look;
    const auto still = [&]() -> std::optional<Silhouette> {
        const auto url = fileURL(package, look.still);
        if (!url)
            return std::nullopt;
        return stillSilhouette(*url, package);
    };
    if (!frame)
        return still();
    if (frame->kind == Frame::Kind::pose) {
        if (const auto it = look.poses.find(frame->name); it != look.poses.end()) {
            if (const auto url = fileURL(package, it->second))
                return stillSilhouette(*url, package);
        }
        return still();
    }
    const Clip* clip = clipNamed(package, frame->name);
    const qint64 index = frame->index;
    if (!clip || index < 0 || index >= qint64(clip->frames.size()))
        return still();
    const auto url = fileURL(package, clip->sheet);
    if (!url)
        return still();
    const QString key = *url + u'#' + QString::number(index);
    auto& t = tables();
    if (const auto it = t.silhouettes.find(key); it != t.silhouettes.end())
        return it->second;
    Sheet sheet = keptSheet(*url);
    if (sheet.image.isNull()) {
        if (isMainThread()) {
            // The sheet comes from its worker; until then the frame has no silhouette.
            if (!isUnusableSheet(*url))
                prepareSheets(package, {frame->name}, {});
            return std::nullopt;
        }
        sheet = decodeSheetHere(*url, *clip);
        if (sheet.image.isNull())
            return std::nullopt;
    }
    const QImage crop = cropFrame(sheet, *clip, index);
    if (crop.isNull())
        return std::nullopt;
    QRectF rect = framePlace(*clip, index, aspectRatio(package)).value_or(QRectF(0, 0, 1, 1));
    rect.translate(0, clipDrop(package, frame->name, index));
    return rasterize(key, crop, rect);
}

double clipDrop(const Package& package, const QString& clipName, qint64 frame)
{
    const Clip* clip = clipNamed(package, clipName);
    if (!clip || clip->frames.empty())
        return 0;
    const auto url = fileURL(package, clip->sheet);
    if (!url)
        return 0;
    const QString key = *url + u'#' + clipName;
    auto& t = tables();
    Drops drops;
    if (const auto it = t.clipDrops.find(key); it != t.clipDrops.end()) {
        drops = it->second;
    } else {
        Sheet sheet = keptSheet(*url);
        if (sheet.image.isNull()) {
            if (isMainThread()) {
                // Measured with the sheet on its worker; until then the clip stands where it is drawn.
                if (!isUnusableSheet(*url))
                    prepareSheets(package, {clipName}, {});
                return 0;
            }
            sheet = decodeSheetHere(*url, *clip);
        }
        drops = measureClip(sheet, *clip, aspectRatio(package), groundOf(package), &*url);
        t.clipDrops[key] = drops;
    }
    const qint64 count = qint64(clip->frames.size());
    if (count < 2)
        return drops.first;
    const double at = double(std::clamp<qint64>(frame, 0, count - 1)) / double(count - 1);
    return drops.first + (drops.second - drops.first) * at;
}

void prepareSheets(const Package& package, const std::set<QString>& clips, std::function<void()> then,
                   std::optional<QSizeF> drawn)
{
    auto& t = tables();
    std::map<QString, std::vector<std::pair<QString, Clip>>> groups;
    for (const QString& name : clips) {
        const Clip* clip = clipNamed(package, name);
        if (!clip)
            continue;
        const auto url = fileURL(package, clip->sheet);
        if (!url)
            continue;
        const auto kept = keptSheetEntry(*url);
        const bool remembered =
            kept && (!drawn || kept->level <= levelFor(kept->stored, clipScale(*clip, drawn)));
        if (remembered && t.clipDrops.count(*url + u'#' + name))
            continue;
        groups[*url].emplace_back(name, *clip);
    }
    if (groups.empty()) {
        if (then)
            then();
        return;
    }
    auto left = std::make_shared<size_t>(groups.size());
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    const double aspect = aspectRatio(package);
    const double ground = groundOf(package);
    for (auto& [path, entries] : groups) {
        const auto countdown = [left, done] {
            if (--*left == 0 && *done)
                (*done)();
        };
        auto [it, fresh] = t.pendingSheets.try_emplace(path);
        it->second.push_back(countdown);
        if (!fresh)
            continue; // a job for this sheet is already running; it calls us too
        ++jobsStarted;
        Worker::sheets().post([kept = keptSheetEntry(path), path = path, entries = std::move(entries), aspect, ground,
                               drawn] { measureSheet(kept, path, entries, aspect, ground, drawn); });
    }
}

bool needsSheet(const Package& package, const QString& name, std::optional<QSizeF> drawn)
{
    const Clip* clip = clipNamed(package, name);
    if (!clip)
        return false;
    const auto url = fileURL(package, clip->sheet);
    if (!url || isUnusableSheet(*url))
        return false;
    const auto kept = keptSheetEntry(*url);
    return !kept || (drawn && kept->level > levelFor(kept->stored, clipScale(*clip, drawn)));
}

double neededScale(QSizeF shown, std::optional<QSizeF> drawn)
{
    if (!(shown.width() > 0) || !(shown.height() > 0))
        return 1;
    const double scale = drawn ? std::max(drawn->width() / shown.width(), drawn->height() / shown.height()) * sizeRoom
                               : measureSide / std::max(shown.width(), shown.height());
    return std::isfinite(scale) ? std::clamp(scale, 0.0, 1.0) : 1;
}

int levelFor(QSize stored, double scale)
{
    if (stored.isEmpty())
        return 0;
    int level = 0;
    // Halved once more while half of this level still holds the scale.
    while (level < deepestLevel && scale <= std::ldexp(1.0, -(level + 1)))
        ++level;
    const auto bytesAt = [&](int l) {
        const qint64 step = qint64(1) << l;
        return ((stored.width() + step - 1) / step) * ((stored.height() + step - 1) / step) * 4;
    };
    while (level < deepestLevel && bytesAt(level) > PictureBudget::shared().largestPicture())
        ++level;
    return level;
}

std::optional<QRectF> contentBounds(const Package& package)
{
    auto& t = tables();
    const QString key = packageKey(package);
    if (const auto it = t.contentBoxes.find(key); it != t.contentBoxes.end())
        return it->second;
    const auto& look = package.manifest.look;
    std::vector<QRectF> rects;
    const auto add = [&](const std::optional<Silhouette>& s) {
        if (s)
            if (const auto b = s->bounds())
                rects.push_back(*b);
    };
    add(silhouette(package, std::nullopt));
    for (const auto& [name, path] : look.poses)
        add(silhouette(package, Frame::pose(name)));
    const double aspect = look.clips.empty() ? 1 : aspectRatio(package);
    for (const auto& [name, clip] : look.clips) {
        if (!clip.places) {
            rects.emplace_back(0, 0, 1, 1);
            continue;
        }
        for (qint64 i = 0; i < qint64(clip.frames.size()); ++i)
            if (const auto place = framePlace(clip, i, aspect))
                rects.push_back(*place);
    }
    if (rects.empty())
        return std::nullopt;
    QRectF all = rects.front();
    for (const auto& r : rects)
        all = all.united(r);
    if (!stillsArriving(package))
        t.contentBoxes[key] = all;
    return all;
}

std::optional<QRectF> inkBounds(const Package& package)
{
    auto& t = tables();
    const QString key = packageKey(package) + u'#' + package.manifest.version;
    if (const auto it = t.inkBoxes.find(key); it != t.inkBoxes.end())
        return it->second;
    std::optional<QRectF> all;
    const auto add = [&](const std::optional<Silhouette>& s) {
        if (!s)
            return;
        if (const auto b = s->bounds())
            all = all ? all->united(*b) : *b;
    };
    add(silhouette(package, std::nullopt));
    for (const auto& [name, path] : package.manifest.look.poses)
        add(silhouette(package, Frame::pose(name)));
    if (!all || stillsArriving(package))
        return all;
    t.inkBoxes[key] = *all;
    return all;
}

std::optional<QRectF> toolScreen(const Package& package)
{
    if (!isLocalTool(package.manifest))
        return std::nullopt;
    auto& t = tables();
    const QString key = packageKey(package);
    if (const auto it = t.toolScreens.find(key); it != t.toolScreens.end())
        return it->second.isEmpty() ? std::nullopt : std::optional<QRectF>(it->second);
    t.toolScreens[key] = QRectF();
    // The file is the tool's own, but a package may come from anyone: a screen description is a
    // few numbers, so anything larger than this is not one.
    constexpr qint64 largestSurfaces = 64 * 1024;
    const auto url = fileURL(package, QStringLiteral("surfaces.json"));
    if (!url)
        return std::nullopt;
    const QString path = *url;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > largestSurfaces)
        return std::nullopt;
    try {
        const auto json = TarvelKit::JSONValue::parse(TarvelKit::readFileWithin(path, largestSurfaces));
        const auto* screen = json.member(QStringLiteral("screen"));
        if (!json.isObject() || !screen || !screen->array() || screen->array()->size() != 4)
            return std::nullopt;
        double n[4];
        for (size_t i = 0; i < 4; ++i) {
            const auto value = (*screen->array())[i].number();
            if (!value || !std::isfinite(*value))
                return std::nullopt;
            n[i] = *value;
        }
        const double x = n[0], y = n[1], w = n[2], h = n[3];
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1 || y + h > 1)
            return std::nullopt;
        const QRectF rect(x, y, w, h);
        t.toolScreens[key] = rect;
        return rect;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void evict(const QString& folder)
{
    auto& t = tables();
    const QString path = cleanFolder(folder);
    auto& budget = PictureBudget::shared();
    budget.removeUnder(stillKey(QString()));
    budget.removeUnder(sheetKey(path));
    dropKeysWithPrefix(t.aspects, path);
    dropKeysWithPrefix(t.headers, path);
    dropKeysWithPrefix(t.urls, path);
    dropKeysWithPrefix(t.silhouettes, path);
    t.contentBoxes.erase(path);
    dropKeysWithPrefix(t.inkBoxes, path);
    t.toolScreens.erase(path);
    t.thumbnails.clear();
    dropKeysWithPrefix(t.clipDrops, path);
    dropKeysWithPrefix(t.stillDrops, path);
    std::erase_if(t.unusableSheets, [&](const QString& key) { return beginsWith(key, path); });
    failures().forgetUnder(path);
    ++t.epoch;
}

bool isUnusableSheet(const QString& path)
{
    return tables().unusableSheets.count(path) > 0;
}

int sheetJobsStarted()
{
    return jobsStarted.load();
}

int pictureDecodes()
{
    return decodesTried.load();
}

int picturesArriving()
{
    return int(tables().arriving.size() + tables().pendingSheets.size());
}

qsizetype silhouetteCount()
{
    return qsizetype(tables().silhouettes.size());
}

qint64 heldPictureBytes()
{
    return PictureBudget::shared().heldBytes();
}

} // namespace ObjectArt

#include "moc_ObjectArt.cpp"
