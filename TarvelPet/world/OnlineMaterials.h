#pragma once

#include "Error.h"
#include "world/LedgeMaterial.h"

#include <QObject>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class MaterialLibrary;
class QJSEngine;
class QQmlEngine;
class QNetworkAccessManager;
class QNetworkReply;

// One texture of the two public texture services that can be downloaded as a ledge material.
struct OnlineMaterial {
    QString assetId;   // the service's id; Poly Haven slugs get "ph_" in front
    QString name;      // English display name
    QString category;  // display category
    QUrl thumbnail;
    QUrl download;     // a colour-map JPG (Poly Haven) or a ZIP of the 1K JPG set (ambientCG)
    QUrl page;

    // "polyhaven." + the slug, or "ambientcg." + the asset id, lower-cased: the material's id.
    QString id() const;
    bool operator==(const OnlineMaterial&) const = default;
};

// A failure the install finds itself (refused id, HTTP status, no photo in the download).
class OnlineMaterialError : public TarvelKit::Error {
public:
    enum class Kind { noPhoto };
    explicit OnlineMaterialError(Kind kind = Kind::noPhoto) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString describe() const override;
    // "That download had no photo in it.", translated.
    QString message() const;

private:
    Kind m_kind;
};

// The catalogue of downloadable textures from ambientCG and Poly Haven: ten ambientCG queries and
// a choice of up to 108 Poly Haven textures, merged and sorted, kept in a cache file so that the
// next start shows it at once. Main thread only; requests overlap on the network.
class OnlineMaterials : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString state READ stateRawValue NOTIFY stateChanged)
    Q_PROPERTY(QStringList installing READ installingList NOTIFY installingChanged)

public:
    enum class State { idle, loading, ready, unreachable };

    struct Hosts {
        QUrl ambientAPI;      // "/api/v2/full_json"
        QUrl ambientSite;     // "/a/<assetId>"
        QUrl polyHavenAPI;    // "/assets", "/files/<slug>"
        QUrl polyHavenSite;   // "/a/<slug>"
    };
    static Hosts publicHosts();
    static inline const QByteArray userAgent = "TarvelPet/0.1 (+https://tarvel.app)";

    OnlineMaterials(QNetworkAccessManager& network, Hosts hosts, QString cacheFile, MaterialLibrary& library,
                    QObject* parent = nullptr);
    static OnlineMaterials& shared();
    static OnlineMaterials* create(QQmlEngine*, QJSEngine*);
    // $XDG_CACHE_HOME/Tarvel/ambientcg.json (the folder is made on the way).
    static QString defaultCacheFile();

    State state() const { return m_state; }
    QString stateRawValue() const;
    const std::vector<OnlineMaterial>& items() const { return m_items; }
    const QSet<QString>& installing() const { return m_installing; }
    QStringList installingList() const { return QStringList(m_installing.begin(), m_installing.end()); }

    // Starts a refresh when nothing was asked yet or the last one found nothing; otherwise does
    // nothing. The state turns to loading at once, so a second call in the same turn starts nothing.
    Q_INVOKABLE void load();

    // Downloads one entry and writes it as a material through the library. `done` gets the new
    // material, or the error (OnlineMaterialError, a transport error text, an archive, file or
    // library error) as an exception pointer.
    using InstallDone = std::function<void(std::optional<LedgeMaterial>, std::exception_ptr)>;
    // A download over `downloadLimit` bytes is stopped and fails with PackageError::tooLarge; one
    // that stalls (silent or drip-fed for 90 s) is stopped and fails with the transfer's error.
    void install(const OnlineMaterial& item, InstallDone done);

    // The largest reply of one listing call (a search, the texture list, a texture's files): 8 MiB,
    // several times the whole texture list of either service.
    static constexpr qint64 listingLimit = qint64(8) << 20;

    // The most bytes one install downloads: the byte size of the largest picture the picture
    // limits allow (Raster::maxPixels at 4 bytes a pixel, rounded up to whole MiB).
    static qint64 defaultDownloadLimit();
    qint64 downloadLimit() const { return m_downloadLimit; }
    void setDownloadLimit(qint64 bytes) { m_downloadLimit = bytes; }

    struct Finish {
        double roughness;
        double specular;
        std::array<double, 3> tint;
    };
    static Finish finish(const QString& section);
    // Red, green, blue in 0…1 of a photo, or nothing when it cannot be decoded (or is beyond the
    // picture limits).
    static std::optional<std::array<double, 3>> averageColor(const QByteArray& photo);
    // The photo bytes of a download: the file itself for a picture extension, else the top-level
    // "…_Color.jpg" of the ZIP unpacked into `work`/"unpacked" under the shared limits.
    static QByteArray extractPhoto(const QString& download, const QString& extension, const QString& work);

    // The services' replies turned into entries (exposed for tests).
    static std::vector<OnlineMaterial> ambientEntries(const QByteArray& body, const QString& query, const Hosts& hosts);
    struct Chosen {
        QString slug;
        QString name;
        QString category;
        QUrl thumbnail;
    };
    static std::vector<Chosen> choosePolyHaven(const QByteArray& listing);
    static std::optional<QUrl> colorMapURL(const QByteArray& files);
    // The files address of a slug, the slug percent-encoded as one path segment; nothing for an
    // empty slug or a dot segment.
    static std::optional<QUrl> polyHavenFilesURL(const QUrl& api, const QString& slug);

signals:
    void stateChanged();
    void itemsChanged();
    void installingChanged();

private:
    void refresh();
    // GETs a listing of at most listingLimit bytes; `done` gets its body, or none when the
    // transfer failed, passed the limit or stalled for a whole `idle` span.
    void get(const QUrl& url, std::chrono::milliseconds idle, std::function<void(std::optional<QByteArray>)> done);
    void setState(State state);
    void setItems(std::vector<OnlineMaterial> items);
    void finishRefresh(std::vector<OnlineMaterial> found);

    QNetworkAccessManager& m_network;
    Hosts m_hosts;
    QString m_cacheFile;
    MaterialLibrary& m_library;
    State m_state = State::idle;
    std::vector<OnlineMaterial> m_items;
    QSet<QString> m_installing;
    qint64 m_downloadLimit = defaultDownloadLimit();
};
