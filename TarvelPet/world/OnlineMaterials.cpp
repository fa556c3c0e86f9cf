/*
 * Gathers a browsable list of downloadable surface photos from ambientCG and Poly Haven, and
 * installs a chosen one into the material library. load() queues refresh(), which publishes the
 * cached list first, then sends the catalogue requests side by side. Their answers meet in a
 * shared counter, and the last one hands everything to finishRefresh() to merge, sort, publish and
 * write back to the cache. install() runs apart from the list: the body is streamed into a work
 * folder, a worker reads the photo and its mean colour, and the library entry is made back on this
 * object's thread.
 */
#include "world/OnlineMaterials.h"

#include "base/Composed.h"
#include "Crypto.h"
#include "Files.h"
#include "ObjectPackage.h"
#include "TextKit.h"
#include "Unzip.h"
#include "pictures/Raster.h"
#include "world/LedgePhoto.h"
#include "world/MaterialLibrary.h"
#include "world/MaterialSection.h"
#include "network/BoundedReply.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

using namespace TarvelKit;

namespace {

// Each word is one request in refresh(), and it also serves as the category of a result that
// carries none of its own.
const QStringList ambientQueries = {"Wood",    "Marble",   "Concrete", "Metal",  "Leather",
                                    "Terrazzo", "Granite", "Fabric",   "Tiles", "Travertine"};
// Matched against lower-cased tags in choosePolyHaven(), so the words must stay lower case. The
// order counts: an asset that fits several words goes to the first one with room for it, and that
// word becomes its category.
const QStringList polyHavenWords = {"wood",     "bark",  "fabric", "velvet",   "corduroy", "denim",
                                    "wool",     "leather", "metal", "tiles",   "brick",    "concrete",
                                    "plaster",  "rock",  "sandstone", "gravel", "carpet",   "asphalt"};

// A name or category of a catalogue's (or of the cache, which kept one): folded as it is read, one
// line of a label's length without direction controls.
QString catalogueLabel(const QString& text)
{
    return outsideLabel(text, ObjectManifest::maxTextLength);
}

// Orders by code point. QString's own comparison works on UTF-16 units, which would put a
// character beyond U+FFFF, stored as surrogates from D800 on, before one at U+E000 or above.
bool codePointLess(const QString& a, const QString& b)
{
    return a.toUcs4() < b.toUcs4();
}

// Accepts absolute URLs alone: text without a scheme, such as "/a/wood", gives nothing, and so
// does text that strict parsing refuses.
std::optional<QUrl> parsedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// Replaces the path of the base and keeps its scheme and host. The path must already be
// percent-encoded; what strict mode refuses leaves an invalid URL, so callers check the result
// again.
QUrl withPath(QUrl base, const QString& encodedPath)
{
    base.setPath(encodedPath, QUrl::StrictMode);
    return base;
}

// The cache's text for one field of an entry. A key that matches none of the tests is taken as
// "page". URLs are written fully encoded so that the strict parsing in readCache() accepts them
// again.
QJsonValue storedValue(const OnlineMaterial& item, const QString& key)
{
    if (key == u"assetId")
        return item.assetId;
    if (key == u"name")
        return item.name;
    if (key == u"category")
        return item.category;
    if (key == u"thumbnail")
        return item.thumbnail.toString(QUrl::FullyEncoded);
    if (key == u"download")
        return item.download.toString(QUrl::FullyEncoded);
    return item.page.toString(QUrl::FullyEncoded);
}

// All or nothing: one entry with a missing field or an unusable URL makes the file count as
// unreadable. An empty array is still a valid cache and gives an empty list, which refresh() tells
// apart from nothing.
std::optional<std::vector<OnlineMaterial>> readCache(const QString& file)
{
    QFile cache(file);
    if (!cache.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(cache.readAll());
    if (!document.isArray())
        return std::nullopt;
    std::vector<OnlineMaterial> items;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject stored = value.toObject();
        // These are the keys finishRefresh() writes; a change to one list needs the same change in
        // the other. An array element that is no object turns into an empty one and fails at the
        // first key.
        for (const char* key : {"assetId", "name", "category", "thumbnail", "download", "page"}) {
            if (!stored.value(QLatin1String(key)).isString())
                return std::nullopt;
        }
        OnlineMaterial item;
        item.assetId = stored.value("assetId").toString();
        item.name = catalogueLabel(stored.value("name").toString());
        item.category = catalogueLabel(stored.value("category").toString());
        const auto thumbnail = parsedURL(stored.value("thumbnail").toString());
        const auto download = parsedURL(stored.value("download").toString());
        const auto page = parsedURL(stored.value("page").toString());
        if (!thumbnail || !download || !page)
            return std::nullopt;
        item.thumbnail = *thumbnail;
        item.download = *download;
        item.page = *page;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// The library's id for an entry: "ph_Oak_Bark" becomes "polyhaven.oak_bark" and "Wood051" becomes
// "ambientcg.wood051". The prefix keeps equal names from the two catalogues apart, and install()
// reads the author from it.
QString OnlineMaterial::id() const
{
    if (assetId.startsWith(QStringLiteral("ph_")))
        return QStringLiteral("polyhaven.") + assetId.mid(3).toLower();
    return QStringLiteral("ambientcg.") + assetId.toLower();
}

// The fixed, untranslated wording; message() gives the same sentence in the user's language.
QString OnlineMaterialError::describe() const
{
    return QStringLiteral("That download had no photo in it.");
}

QString OnlineMaterialError::message() const
{
    return QCoreApplication::translate("OnlineMaterials", "That download had no photo in it.");
}

OnlineMaterials::Hosts OnlineMaterials::publicHosts()
{
    // ambientCG answers its API and shows its pages on one host, Poly Haven on two. Paths are
    // added later with withPath(), which discards one given here.
    return {QUrl(QStringLiteral("https://ambientcg.com")), QUrl(QStringLiteral("https://ambientcg.com")),
            QUrl(QStringLiteral("https://api.polyhaven.com")), QUrl(QStringLiteral("https://polyhaven.com"))};
}

// The network manager is held by reference and has to outlive this object.
OnlineMaterials::OnlineMaterials(QNetworkAccessManager& network, Hosts hosts, QString cacheFile,
                                 MaterialLibrary& library, QObject* parent)
    : QObject(parent), m_network(network), m_hosts(std::move(hosts)), m_cacheFile(std::move(cacheFile)),
      m_library(library)
{
    // A folder that cannot be made only means the cache is neither read nor written.
    QDir().mkpath(QFileInfo(m_cacheFile).path());
}

OnlineMaterials& OnlineMaterials::shared()
{
    return Composed<OnlineMaterials>::instance();
}

OnlineMaterials* OnlineMaterials::create(QQmlEngine*, QJSEngine*)
{
    OnlineMaterials* store = &shared();
    // A singleton handed out by a create function would otherwise belong to the QML engine and be
    // deleted with it, while C++ code still reaches the same object through shared().
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

// The generic cache location is shared between applications, hence the folder of its own. The one
// file holds the merged list of both catalogues.
QString OnlineMaterials::defaultCacheFile()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tarvel");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/ambientcg.json");
}

QString OnlineMaterials::stateRawValue() const
{
    switch (m_state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::loading:
        return QStringLiteral("loading");
    case State::ready:
        return QStringLiteral("ready");
    case State::unreachable:
        return QStringLiteral("unreachable");
    }
    return {};
}

void OnlineMaterials::setState(State state)
{
    // load() and refresh() both set loading, one after the other; this check keeps the second from
    // sending another signal.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void OnlineMaterials::setItems(std::vector<OnlineMaterial> items)
{
    m_items = std::move(items);
    emit itemsChanged();
}

void OnlineMaterials::load()
{
    // A list that is loading or ready is left alone, while an unreachable one may be tried again
    // by calling load() once more.
    if (m_state != State::idle && m_state != State::unreachable)
        return;
    // Marked at once: a second call before the refresh starts must not start another one.
    setState(State::loading);
    // Queued, so the cache is read and the requests start from the event loop, after the caller
    // has returned.
    QMetaObject::invokeMethod(this, &OnlineMaterials::refresh, Qt::QueuedConnection);
}

// Fetches one small reply into memory and calls done once when the transfer ends. The connection
// has this object as its context, so done is not called after the object is gone.
void OnlineMaterials::get(const QUrl& url, std::chrono::milliseconds idle, std::function<void(std::optional<QByteArray>)> done)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent);
    QNetworkReply* reply = m_network.get(request);
    BoundedReply* watch = BoundedReply::watch(reply, {.maxBytes = listingLimit, .idle = idle});
    connect(reply, &QNetworkReply::finished, this, [reply, watch, done = std::move(done)] {
        reply->deleteLater();
        // A failed transfer, one over the limit or one that stalled gives nothing; an HTTP error
        // status gives its body, which reads as no entries.
        if (watch->tooLarge()
            || (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)) {
            // Qt numbers connection and proxy failures below 200 and refusals by the server from
            // 201 on. A refused connection (1) therefore ends here, while a 404 (203) goes on to
            // hand over its body.
            done(std::nullopt);
            return;
        }
        done(watch->takeBody());
    });
}

void OnlineMaterials::refresh()
{
    setState(State::loading);
    // A cached list is shown while the network is still being asked, and counts as ready straight
    // away. An empty one leaves the state at loading, since there is nothing to show yet.
    if (auto cached = readCache(m_cacheFile)) {
        // Noted before the move, because the vector's contents cannot be relied on afterwards.
        const bool any = !cached->empty();
        setItems(std::move(*cached));
        if (any)
            setState(State::ready);
    }

    struct Gathering {
        int pending = 0;
        std::vector<OnlineMaterial> found;
    };
    auto gathering = std::make_shared<Gathering>();
    // One for each ambientCG query and one for the whole Poly Haven branch, 10 + 1 = 11. Each must
    // report exactly once, with an empty list on failure: a missing report would leave the refresh
    // unfinished, and an extra one would finish it too early.
    gathering->pending = int(ambientQueries.size()) + 1;
    const auto childDone = [this, gathering](std::vector<OnlineMaterial> entries) {
        std::move(entries.begin(), entries.end(), std::back_inserter(gathering->found));
        if (--gathering->pending == 0)
            finishRefresh(std::move(gathering->found));
    };

    for (const QString& word : ambientQueries) {
        QUrl url = withPath(m_hosts.ambientAPI, QStringLiteral("/api/v2/full_json"));
        QUrlQuery query;
        query.addQueryItem("type", "Material");
        query.addQueryItem("q", word);
        query.addQueryItem("sort", "Popular");
        // Eight results for each of the ten words, so at most 80 ambientCG entries are asked for
        // before duplicates are dropped.
        query.addQueryItem("limit", "8");
        query.addQueryItem("include", "downloadData,imageData");
        url.setQuery(query);
        get(url, std::chrono::seconds(15), [this, word, childDone](std::optional<QByteArray> body) {
            childDone(body ? ambientEntries(*body, word, m_hosts) : std::vector<OnlineMaterial>());
        });
    }

    QUrl listing = withPath(m_hosts.polyHavenAPI, QStringLiteral("/assets"));
    listing.setQuery(QStringLiteral("t=textures"));
    get(listing, std::chrono::seconds(20), [this, childDone](std::optional<QByteArray> body) {
        if (!body) {
            childDone({});
            return;
        }
        const std::vector<Chosen> chosen = choosePolyHaven(*body);
        // This has to report by itself: with nothing chosen the loop below would not run, and no
        // fileDone would ever count down to the outer report.
        if (chosen.empty()) {
            childDone({});
            return;
        }
        struct Files {
            int pending = 0;
            std::vector<OnlineMaterial> found;
        };
        auto files = std::make_shared<Files>();
        // Set to the full number before the loop, because fileDone can run at once for an unusable
        // address. Counting up as requests start could reach zero while assets are still waiting.
        files->pending = int(chosen.size());
        const auto fileDone = [files, childDone](std::optional<OnlineMaterial> entry) {
            if (entry)
                files->found.push_back(std::move(*entry));
            if (--files->pending == 0)
                childDone(std::move(files->found));
        };
        for (const Chosen& asset : chosen) {
            const auto url = polyHavenFilesURL(m_hosts.polyHavenAPI, asset.slug);
            const auto page = parsedURL(
                withPath(m_hosts.polyHavenSite,
                         QStringLiteral("/a/") + QString::fromLatin1(QUrl::toPercentEncoding(asset.slug)))
                    .toString());
            if (!url || !page) {
                fileDone(std::nullopt);
                continue;
            }
            get(*url, std::chrono::seconds(15), [asset, page = *page, fileDone](std::optional<QByteArray> body) {
                const auto colour = body ? colorMapURL(*body) : std::nullopt;
                if (!colour) {
                    fileDone(std::nullopt);
                    return;
                }
                // The "ph_" prefix is what OnlineMaterial::id() recognises. An asset without a
                // usable thumbnail address shows its colour map instead, so the entry is not lost.
                fileDone(OnlineMaterial{QStringLiteral("ph_") + asset.slug, asset.name, asset.category,
                                        asset.thumbnail.isEmpty() ? *colour : asset.thumbnail, *colour, page});
            });
        }
    });
}

// Takes the entries in the order the replies happened to arrive and turns them into the published
// list and the cache file.
void OnlineMaterials::finishRefresh(std::vector<OnlineMaterial> found)
{
    std::vector<OnlineMaterial> unique;
    QSet<QString> seen;
    for (OnlineMaterial& item : found) {
        // The same asset can answer several queries. The first copy to arrive stays, along with
        // the category it came with.
        if (seen.contains(item.assetId))
            continue;
        seen.insert(item.assetId);
        unique.push_back(std::move(item));
    }
    // Sorted by category, then by asset id. Ids are unique by now, so the order does not depend on
    // which reply came first.
    std::stable_sort(unique.begin(), unique.end(), [](const OnlineMaterial& a, const OnlineMaterial& b) {
        if (a.category != b.category)
            return codePointLess(a.category, b.category);
        return codePointLess(a.assetId, b.assetId);
    });
    // Finding nothing leaves a list already shown, and the cache file, as they are; the catalogues
    // count as unreachable only when there is no list to fall back on.
    if (unique.empty()) {
        if (m_items.empty())
            setState(State::unreachable);
        return;
    }
    // Built before the entries are moved into the published list, which leaves nothing here to
    // read from.
    QJsonArray stored;
    for (const OnlineMaterial& item : unique) {
        QJsonObject object;
        for (const char* key : {"assetId", "name", "category", "thumbnail", "download", "page"})
            object.insert(QLatin1String(key), storedValue(item, QLatin1String(key)));
        stored.append(object);
    }
    // Items first, then the state, so that a listener reacting to ready already finds the new
    // list.
    setItems(std::move(unique));
    setState(State::ready);
    // A failed write is dropped: the list is already published, and the cache only serves to show
    // something early in a later refresh.
    try {
        writeFileAtomically(m_cacheFile, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    } catch (const std::exception&) {
    }
}

// Reads one search reply. A body that is not JSON, such as an error page, has no "foundAssets"
// array and gives no entries. Past the required fields, an asset lacking a thumbnail, an archive
// or a page is left out by itself.
std::vector<OnlineMaterial> OnlineMaterials::ambientEntries(const QByteArray& body, const QString& query,
                                                            const Hosts& hosts)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue assets = document.object().value("foundAssets");
    if (!assets.isArray())
        return {};
    // A required field missing anywhere makes the whole reply unreadable.
    for (const QJsonValue& value : assets.toArray()) {
        const QJsonObject asset = value.toObject();
        if (!value.isObject() || !asset.value("assetId").isString() || !asset.value("displayName").isString())
            return {};
    }
    std::vector<OnlineMaterial> entries;
    for (const QJsonValue& value : assets.toArray()) {
        const QJsonObject asset = value.toObject();
        const QJsonValue preview = asset.value("previewImage").toObject().value("256-PNG");
        const auto thumbnail = preview.isString() ? parsedURL(preview.toString()) : std::nullopt;
        if (!thumbnail)
            continue;
        // A missing level reads as an empty object and the last one as an empty array, so the
        // chain needs no checks between its steps.
        const QJsonArray downloads = asset.value("downloadFolders")
                                         .toObject()
                                         .value("default")
                                         .toObject()
                                         .value("downloadFiletypeCategories")
                                         .toObject()
                                         .value("zip")
                                         .toObject()
                                         .value("downloads")
                                         .toArray();
        std::optional<QUrl> download;
        for (const QJsonValue& entry : downloads) {
            // Only the 1K JPEG archive will do. The search stops at the first one even when its
            // link cannot be parsed, and the asset is then skipped.
            if (entry.toObject().value("attribute").toString() == u"1K-JPG") {
                download = parsedURL(entry.toObject().value("downloadLink").toString());
                break;
            }
        }
        if (!download)
            continue;
        const QString assetId = asset.value("assetId").toString();
        std::optional<QUrl> page;
        // The page address is built from the asset id only when there is no short link. A short
        // link that is present but cannot be parsed drops the asset.
        if (asset.value("shortLink").isString())
            page = parsedURL(asset.value("shortLink").toString());
        else
            page = parsedURL(
                withPath(hosts.ambientSite, QStringLiteral("/a/") + QString::fromLatin1(QUrl::toPercentEncoding(assetId)))
                    .toString());
        if (!page)
            continue;
        const QJsonValue category = asset.value("displayCategory");
        entries.push_back({assetId, catalogueLabel(asset.value("displayName").toString()),
                           catalogueLabel(category.isString() ? category.toString() : query), *thumbnail, *download, *page});
    }
    return entries;
}

// Picks up to six assets for each word, so the 18 words lead to at most 108 file requests in
// refresh(). An asset is chosen once, however many words it fits.
std::vector<OnlineMaterials::Chosen> OnlineMaterials::choosePolyHaven(const QByteArray& listing)
{
    const QJsonDocument document = QJsonDocument::fromJson(listing);
    if (!document.isObject())
        return {};
    struct Listed {
        QString slug;
        QString name;
        QStringList tags;
        qint64 downloads;
        QUrl thumbnail;
    };
    std::vector<Listed> assets;
    const QJsonObject all = document.object();
    for (auto entry = all.begin(); entry != all.end(); ++entry) {
        const QJsonObject asset = entry.value().toObject();
        // One asset without a name makes the whole listing unreadable, just as a missing required
        // field does for ambientCG.
        if (!asset.value("name").isString())
            return {};
        Listed listed{entry.key(), catalogueLabel(asset.value("name").toString()), {}, 0, {}};
        for (const QJsonValue& tag : asset.value("categories").toArray())
            listed.tags << tag.toString().toLower();
        listed.downloads = qint64(asset.value("download_count").toDouble(0));
        // Without a usable address the thumbnail stays empty, and refresh() puts the colour map in
        // its place.
        if (const auto thumbnail = parsedURL(asset.value("thumbnail_url").toString()))
            listed.thumbnail = *thumbnail;
        assets.push_back(std::move(listed));
    }
    std::vector<Chosen> chosen;
    QSet<QString> taken;
    for (const QString& word : polyHavenWords) {
        // Points into assets, which must not grow or be reordered from here on.
        std::vector<const Listed*> matching;
        for (const Listed& asset : assets) {
            // A tag matches when it contains the word, so "hardwood" counts as "wood".
            if (std::any_of(asset.tags.begin(), asset.tags.end(), [&word](const QString& tag) { return tag.contains(word); }))
                matching.push_back(&asset);
        }
        // Most downloaded first; equal counts fall back to the slug, so the same listing gives the
        // same choice.
        std::stable_sort(matching.begin(), matching.end(), [](const Listed* a, const Listed* b) {
            if (a->downloads != b->downloads)
                return a->downloads > b->downloads;
            return codePointLess(a->slug, b->slug);
        });
        int count = 0;
        for (const Listed* asset : matching) {
            if (count >= 6)
                break;
            // An asset taken by an earlier word is passed over without using up one of this word's
            // six places.
            if (taken.contains(asset->slug))
                continue;
            taken.insert(asset->slug);
            ++count;
            // The category is the word with a capital: "wood" gives "Wood".
            chosen.push_back({asset->slug, asset->name, word.left(1).toUpper() + word.mid(1), asset->thumbnail});
        }
    }
    return chosen;
}

// Finds the JPEG of the colour map in an asset's file list. A "Diffuse" map is preferred;
// otherwise it is the first key by code point that starts with "col" in either case, so "col_01"
// is taken before "col_02".
std::optional<QUrl> OnlineMaterials::colorMapURL(const QByteArray& files)
{
    const QJsonObject maps = QJsonDocument::fromJson(files).object();
    QJsonObject map;
    if (maps.contains("Diffuse") && maps.value("Diffuse").isObject()) {
        map = maps.value("Diffuse").toObject();
    } else {
        std::optional<QString> best;
        for (auto entry = maps.begin(); entry != maps.end(); ++entry) {
            if (entry.value().isObject() && entry.key().toLower().startsWith(QStringLiteral("col"))
                && (!best || codePointLess(entry.key(), *best)))
                best = entry.key();
        }
        if (!best)
            return std::nullopt;
        map = maps.value(*best).toObject();
    }
    // 2k is used only when there is no 1k entry at all. A 1k entry without a JPEG gives nothing
    // and does not fall back to 2k.
    QJsonValue resolution;
    if (map.contains("1k"))
        resolution = map.value("1k");
    else if (map.contains("2k"))
        resolution = map.value("2k");
    else
        return std::nullopt;
    const QJsonValue url = resolution.toObject().value("jpg").toObject().value("url");
    if (!url.isString())
        return std::nullopt;
    return parsedURL(url.toString());
}

std::optional<QUrl> OnlineMaterials::polyHavenFilesURL(const QUrl& api, const QString& slug)
{
    // Percent-encoding turns a slash into %2F, which keeps a slug to one path segment, but it
    // leaves dots alone. "." and ".." would then point at another path than an asset's, so they
    // are refused here.
    if (slug.isEmpty() || slug == u"." || slug == u"..")
        return std::nullopt;
    const QUrl url = withPath(api, QStringLiteral("/files/") + QString::fromLatin1(QUrl::toPercentEncoding(slug)));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Adding one less than a MiB before the shift rounds up: 1,200,000 bytes would become 2 MiB, that
// is 2,097,152.
qint64 OnlineMaterials::defaultDownloadLimit()
{
    // The largest picture the limits allow at four bytes a pixel, in whole MiB.
    return ((Raster::maxPixels * 4 + (1 << 20) - 1) >> 20) << 20;
}

// Surface values by section name, as install() sets it from the entry's category. The photo has no
// part in them, and a section other than wood or metal gets the last set.
OnlineMaterials::Finish OnlineMaterials::finish(const QString& section)
{
    if (section == u"wood")
        return {0.5, 0.32, {1.0, 0.88, 0.7}};
    if (section == u"metal")
        return {0.32, 0.62, {0.98, 0.99, 1.0}};
    return {0.35, 0.4, {0.96, 0.98, 1.0}};
}

// Gives the mean of each colour channel from 0 to 1, or nothing for a photo that cannot be
// decoded; install() then keeps its middle grey.
std::optional<std::array<double, 3>> OnlineMaterials::averageColor(const QByteArray& photo)
{
    // The mean colour does not need every pixel: a reduced decoding gives it.
    QImage image;
    try {
        image = Raster::thumbnail(photo, 256);
    } catch (const RasterError&) {
        return std::nullopt;
    }
    if (image.isNull())
        return std::nullopt;
    double sums[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // Reads four bytes a pixel and sums the first three, so the format Raster::thumbnail()
        // returns must match that layout.
        for (int x = 0; x < image.width(); ++x)
            for (int i = 0; i < 3; ++i)
                sums[i] += line[x * 4 + i];
    }
    const double count = double(image.width()) * image.height();
    // Rounded to a whole step of 0 to 255 before scaling: a mean of 127.6 becomes 128 and gives
    // about 0.502.
    return std::array<double, 3>{std::round(sums[0] / count) / 255, std::round(sums[1] / count) / 255,
                                 std::round(sums[2] / count) / 255};
}

// Runs on the worker. A picture is returned as it is, and a download with another extension, or
// none, is unpacked as an archive. The work folder is left for install() to remove.
QByteArray OnlineMaterials::extractPhoto(const QString& download, const QString& extension, const QString& work)
{
    if (extension == u"jpg" || extension == u"jpeg" || extension == u"png") {
        try {
            return readFile(download);
        } catch (const std::exception&) {
            throw OnlineMaterialError();
        }
    }
    const QString unpacked = work + QStringLiteral("/unpacked");
    Unzip::extract(download, unpacked, Unzip::Limits::shared);
    // Looks at the top level of the archive only. A name like "Wood051_1K-JPG_Color.jpg" matches;
    // the ending is compared with its exact case.
    for (const QString& name : QDir(unpacked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                        QDir::Unsorted)) {
        if (!name.endsWith(QStringLiteral("_Color.jpg"), Qt::CaseSensitive))
            continue;
        try {
            return readFile(unpacked + u'/' + name);
        } catch (const std::exception&) {
            throw OnlineMaterialError();
        }
    }
    throw OnlineMaterialError();
}

void OnlineMaterials::install(const OnlineMaterial& item, InstallDone done)
{
    const QString id = item.id();
    // The id must be a lower-case source, a dot and a name of a-z, 0-9, "_" or "-", such as
    // "ambientcg.wood051". An id that fails is reported at once, before the entry is marked as
    // installing.
    static const QRegularExpression pattern(QStringLiteral("^[a-z]+\\.[a-z0-9_-]+$"));
    if (!pattern.match(id).hasMatch()) {
        done(std::nullopt, std::make_exception_ptr(OnlineMaterialError()));
        return;
    }
    m_installing.insert(id);
    emit installingChanged();
    // Every way out from here on has to go through this, or the entry would stay marked as
    // installing and its work folder would remain on disk.
    const auto finishWith = [this, id, done](std::optional<LedgeMaterial> material, std::exception_ptr error,
                                             const QString& work) {
        // The check matters: QDir takes an empty path as the current directory, which would then
        // be the one removed.
        if (!work.isEmpty())
            QDir(work).removeRecursively();
        // Cleared before done runs, so the caller's callback already sees the installation as
        // over.
        m_installing.remove(id);
        emit installingChanged();
        done(std::move(material), error);
    };

    QNetworkRequest request(item.download);
    request.setRawHeader("User-Agent", userAgent);
    QNetworkReply* reply = m_network.get(request);
    // Shared by the chunk receiver and the finished handler. The first error is kept here, because
    // an exception must not escape into Qt's event handling.
    struct Download {
        QString work;
        std::unique_ptr<QFile> file;
        std::exception_ptr error;
    };
    auto download = std::make_shared<Download>();
    // The body goes to "download" in the work folder as it arrives, never whole into memory; the
    // transfer stops once it would pass the download limit, or when it stalls.
    const auto receive = [reply, download](const QByteArray& chunk) {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return true;  // an error page is not kept
        try {
            // The folder and file are made with the first chunk of a 200 reply, so a refused or
            // empty transfer leaves nothing on disk.
            if (!download->file) {
                download->work = makeWorkFolder(temporaryFolder(), QStringLiteral("TarvelMaterial-"));
                download->file = std::make_unique<QFile>(download->work + QStringLiteral("/download"));
                if (!download->file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    throw FileError(QStringLiteral("create"), download->file->fileName(), EIO);
            }
            // A short write is treated as a full disk.
            if (download->file->write(chunk) != chunk.size())
                throw FileError(QStringLiteral("write"), download->file->fileName(), ENOSPC);
        } catch (...) {
            download->error = std::current_exception();
            return false;
        }
        return true;
    };
    BoundedReply* watch =
        BoundedReply::watch(reply, {.maxBytes = m_downloadLimit, .idle = std::chrono::seconds(90)}, receive);
    connect(reply, &QNetworkReply::finished, this, [this, reply, watch, item, id, finishWith, download] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // QFile buffers its writes, so a full disk may show up only at this flush. An error
        // already kept is not replaced.
        if (download->file && !download->file->flush() && !download->error)
            download->error = std::make_exception_ptr(FileError(QStringLiteral("write"), download->file->fileName(), ENOSPC));
        if (download->file)
            download->file->close();
        // The order of these checks decides what is reported. A transfer stopped for its size or
        // for a failed write may also end with a network error, so the real cause is looked at
        // first.
        if (watch->tooLarge()) {
            finishWith(std::nullopt, std::make_exception_ptr(PackageError::tooLarge()), download->work);
            return;
        }
        if (download->error) {
            finishWith(std::nullopt, download->error, download->work);
            return;
        }
        // Status 0 means no HTTP response arrived, and 200 with an error means the body broke off;
        // both report the network's own text. A 404 also sets an error but falls through to the
        // next check.
        if (reply->error() != QNetworkReply::NoError && (status == 0 || status == 200)) {
            finishWith(std::nullopt,
                       std::make_exception_ptr(std::runtime_error(reply->errorString().toStdString())),
                       download->work);
            return;
        }
        if (status != 200) {
            finishWith(std::nullopt, std::make_exception_ptr(OnlineMaterialError()), download->work);
            return;
        }
        if (download->work.isEmpty()) {  // an empty body: an empty download
            QString made;
            try {
                made = makeWorkFolder(temporaryFolder(), QStringLiteral("TarvelMaterial-"));
                writeFileAtomically(made + QStringLiteral("/download"), QByteArray());
            } catch (...) {
                finishWith(std::nullopt, std::current_exception(), made);
                return;
            }
            download->work = made;
        }
        const QString work = download->work;
        // Taken from the URL's path, not its query. A path without a suffix gives an empty
        // extension, and extractPhoto() then unpacks the file as an archive.
        const QString extension = QFileInfo(item.download.path()).suffix().toLower();
        // The photo and its mean colour, read on the worker: the downloaded picture is never
        // decoded on the main thread.
        struct Extracted {
            QByteArray photo;
            std::array<double, 3> average{0.5, 0.5, 0.5};
            std::exception_ptr error;
        };
        // The watcher brings the result back to this object's thread, where the library and the
        // set of running installations are used.
        auto* watcher = new QFutureWatcher<Extracted>(this);
        connect(watcher, &QFutureWatcher<Extracted>::finished, this, [this, watcher, item, id, work, finishWith] {
            watcher->deleteLater();
            const auto [photo, average, error] = watcher->result();
            if (error) {
                finishWith(std::nullopt, error, work);
                return;
            }
            MaterialMeta meta;
            meta.schema = 1;
            meta.id = id;
            const QMap<QString, QString> names = materialNames(item.name);
            for (auto name = names.begin(); name != names.end(); ++name)
                meta.name[name.key()] = name.value();
            meta.section = rawValue(materialSectionForCategory(item.category));
            // Needs the section set just above.
            const Finish look = finish(meta.section);
            meta.tile = 3.0;
            meta.roughness = look.roughness;
            meta.specular = look.specular;
            meta.tint = {look.tint[0], look.tint[1], look.tint[2]};
            meta.average = {average[0], average[1], average[2]};
            meta.author = id.startsWith(QStringLiteral("polyhaven.")) ? QStringLiteral("Poly Haven")
                                                                       : QStringLiteral("ambientCG");
            meta.license = QStringLiteral("CC0-1.0");
            meta.source = item.page.toString(QUrl::FullyEncoded);
            try {
                LedgeMaterial material = m_library.add(id, photo, meta);
                finishWith(std::move(material), nullptr, work);
            } catch (...) {
                finishWith(std::nullopt, std::current_exception(), work);
            }
        });
        const QString download = work + QStringLiteral("/download");
        // The worker gets copies of the strings and no pointer to this object, so it shares no
        // members with this thread. The watcher's signal is connected before the future is set, so
        // a quick result is not missed.
        watcher->setFuture(QtConcurrent::run([download, extension, work]() -> Extracted {
            // Errors travel back as a value: Qt Concurrent would replace an ordinary exception
            // with its own type, and the caller would lose the real one.
            try {
                Extracted extracted;
                extracted.photo = extractPhoto(download, extension, work);
                if (const auto average = averageColor(extracted.photo))
                    extracted.average = *average;
                return extracted;
            } catch (...) {
                return {QByteArray(), {0.5, 0.5, 0.5}, std::current_exception()};
            }
        }));
    });
}

#include "moc_OnlineMaterials.cpp"
