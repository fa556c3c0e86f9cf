// The More Apps store against a catalogue server on 127.0.0.1 (a fixed clock, file times set on
// the cache), what it refuses from the network, Open and Get, its icons read off the main thread,
// and the section and the update dialog as drawn in light and dark (PNGs under shell-shots/ in the
// build folder).
#include "HostilePictures.h"
#include "HostileServer.h"
#include "HostileTexts.h"
#include "HugePicture.h"
#include "LoopbackServer.h"
#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "pictures/Raster.h"
#include "services/MoreApps.h"
#include "services/MoreAppsIcon.h"
#include "services/Updater.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QDateTime now(QDate(2024, 6, 2), QTime(12, 0), QTimeZone::utc());

QByteArray png(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG of `side` × `side` opaque pixels of noise: its colours do not compress, so it weighs about
// 3.5 × side² bytes.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(side);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The longest the main loop went without turning while something ran: a 5 ms timer's longest gap.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 longestGap = 0;
    LoopWatch()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { note(); });
        since.start();
        timer.start();
    }
    void note() { longestGap = std::max(longestGap, since.restart()); }
};

// Far longer than a turn of the loop takes on a busy machine; a picture decoded on the main thread
// held it for the whole decode.
constexpr qint64 longestUnanswered = 1500;

QJsonObject entry(const QString& id, const QString& bundleID, const QString& icon, const QString& page,
                  QJsonObject tagline = {{"en", "A tagline"}})
{
    return {{"id", id}, {"bundleID", bundleID}, {"name", id.toUpper()}, {"icon", icon}, {"page", page},
            {"tagline", tagline}};
}

struct MoreAppsRig {
    TempFolder folder;
    ManualClock clock{now};
    QNetworkAccessManager network;
    LoopbackServer server;
    QByteArray catalog;
    int catalogStatus = 200;
    QList<QUrl> opened;
    QStringList launched;
    std::unique_ptr<MoreApps> store;

    QHash<QString, QByteArray> icons; // more icons served, by path
    QUrl catalogAddress;              // empty: the catalogue on `server`

    MoreAppsRig()
    {
        server.handler = [this](const LoopbackServer::Request& request) {
            using R = LoopbackServer::Response;
            if (request.path == u"/apps/catalog.json")
                return std::optional<R>(R{catalogStatus, catalog});
            if (icons.contains(request.path))
                return std::optional<R>(R{200, icons.value(request.path), "image/png"});
            if (request.path == u"/icons/sketch.png")
                return std::optional<R>(R{200, png(Qt::red), "image/png"});
            if (request.path == u"/icons/broken.png")
                return std::optional<R>(R{200, "<html><body>Not here</body></html>", "text/html"});
            return std::optional<R>(R{404, {}, "text/plain"});
        };
        QDir().mkpath(folder.file(QStringLiteral("applications")));
        make();
    }

    QString cache() const { return folder.file(QStringLiteral("cache/MoreApps")); }
    QString base() const { return server.url(QString()).toString(); }

    void make(const QString& language = QStringLiteral("en"))
    {
        store = std::make_unique<MoreApps>(
            network, clock,
            MoreApps::Environment{.directory = cache(),
                                  .catalog = catalogAddress.isEmpty() ? server.url(QStringLiteral("/apps/catalog.json"))
                                                                      : catalogAddress,
                                  .language = language,
                                  .applicationFolders = {folder.file(QStringLiteral("applications"))},
                                  .openUrl = [this](const QUrl& url) { opened << url; },
                                  .launch = [this](const QString& file) {
                                      launched << file;
                                      return true;
                                  }});
    }

    // A cached catalogue written `age` seconds before now.
    void cacheCatalog(const QByteArray& bytes, qint64 age)
    {
        const QString path = cache() + QStringLiteral("/catalog.json");
        writeTestFile(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }

    // refresh(), then waits for the fetch it started (if any); the catalogue requests made so far.
    int refreshAndSettle()
    {
        QSignalSpy fetched(store.get(), &MoreApps::fetched);
        store->refresh();
        if (store->isLoading())
            fetched.wait(60000);
        return server.count(QStringLiteral("/apps/catalog.json"));
    }

    // A catalogue of one app, "sketch", whose icon is at `icon`.
    static QByteArray oneApp(const QString& icon)
    {
        return QJsonDocument(QJsonObject{{"apps", QJsonArray{entry("sketch", "org.example.Sketch", icon,
                                                                     "https://example.org/sketch")}}})
            .toJson();
    }

    QByteArray goodCatalog() const
    {
        const QJsonArray apps{
            entry("sketch", "org.example.Sketch", base() + "/icons/sketch.png", "https://example.org/sketch",
                  {{"en", "Draw anything"}, {"de", "Zeichne alles"}}),
            entry("tarvel", "com.mivato.tarvel", base() + "/icons/tarvel.png", "https://example.org/tarvel"),
            entry("notes", "org.example.Notes", base() + "/icons/broken.png", "https://example.org/notes",
                  QJsonObject{}),
        };
        return QJsonDocument(QJsonObject{{"apps", apps}}).toJson();
    }

    QStringList ids() const
    {
        QStringList ids;
        for (const MoreAppsEntry& e : store->entries())
            ids << e.id;
        return ids;
    }
};

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

TEST(MoreApps, StalenessComesFromTheCataloguesFileTime)
{
    struct Case {
        const char* name;
        std::optional<qint64> age; // none: no cached catalogue
        bool fetches;
    };
    const Case cases[] = {
        {"no cache", std::nullopt, true},
        {"one second short of a day", 86399, false},
        {"exactly a day", 86400, true},
        {"written in the future", -3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoreAppsRig rig;
        rig.catalog = rig.goodCatalog();
        if (c.age)
            rig.cacheCatalog(rig.goodCatalog(), *c.age);
        EXPECT_EQ(rig.refreshAndSettle(), c.fetches ? 1 : 0);
        // Right after a successful fetch the cache is fresh: a second showing starts nothing.
        EXPECT_EQ(rig.refreshAndSettle(), c.fetches ? 1 : 0);
    }
}

TEST(MoreApps, AFetchCachesTheCatalogueAndItsIcons)
{
    MoreAppsRig rig;
    rig.catalog = rig.goodCatalog();
    ASSERT_EQ(rig.refreshAndSettle(), 1);
    // Our own entry is never listed, nor is its icon fetched.
    EXPECT_EQ(rig.ids(), (QStringList{"sketch", "notes"}));
    EXPECT_EQ(rig.server.count(QStringLiteral("/icons/tarvel.png")), 0);
    // The icons were fetched one by one; the HTML page wrote nothing.
    EXPECT_EQ(filesUnder(rig.cache()), (QStringList{"catalog.json", "sketch.png"}));
    EXPECT_EQ(rig.store->icons().keys(), QStringList{"sketch"});
    QFile cached(rig.cache() + QStringLiteral("/catalog.json"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), rig.catalog) << "kept byte for byte";

    // The tagline in the app's language, else English, else nothing.
    EXPECT_EQ(rig.store->entries()[0].localizedTagline, QStringLiteral("Draw anything"));
    EXPECT_EQ(rig.store->entries()[1].localizedTagline, QString());
    rig.make(QStringLiteral("de"));
    EXPECT_EQ(rig.store->entries()[0].localizedTagline, QStringLiteral("Zeichne alles"));
    rig.make(QStringLiteral("ja"));
    EXPECT_EQ(rig.store->entries()[0].localizedTagline, QStringLiteral("Draw anything"));
    EXPECT_EQ(rig.store->icons().keys(), QStringList{"sketch"}) << "a new store shows the cache before any fetch";
}

TEST(MoreApps, FailedFetchesChangeNothing)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"not found", 404, {}},
        {"server error", 500, {}},
        {"not a catalogue", 200, R"({"apps": [{"id": "x"}]})"},
        {"a page that is no URL", 200,
         R"({"apps": [{"id": "x", "bundleID": "b", "name": "X", "icon": "https://e.org/i.png", "page": "not a url",
             "tagline": {}}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoreAppsRig rig;
        rig.cacheCatalog(rig.goodCatalog(), 2 * 86400);
        rig.make();
        const QStringList before = rig.ids();
        ASSERT_EQ(before, (QStringList{"sketch", "notes"}));
        rig.catalogStatus = c.status;
        rig.catalog = c.body;
        EXPECT_EQ(rig.refreshAndSettle(), 1);
        EXPECT_EQ(rig.ids(), before);
        EXPECT_EQ(filesUnder(rig.cache()), QStringList{"catalog.json"});
        EXPECT_EQ(QFileInfo(rig.cache() + QStringLiteral("/catalog.json")).lastModified(), now.addSecs(-2 * 86400))
            << "still stale, so the next showing tries again";
        EXPECT_EQ(rig.refreshAndSettle(), 2);
    }
}

TEST(MoreApps, NetworkTextNeverChoosesAPathOrAScheme)
{
    MoreAppsRig rig;
    const QString base = rig.base();
    const QJsonArray apps{
        entry("../../.config/autostart/x", "org.example.Evil", base + "/icons/sketch.png", "https://example.org/e"),
        entry("..", "org.example.Dots", base + "/icons/sketch.png", "https://example.org/e"),
        entry("a/b", "org.example.Slash", base + "/icons/sketch.png", "https://example.org/e"),
        entry("local", "org.example.Local", "file:///etc/hostname", "file:///usr/bin/xterm"),
        entry("data", "org.example.Data", "data:image/png;base64,AAAA", "javascript:alert(1)"),
        entry("sketch", "../../../usr/share/applications/evil", base + "/icons/sketch.png", "https://example.org/s"),
    };
    rig.catalog = QJsonDocument(QJsonObject{{"apps", apps}}).toJson();
    ASSERT_EQ(rig.refreshAndSettle(), 1);

    EXPECT_EQ(rig.ids(), (QStringList{"local", "data", "sketch"})) << "unsafe ids are skipped";
    EXPECT_EQ(rig.server.count(QStringLiteral("/icons/sketch.png")), 1) << "only the safe entry's icon";
    EXPECT_EQ(filesUnder(rig.folder.path()), (QStringList{"cache/MoreApps/catalog.json", "cache/MoreApps/sketch.png"}));

    // A page that is not http(s) is never opened; a bundle id that is a path finds no program.
    for (const QString& id : {QStringLiteral("local"), QStringLiteral("data"), QStringLiteral("sketch")})
        rig.store->activate(id);
    EXPECT_EQ(rig.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/s"))});
    EXPECT_TRUE(rig.launched.isEmpty());
}

// A download past its limit is aborted as soon as the announced length or the bytes received pass
// it, and changes nothing: an icon is not kept, a catalogue is not taken. A picture just within the
// limit is kept, one just past it is not.
TEST(MoreApps, DownloadsPastTheirLimitAreAbortedAndChangeNothing)
{
    const QByteArray within = noisePng(540);  // about 1.02 MB (3.5 bytes a pixel)
    const QByteArray beyond = noisePng(560);  // about 1.10 MB
    ASSERT_LE(within.size(), MoreApps::iconBytesLimit);
    ASSERT_GT(beyond.size(), MoreApps::iconBytesLimit);
    ASSERT_LT(beyond.size(), MoreApps::iconBytesLimit + 200'000);

    enum class Where { icon, catalog };
    struct Case {
        const char* name;
        Where where;
        std::optional<HostileServer::Mode> hostile; // none: the picture below from the rig's server
        QByteArray picture;
        bool kept;
    };
    const Case cases[] = {
        {"an icon announcing a terabyte", Where::icon, HostileServer::Mode::announced, {}, false},
        {"an icon that never ends, no length announced", Where::icon, HostileServer::Mode::endless, {}, false},
        {"an icon just past the limit", Where::icon, std::nullopt, beyond, false},
        {"an icon just within the limit", Where::icon, std::nullopt, within, true},
        {"a catalogue announcing a terabyte", Where::catalog, HostileServer::Mode::announced, {}, false},
        {"a catalogue that never ends", Where::catalog, HostileServer::Mode::endless, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoreAppsRig rig;
        std::unique_ptr<HostileServer> hostile;
        QUrl icon = rig.server.url(QStringLiteral("/icons/served.png"));
        if (c.hostile) {
            hostile = std::make_unique<HostileServer>(*c.hostile);
            (c.where == Where::icon ? icon : rig.catalogAddress) = hostile->url(QStringLiteral("/x"));
        }
        rig.icons.insert(QStringLiteral("/icons/served.png"), c.picture);
        rig.catalog = MoreAppsRig::oneApp(icon.toString());
        rig.make();
        QSignalSpy fetched(rig.store.get(), &MoreApps::fetched);
        rig.store->refresh();
        ASSERT_TRUE(rig.store->isLoading());
        ASSERT_TRUE(fetched.wait(60000)) << "the fetch never ended";
        if (hostile) {
            // What the server managed to write before the abort: the limit, the network layer's
            // read-ahead and the sockets' buffers, never the body it offered.
            EXPECT_LT(hostile->bytesSent(), 32 * 1024 * 1024) << hostile->bytesSent() << " bytes sent";
            EXPECT_EQ(hostile->requests().size(), 1);
        }
        const QStringList files = filesUnder(rig.cache());
        if (c.where == Where::catalog) {
            EXPECT_TRUE(files.isEmpty()) << files.join(u' ').toStdString();
            EXPECT_TRUE(rig.ids().isEmpty());
        } else {
            EXPECT_EQ(files.contains(QStringLiteral("sketch.png")), c.kept) << files.join(u' ').toStdString();
            EXPECT_EQ(rig.store->icons().contains(QStringLiteral("sketch")), c.kept);
            EXPECT_EQ(rig.ids(), QStringList{"sketch"}) << "the catalogue itself was taken";
        }
    }
}

// Downloaded icons are checked by the picture decoder from a worker: an icon that keeps the decoder
// busy (40 MB of GIF blocks fit in no download, so a walk of a megabyte, and a 12,000 × 10,000 PNG
// of some kB, 480 MB decoded whole) leaves the main loop turning, and nothing is decoded on the main thread. The
// cached icons are listed by their first bytes alone: a cached HEIF is not measured by a decoder
// there either.
TEST(MoreApps, IconsAreCheckedOffTheMainThread)
{
    MoreAppsRig rig;
    rig.icons.insert(QStringLiteral("/icons/walk.gif"), HostilePictures::subBlockGif({640, 480}, 1'000'000));
    rig.icons.insert(QStringLiteral("/icons/zeros.png"), HugePicture::png({12000, 10000}, QRect(0, 0, 12000, 10000)));
    rig.icons.insert(QStringLiteral("/icons/plain.png"), png(Qt::blue));
    for (const auto& [path, bytes] : rig.icons.asKeyValueRange())
        ASSERT_LE(bytes.size(), MoreApps::iconBytesLimit) << path.toStdString();
    const QJsonArray apps{
        entry("walk", "org.example.Walk", rig.base() + "/icons/walk.gif", "https://example.org/w"),
        entry("zeros", "org.example.Zeros", rig.base() + "/icons/zeros.png", "https://example.org/z"),
        entry("plain", "org.example.Plain", rig.base() + "/icons/plain.png", "https://example.org/p"),
    };
    rig.catalog = QJsonDocument(QJsonObject{{"apps", apps}}).toJson();
    rig.make();

    const qint64 decodedHere = Raster::mainThreadDecodes();
    LoopWatch watch;
    ASSERT_EQ(rig.refreshAndSettle(), 1);
    watch.note();
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    EXPECT_LT(watch.longestGap, longestUnanswered) << "the loop went " << watch.longestGap << " ms without a turn";
    EXPECT_TRUE(rig.store->icons().contains(QStringLiteral("plain")));

    // A cached icon whose bytes open a HEIF container: listed without asking a decoder, which
    // reads it later, off the main thread, when it is drawn.
    QByteArray heif(4, '\0');
    qToBigEndian<quint32>(24, heif.data());
    heif += QByteArray("ftypheic\0\0\0\0mif1heic", 20);
    heif += QByteArray(64, 'x');
    rig.folder.write(QStringLiteral("cache/MoreApps/walk.png"), heif);
    rig.make();
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
}

// An icon is read off the main thread: the placeholder shows until it arrives. One that cannot be
// read is remembered, so a row made again asks no decoder, until a new download replaces it.
TEST(MoreAppsIcon, ReadOnAWorkerAndFailuresRemembered)
{
    TempFolder folder;
    const QString good = folder.write(QStringLiteral("good.png"), png(Qt::red));
    const QString bad = folder.write(QStringLiteral("bad.png"), "<html>not a picture</html>");
    const qint64 decodedHere = Raster::mainThreadDecodes();
    const auto settle = [](MoreAppsIcon& icon) {
        return QTest::qWaitFor([&] { return !icon.pictureArriving(); }, 60000);
    };

    MoreAppsIcon shown;
    shown.setPath(good);
    EXPECT_TRUE(shown.pictureArriving()) << "read on a worker, not here";
    EXPECT_FALSE(shown.loaded());
    ASSERT_TRUE(settle(shown));
    EXPECT_TRUE(shown.loaded());

    MoreAppsIcon broken;
    broken.setPath(bad);
    ASSERT_TRUE(settle(broken));
    EXPECT_FALSE(broken.loaded());
    // A row made again: the failure is remembered, nothing is read.
    MoreAppsIcon again;
    again.setPath(bad);
    EXPECT_FALSE(again.pictureArriving());
    EXPECT_FALSE(again.loaded());

    // A new download under the same name is read afresh.
    writeTestFile(bad, png(Qt::green));
    MoreAppsIcon renewed;
    renewed.setPath(bad);
    EXPECT_TRUE(renewed.pictureArriving());
    ASSERT_TRUE(settle(renewed));
    EXPECT_TRUE(renewed.loaded());

    // A path changed while the first is read: only the latest picture is taken.
    MoreAppsIcon switched;
    switched.setPath(good);
    switched.setPath(QString());
    EXPECT_FALSE(switched.pictureArriving());
    switched.setPath(bad);
    ASSERT_TRUE(settle(switched));
    EXPECT_TRUE(switched.loaded());
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
}

// Hostile icons in the cache: the row shows the placeholder while the decoder works on them, the
// loop keeps turning, and the row ends with a picture or the placeholder.
TEST(MoreAppsIcon, AHostileIconLeavesTheLoopTurning)
{
    TempFolder folder;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"12,000 x 10,000, 480 MB decoded whole", HugePicture::png({12000, 10000}, QRect(0, 0, 12000, 10000))},
        {"40 MB of one-byte GIF sub-blocks", HostilePictures::subBlockGif({640, 480}, 40'000'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(QLatin1String(c.name), c.bytes);
        const qint64 decodedHere = Raster::mainThreadDecodes();
        LoopWatch watch;
        MoreAppsIcon icon;
        icon.setPath(path);
        watch.note();
        EXPECT_TRUE(icon.pictureArriving());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !icon.pictureArriving(); }, 60000));
        watch.note();
        EXPECT_LT(watch.longestGap, longestUnanswered) << "the loop went " << watch.longestGap << " ms without a turn";
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    }
}

// The catalogue's texts are folded as they are read: a name and a tagline stand on one clean line,
// within their limits, whatever the site sent.
TEST(MoreApps, TheCataloguesTextsAreFoldedAsTheyAreRead)
{
    for (const qsizetype limit : {MoreApps::textLimit, MoreApps::taglineLimit}) {
        for (const HostileTexts::Case& c : HostileTexts::cases(limit)) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(limit));
            QJsonObject app = entry("sketch", "org.example.Sketch", "https://example.org/s.png", "https://example.org/s",
                                    {{"en", c.text}});
            app.insert("name", c.text);
            const auto entries = MoreApps::decode(QJsonDocument(QJsonObject{{"apps", QJsonArray{app}}}).toJson());
            ASSERT_TRUE(entries);
            ASSERT_EQ(entries->size(), 1);
            const MoreAppsEntry& read = entries->front();
            if (limit == MoreApps::textLimit)
                EXPECT_EQ(read.name, c.label);
            else
                EXPECT_EQ(read.tagline.value("en"), c.label);
        }
    }
}

TEST(MoreApps, OpenWhenADesktopFileIsInstalledElseGet)
{
    MoreAppsRig rig;
    rig.catalog = rig.goodCatalog();
    ASSERT_EQ(rig.refreshAndSettle(), 1);
    EXPECT_FALSE(rig.store->isInstalled(QStringLiteral("org.example.Sketch")));
    rig.store->activate(QStringLiteral("sketch"));
    EXPECT_EQ(rig.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/sketch"))});

    // Installed while the page is open: the next row built says Open, and Open launches it.
    const QString desktop = rig.folder.write(QStringLiteral("applications/org.example.Sketch.desktop"),
                                             "[Desktop Entry]\nType=Application\nName=Sketch\nExec=sketch\n");
    EXPECT_TRUE(rig.store->isInstalled(QStringLiteral("org.example.Sketch")));
    rig.store->activate(QStringLiteral("sketch"));
    EXPECT_EQ(rig.launched, QStringList{desktop});
    EXPECT_EQ(rig.opened.size(), 1);
}

// The section and the update dialog as drawn.
namespace {

struct Appearance {
    explicit Appearance(bool dark) { DS::shared().setDark(dark); }
    ~Appearance() { DS::shared().setDark(false); }
};

QString shot(const QString& name)
{
    return UiProbes::shotPath(QStringLiteral("shell-shots"), name);
}

} // namespace

TEST(MoreAppsSection, HiddenWhenEmptyShownAndToggledWhenListed)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance appearance(dark);
        MoreAppsRig rig;
        rig.folder.write(QStringLiteral("applications/org.example.Notes.desktop"), "[Desktop Entry]\n");
        rig.catalog = rig.goodCatalog();
        QmlHarness harness;
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testStore"), rig.store.get());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 480; height: 220
                color: DS.color.background
                MoreAppsSection { id: section; objectName: "section"; x: 24; y: 24; width: 432; store: testStore }
            }
        )")) << harness.errors().toStdString();
        QQuickItem* section = harness.item(QStringLiteral("section"));
        ASSERT_TRUE(section);
        EXPECT_FALSE(section->isVisible()) << "nothing listed: no section at all";

        ASSERT_EQ(rig.refreshAndSettle(), 1);
        EXPECT_TRUE(section->isVisible());
        QQuickItem* content = harness.window()->contentItem();
        QQuickItem* row0 = UiProbes::findItem(content, QStringLiteral("moreAppsRow0"));
        ASSERT_TRUE(row0);
        EXPECT_FALSE(row0->isVisible()) << "closed at first";
        QQuickItem* toggle = UiProbes::findItem(content, QStringLiteral("moreAppsToggle"));
        EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Show"));
        harness.grab(shot(dark ? "more-apps-closed-dark" : "more-apps-closed-light"));

        ASSERT_TRUE(harness.click(QStringLiteral("moreAppsToggle")));
        EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Hide"));
        // The rows opened all the way, their icons loaded.
        QQuickItem* rows = UiProbes::findItem(content, QStringLiteral("moreAppsRows"));
        ASSERT_TRUE(rows);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return rows->height() > 0 && rows->height() == rows->implicitHeight()
                && UiProbes::imagesLoaded(harness.window());
        }, 60000)) << "the rows stopped at a height of " << rows->height();
        QQuickItem* row1 = UiProbes::findItem(content, QStringLiteral("moreAppsRow1"));
        ASSERT_TRUE(row1);
        EXPECT_TRUE(row0->isVisible());
        // Sketch is not installed, Notes is.
        EXPECT_EQ(UiProbes::findItem(row0, QStringLiteral("moreAppsAction"))->property("text").toString(),
                  QStringLiteral("Get"));
        EXPECT_EQ(UiProbes::findItem(row1, QStringLiteral("moreAppsAction"))->property("text").toString(),
                  QStringLiteral("Open"));
        EXPECT_EQ(UiProbes::findItem(row0, QStringLiteral("moreAppsName"))->property("text").toString(),
                  QStringLiteral("SKETCH"));

        const QImage image = harness.grab(shot(dark ? "more-apps-open-dark" : "more-apps-open-light"));
        // Sketch's cached icon (red) in the middle of its frame; Notes has none: the placeholder,
        // DS.color.pressed over the background.
        const auto centre = [&](QQuickItem* row) {
            QQuickItem* icon = UiProbes::findItem(row, QStringLiteral("moreAppsIcon"));
            return icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2)).toPoint();
        };
        EXPECT_TRUE(UiProbes::near(image.pixelColor(centre(row0)), QColor(Qt::red)));
        const QColor background = UiProbes::token(ds::ColorToken::background, dark);
        EXPECT_TRUE(UiProbes::near(image.pixelColor(centre(row1)),
                                   UiProbes::over(UiProbes::token(ds::ColorToken::pressed, dark), background)));
        // The corner of the icon frame is cut round: the page shows through.
        QQuickItem* icon = UiProbes::findItem(row0, QStringLiteral("moreAppsIcon"));
        const QPoint corner = icon->mapToScene(QPointF(0.5, 0.5)).toPoint();
        EXPECT_TRUE(UiProbes::near(image.pixelColor(corner), background, 12));

        QQuickItem* get = UiProbes::findItem(row0, QStringLiteral("moreAppsAction"));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                          get->mapToScene(QPointF(get->width() / 2, get->height() / 2)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.opened.isEmpty(); }, 60000)) << "nothing was opened";
        EXPECT_EQ(rig.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/sketch"))});
    }
}

namespace {
// A page with the update dialog over it, fed by the test's updater.
QByteArray updatePage()
{
    return R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 640; height: 420
            color: DS.color.background
            UpdateDialog { updater: testUpdater }
        }
    )";
}
} // namespace

// The answer to "Check for Updates…" is the app's one dialog over the window, up from the moment
// the check starts: what the check found, Later and Download… for an update, one OK otherwise.
TEST(UpdateDialog, SaysWhatTheCheckFound)
{
    struct Case {
        const char* name;
        QByteArray feed;
        int status;
        const char* title;
        const char* action;
        bool later;
    };
    const Case cases[] = {
        {"available", R"({"version": "0.9.0", "page": "https://example.org/get"})", 200,
         "A new version of TarvelPet is available", "Download…", true},
        {"up-to-date", R"({"version": "0.4.2", "page": "https://example.org/get"})", 200, "You're up to date", "OK", false},
        {"failed", "", 503, "Checking for updates failed", "OK", false},
    };
    for (const bool dark : {false, true}) {
        Appearance appearance(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            TempFolder folder;
            Settings settings(folder.file(QStringLiteral("settings.conf")));
            QNetworkAccessManager network;
            LoopbackServer server;
            server.handler = [&](const LoopbackServer::Request&) {
                return std::optional<LoopbackServer::Response>(LoopbackServer::Response{c.status, c.feed});
            };
            Updater updater(settings, network, server.url(QStringLiteral("/feed.json")), QStringLiteral("0.4.2"));
            QList<QUrl> opened;
            updater.openUrl = [&](const QUrl& url) { opened << url; };

            QmlHarness harness;
            registerIconProvider(harness.engine());
            harness.engine().rootContext()->setContextProperty(QStringLiteral("testUpdater"), &updater);
            ASSERT_TRUE(harness.loadText(updatePage())) << harness.errors().toStdString();
            QSignalSpy finished(&updater, &Updater::checkFinished);
            updater.checkForUpdates();
            EXPECT_TRUE(updater.presenting());
            ASSERT_TRUE(finished.wait(60000));
            QObject* dialog = harness.find(QStringLiteral("updateDialog"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
            EXPECT_EQ(harness.find(QStringLiteral("updateTitle"))->property("text").toString(),
                      QString::fromUtf8(c.title));
            QQuickItem* action = harness.item(QStringLiteral("updateAction"));
            ASSERT_TRUE(action);
            EXPECT_EQ(action->property("text").toString(), QString::fromUtf8(c.action));
            EXPECT_EQ(harness.item(QStringLiteral("updateLater"))->isVisible(), c.later);
            // The app dialog's panel (its own objectName) on the scrim, not a window of its own.
            EXPECT_TRUE(harness.item(QStringLiteral("dialogPanel")));
            const QImage image = harness.grab(shot(QStringLiteral("update-%1-%2").arg(c.name, dark ? "dark" : "light")));
            const QColor dimmed = ds::toColor(ds::over(ds::resolve(ds::ColorToken::scrim, dark),
                                                       ds::resolve(ds::ColorToken::background, dark)));
            EXPECT_TRUE(UiProbes::near(image.pixelColor(4, 4), dimmed));
            if (c.later) {
                ASSERT_TRUE(harness.click(QStringLiteral("updateAction")));
                EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/get"))});
                EXPECT_FALSE(updater.presenting()) << "the dialog closed and said so";
            }
        }
    }
}

// Esc closes the dialog; Return and Enter press the focused button, else the default one
// (Download… when there is an update, else OK).
TEST(UpdateDialog, EscapeClosesAndReturnPressesTheFocusedOrDefaultButton)
{
    struct Case {
        const char* name;
        bool newer;          // the feed offers a newer version
        const char* focused; // the button given keyboard focus first, if any
        Qt::Key key;
        bool downloads;      // the download page was asked for
    };
    const Case cases[] = {
        {"Return on an update", true, nullptr, Qt::Key_Return, true},
        {"keypad Enter on an update", true, nullptr, Qt::Key_Enter, true},
        {"Return with Later focused", true, "updateLater", Qt::Key_Return, false},
        {"Escape on an update", true, nullptr, Qt::Key_Escape, false},
        {"Return when up to date", false, nullptr, Qt::Key_Return, false},
        {"Escape when up to date", false, nullptr, Qt::Key_Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Settings settings(folder.file(QStringLiteral("settings.conf")));
        QNetworkAccessManager network;
        LoopbackServer server;
        const QByteArray feed = c.newer ? R"({"version": "0.9.0", "page": "https://example.org/get"})"
                                        : R"({"version": "0.4.2", "page": "https://example.org/get"})";
        server.handler = [&](const LoopbackServer::Request&) {
            return std::optional<LoopbackServer::Response>(LoopbackServer::Response{200, feed});
        };
        Updater updater(settings, network, server.url(QStringLiteral("/feed.json")), QStringLiteral("0.4.2"));
        QList<QUrl> opened;
        updater.openUrl = [&](const QUrl& url) { opened << url; };

        QmlHarness harness;
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testUpdater"), &updater);
        ASSERT_TRUE(harness.loadText(updatePage())) << harness.errors().toStdString();
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(60000));
        QQuickWindow* window = harness.window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QObject* dialog = harness.find(QStringLiteral("updateDialog"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
        if (c.focused) {
            QQuickItem* button = harness.item(QString::fromLatin1(c.focused));
            ASSERT_TRUE(button && button->isVisible());
            button->forceActiveFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(window, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
        EXPECT_FALSE(updater.presenting());
        EXPECT_EQ(opened.size(), c.downloads ? 1 : 0);
    }
}
