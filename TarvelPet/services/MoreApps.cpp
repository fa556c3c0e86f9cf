#include "services/MoreApps.h"

#include "base/Composed.h"
#include "base/OffThread.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "services/ServiceAddresses.h"

#include "TextKit.h"

#include <QCoro/QCoroNetworkReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

namespace {

const QString catalogName = QStringLiteral("catalog.json");

std::optional<QUrl> urlField(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QString iconFile(const QString& directory, const QString& id)
{
    return directory + u'/' + id + QStringLiteral(".png");
}

// Replies are let go from the event loop: the fetch resumes inside a reply's own finished signal
// (when it is aborted, from within abort()), where deleting it would pull it from under its caller.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, DeleteLater>;

// Whether downloaded bytes read as a picture: decoded small, as every outside picture is, by the
// decoder helper. Blocks; any thread but the main one.
bool isPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return buffer.open(QIODevice::ReadOnly) && !Raster::thumbnail(&buffer, 64).isNull();
}

} // namespace

MoreApps::MoreApps(QNetworkAccessManager& network, const Clock& clock, Environment environment, QObject* parent)
    : QObject(parent), m_network(network), m_clock(clock), m_environment(std::move(environment))
{
    loadCache();
}

MoreApps::Environment MoreApps::appEnvironment()
{
    Environment environment;
    environment.directory = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Tarvel/MoreApps");
    environment.catalog = ServiceAddresses::moreAppsCatalog();
    environment.language = QLocale::languageToCode(QLocale().language());
    environment.applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    return environment;
}

MoreApps& MoreApps::shared()
{
    return Composed<MoreApps>::instance();
}

MoreApps* MoreApps::create(QQmlEngine*, QJSEngine*)
{
    MoreApps* store = &shared();
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

bool MoreApps::isSafeName(const QString& id)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    return shape.match(id).hasMatch() && !id.contains(QStringLiteral(".."));
}

bool MoreApps::isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"))
        && !url.host().isEmpty();
}

std::optional<QList<MoreAppsEntry>> MoreApps::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue apps = document.object().value(QStringLiteral("apps"));
    if (!apps.isArray())
        return std::nullopt;
    QList<MoreAppsEntry> entries;
    for (const QJsonValue& value : apps.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        MoreAppsEntry entry;
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue bundleID = object.value(QStringLiteral("bundleID"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue tagline = object.value(QStringLiteral("tagline"));
        const auto icon = urlField(object, QStringLiteral("icon"));
        const auto page = urlField(object, QStringLiteral("page"));
        if (!id.isString() || !bundleID.isString() || !name.isString() || !tagline.isObject() || !icon || !page)
            return std::nullopt;
        // Texts of the maker's site, folded where they enter like every outside text: the id and
        // the bundle id as they are when they are sound (a longer or folded one is refused below
        // or matches nothing), the name and the taglines as labels.
        entry.id = TarvelKit::outsideLabel(id.toString(), textLimit);
        entry.bundleID = TarvelKit::outsideLabel(bundleID.toString(), textLimit);
        entry.name = TarvelKit::outsideLabel(name.toString(), textLimit);
        entry.icon = *icon;
        entry.page = *page;
        const QJsonObject taglines = tagline.toObject();
        for (auto it = taglines.begin(); it != taglines.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            entry.tagline.insert(it.key(), TarvelKit::outsideLabel(it.value().toString(), taglineLimit));
        }
        // The id names a file in the cache folder: one that could leave it is never used.
        if (!isSafeName(entry.id))
            continue;
        entries << entry;
    }
    return entries;
}

void MoreApps::loadCache()
{
    QFile file(m_environment.directory + u'/' + catalogName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<QList<MoreAppsEntry>> decoded = decode(file.readAll());
    if (!decoded)
        return;
    const QString language = m_environment.language.isEmpty() ? QStringLiteral("en") : m_environment.language;
    QList<MoreAppsEntry> kept;
    QVariantMap icons;
    for (MoreAppsEntry entry : *decoded) {
        if (!m_environment.ownBundleID.isEmpty() && entry.bundleID == m_environment.ownBundleID)
            continue;
        entry.localizedTagline = entry.taglineFor(language);
        const QString path = iconFile(m_environment.directory, entry.id);
        // From the first bytes alone, never asking a decoder here: the icon itself is read by
        // MoreAppsIcon, off the main thread.
        if (Raster::mayDecode(path))
            icons.insert(entry.id, path);
        kept << entry;
    }
    if (kept != m_entries) {
        m_entries = kept;
        emit entriesChanged();
    }
    m_icons = icons;
    emit iconsChanged();
}

void MoreApps::refresh()
{
    if (m_loading)
        return;
    if (!m_environment.catalog.isValid() || m_environment.catalog.isEmpty())
        return;
    const QFileInfo info(m_environment.directory + u'/' + catalogName);
    if (info.exists()) {
        const qint64 age = info.lastModified().secsTo(m_clock.now());
        // A date in the future counts as fresh.
        if (age < freshSeconds)
            return;
    }
    m_loading = true;
    fetch(m_environment.catalog).then([] {});
}

QCoro::Task<> MoreApps::fetch(QUrl catalog)
{
    QPointer<MoreApps> self(this);
    const auto done = [self] {
        if (!self)
            return;
        self->m_loading = false;
        emit self->fetched();
    };

    const Reply reply(m_network.get(QNetworkRequest(catalog)));
    // Tasks are held in variables: GCC 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<std::optional<QByteArray>> reading = boundedBody(reply.get(), catalogBytesLimit);
    const std::optional<QByteArray> catalogBody = co_await std::move(reading);
    if (!self)
        co_return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!catalogBody || reply->error() != QNetworkReply::NoError || status != 200) {
        done();
        co_return;
    }
    const QByteArray& body = *catalogBody;
    const std::optional<QList<MoreAppsEntry>> decoded = decode(body);
    if (!decoded) {
        done();
        co_return;
    }
    const QString directory = m_environment.directory;
    QDir().mkpath(directory);
    {
        // Replaced whole or not at all: a torn file would hide the section until the next day.
        QSaveFile file(directory + u'/' + catalogName);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(body);
            file.commit();
        }
    }
    for (const MoreAppsEntry& entry : *decoded) {
        if (!self)
            co_return;
        if (!m_environment.ownBundleID.isEmpty() && entry.bundleID == m_environment.ownBundleID)
            continue;
        if (!isWebAddress(entry.icon))
            continue;
        const Reply iconReply(m_network.get(QNetworkRequest(entry.icon)));
        QCoro::Task<std::optional<QByteArray>> iconReading = boundedBody(iconReply.get(), iconBytesLimit);
        const std::optional<QByteArray> body = co_await std::move(iconReading);
        if (!self)
            co_return;
        if (!body || iconReply->error() != QNetworkReply::NoError)
            continue;
        // Kept only when it reads as a picture; the decoder is waited for on a worker, so a picture
        // that keeps it busy never holds the page.
        QCoro::Task<bool> checking = offThread([bytes = *body] { return isPicture(bytes); });
        const bool picture = co_await std::move(checking);
        if (!self)
            co_return;
        if (!picture)
            continue;
        const QByteArray& bytes = *body;
        QSaveFile file(iconFile(directory, entry.id));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
            file.commit();
        }
    }
    loadCache();
    done();
}

QCoro::Task<std::optional<QByteArray>> MoreApps::boundedBody(QNetworkReply* reply, qint64 limit)
{
    // The body is taken as it arrives, so no more than limit + 1 bytes are ever held here and the
    // network layer buffers at most readAhead beyond them. Past the limit the reply is aborted from
    // the event loop, never inside its own signal: the abort finishes the reply, which resumes this
    // coroutine, whose caller may delete the reply.
    struct Body {
        QByteArray bytes;
        bool over = false;
    };
    auto body = std::make_shared<Body>();
    reply->setReadBufferSize(readAhead);
    const auto take = [reply, body, limit] {
        if (body->over)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!(length.isValid() && length.toLongLong() > limit))
            body->bytes.append(reply->read(limit + 1 - body->bytes.size()));
        if ((length.isValid() && length.toLongLong() > limit) || body->bytes.size() > limit) {
            body->over = true;
            body->bytes.clear();
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    if (!reply->isFinished())
        co_await reply;
    take();
    if (body->over)
        co_return std::nullopt;
    co_return std::move(body->bytes);
}

QString MoreApps::desktopFile(const QString& bundleID) const
{
    if (!isSafeName(bundleID))
        return {};
    for (const QString& folder : m_environment.applicationFolders) {
        const QString path = folder + u'/' + bundleID + QStringLiteral(".desktop");
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void MoreApps::activate(const QString& id)
{
    for (const MoreAppsEntry& entry : std::as_const(m_entries)) {
        if (entry.id != id)
            continue;
        if (const QString installed = desktopFile(entry.bundleID); !installed.isEmpty()) {
            if (m_environment.launch)
                m_environment.launch(installed);
            else
                QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), installed});
            return;
        }
        if (!isWebAddress(entry.page))
            return;
        if (m_environment.openUrl)
            m_environment.openUrl(entry.page);
        else
            QDesktopServices::openUrl(entry.page);
        return;
    }
}

#include "moc_MoreApps.cpp"
