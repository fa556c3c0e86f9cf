#include "ObjectArt.h"

#include "Files.h"
#include "JSONValue.h"
#include "PictureHeader.h"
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
    ImageCache pictures{pictureCostLimit, pictureCountLimit};
    ImageCache thumbnails{thumbnailCostLimit, thumbnailCountLimit};
    std::list<std::pair<QString, QImage>> recentSheets; // most recently used last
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

// A frame of a sheet; null when the frame lies wholly outside the sheet.
QImage cropFrame(const QImage& sheet, const Clip& clip, qint64 index)
{
    if (sheet.isNull() || index < 0 || index >= qint64(clip.frames.size()))
        return {};
    const auto& f = clip.frames[size_t(index)];
    if (f.width <= 0 || f.height <= 0 || f.x > INT_MAX || f.y > INT_MAX || f.width > INT_MAX || f.height > INT_MAX)
        return {};
    const QRect wanted = QRect(int(f.x), int(f.y), int(f.width), int(f.height)).intersected(sheet.rect());
    if (wanted.isEmpty())
        return {};
    return sheet.copy(wanted);
}

// The drop of one frame of a clip placed as the clip says (or over the whole square), measured in
// a grid of its own; 0 when the frame cannot be cut or drawn. With `rawKey` the grid is memoised.
double frameDrop(const QImage& sheet, const Clip& clip, qint64 index, double aspect, double ground,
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
Drops measureClip(const QImage& sheet, const Clip& clip, double aspect, double ground, const QString* sheetPath)
{
    const qint64 count = qint64(clip.frames.size());
    if (sheet.isNull() || count < 1)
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

// Stores the results of a sheet job and calls everyone waiting for that sheet.
void finishSheet(const QString& path, const QImage& decodedHere, const std::vector<std::pair<QString, Drops>>& drops)
{
    auto& t = tables();
    if (!decodedHere.isNull())
        rememberSheet(decodedHere, path);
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

// The background job: decodes (unless a sheet was handed in) and measures, touching no table.
void measureSheet(QImage sheet, QString path, std::vector<std::pair<QString, Clip>> entries, double aspect,
                  double ground)
{
    QImage decodedHere;
    if (sheet.isNull()) {
        decodedHere = decodeImage(path);
        sheet = decodedHere;
        if (sheet.isNull())
            qCDebug(lcArt) << "sheet could not be decoded:" << path;
    }
    std::vector<std::pair<QString, Drops>> results;
    if (!sheet.isNull()) {
        for (const auto& [name, clip] : entries)
            results.emplace_back(path + u'#' + name, measureClip(sheet, clip, aspect, ground, nullptr));
    }
    onMainThread([path, decodedHere, results = std::move(results)] { finishSheet(path, decodedHere, results); });
}

} // namespace

namespace {

// What the library lets into a package: a picture over the package budget (by its header) is
// never decoded, whatever put it there.
bool isWithinPackageBudget(const QString& path)
{
    const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path);
    return !header || header->pixels() <= TarvelKit::packagePictureBudget;
}

} // namespace

namespace {

// A picture decoded for a cache, with what it costs there.
struct Decoded {
    QImage image;
    qint64 cost = 0;
};

// Decodes a still or pose picture on the calling thread and remembers a failure by the file's
// stamp as it was before the reading (a file changed meanwhile is tried again).
Decoded decodeStill(const QString& path)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    ++decodesTried;
    QImage decoded;
    if (isWithinPackageBudget(path)) {
        try {
            decoded = Raster::image(path, stillMaxPixelSize);
        } catch (const RasterError&) {
            decoded = QImage();
        }
    }
    if (decoded.isNull()) {
        failures().remember(stillKey(path), stamp);
        qCDebug(lcArt) << "still could not be decoded:" << path;
        return {};
    }
    failures().forget(stillKey(path));
    return {decoded, costOf(decoded)};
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

// On the main thread: has the picture decoded on the stills worker (once, however often it is asked
// for meanwhile), kept in `cache` and announced by Arrivals.
void arriveLater(const QString& key, const QString& path, ImageCache& cache, Decoded (*decode)(const QString&))
{
    auto& t = tables();
    if (!t.arriving.insert(key).second)
        return;
    const quint64 epoch = t.epoch;
    Worker::stills().post([key, path, epoch, &cache, decode] {
        const Decoded made = decode(path);
        onMainThread([key, path, epoch, &cache, made] {
            auto& t = tables();
            t.arriving.erase(key);
            // A package evicted meanwhile may have changed: what was read before is not kept.
            if (epoch == t.epoch && !made.image.isNull())
                cache.insert(path, made.image, made.cost);
            emit Arrivals::shared().arrived(path);
        });
    });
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

QImage image(const QString& path)
{
    auto& cache = tables().pictures;
    if (QImage found = cache.find(path); !found.isNull())
        return found;
    if (failures().holds(stillKey(path), path))
        return {};
    if (isMainThread()) {
        arriveLater(stillKey(path), path, cache, decodeStill);
        return {};
    }
    const Decoded made = decodeStill(path);
    if (!made.image.isNull())
        cache.insert(path, made.image, made.cost);
    return made.image;
}

QImage decodeImage(const QString& path)
{
    return isWithinPackageBudget(path) ? Raster::read(path) : QImage();
}

QImage cachedSheet(const QString& path)
{
    auto& list = tables().recentSheets;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == path) {
            list.splice(list.end(), list, it);
            return list.back().second;
        }
    }
    return {};
}

void rememberSheet(const QImage& sheet, const QString& path)
{
    if (sheet.isNull() || costOf(sheet) > sheetBytesLimit)
        return;
    if (!cachedSheet(path).isNull())
        return;
    auto& list = tables().recentSheets;
    list.emplace_back(path, sheet);
    qint64 total = 0;
    for (const auto& entry : list)
        total += costOf(entry.second);
    while (list.size() >= 2 && total > sheetBytesLimit) {
        total -= costOf(list.front().second);
        list.pop_front();
    }
}

QImage thumbnail(const QString& path)
{
    auto& cache = tables().thumbnails;
    if (QImage found = cache.find(path); !found.isNull())
        return found;
    if (failures().holds(thumbnailKey(path), path))
        return {};
    if (isMainThread()) {
        arriveLater(thumbnailKey(path), path, cache, decodeThumbnail);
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
    const QImage picture = image(path);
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
    QImage sheet = cachedSheet(*url);
    if (sheet.isNull()) {
        if (isMainThread()) {
            // The sheet comes from its worker; until then the frame has no silhouette.
            if (!isUnusableSheet(*url))
                prepareSheets(package, {frame->name}, {});
            return std::nullopt;
        }
        sheet = decodeImage(*url);
        if (sheet.isNull())
            return std::nullopt;
        rememberSheet(sheet, *url);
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
        QImage sheet = cachedSheet(*url);
        if (sheet.isNull()) {
            if (isMainThread()) {
                // Measured with the sheet on its worker; until then the clip stands where it is drawn.
                if (!isUnusableSheet(*url))
                    prepareSheets(package, {clipName}, {});
                return 0;
            }
            sheet = decodeImage(*url);
            rememberSheet(sheet, *url);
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

void prepareSheets(const Package& package, const std::set<QString>& clips, std::function<void()> then)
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
        const bool remembered = !cachedSheet(*url).isNull();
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
        Worker::sheets().post([sheet = cachedSheet(path), path = path, entries = std::move(entries), aspect,
                                   ground] { measureSheet(sheet, path, entries, aspect, ground); });
    }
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
    t.pictures.clear();
    dropKeysWithPrefix(t.aspects, path);
    dropKeysWithPrefix(t.headers, path);
    dropKeysWithPrefix(t.urls, path);
    t.recentSheets.remove_if([&](const auto& entry) { return beginsWith(entry.first, path); });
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

qint64 rememberedSheetBytes()
{
    qint64 total = 0;
    for (const auto& entry : tables().recentSheets)
        total += costOf(entry.second);
    return total;
}

} // namespace ObjectArt

#include "moc_ObjectArt.cpp"
