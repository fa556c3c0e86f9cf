#include "services/MoreApps.h"

#include "base/Composed.h"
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
        if (const std::optional<QSize> size = Raster::headerSize(path); size && !size->isEmpty())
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

    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(catalog)));
    co_await reply.get();
    if (!self)
        co_return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        done();
        co_return;
    }
    const QByteArray body = reply->readAll();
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
        std::unique_ptr<QNetworkReply> iconReply(m_network.get(QNetworkRequest(entry.icon)));
        co_await iconReply.get();
        if (!self)
            co_return;
        if (iconReply->error() != QNetworkReply::NoError)
            continue;
        const QByteArray bytes = iconReply->readAll();
        // Kept only when it reads as a picture, decoded small as every outside picture is.
        QBuffer iconBytes;
        iconBytes.setData(bytes);
        if (Raster::thumbnail(&iconBytes, 64).isNull())
            continue;
        QSaveFile file(iconFile(directory, entry.id));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
            file.commit();
        }
    }
    loadCache();
    done();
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
