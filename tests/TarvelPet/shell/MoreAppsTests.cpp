// The More Apps store against a catalogue server on 127.0.0.1 (a fixed clock, file times set on
// the cache), what it refuses from the network, Open and Get, and the section and the update
// dialog as drawn in light and dark (PNGs under shell-shots/ in the build folder).
#include "HostileTexts.h"
#include "LoopbackServer.h"
#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "services/MoreApps.h"
#include "services/Updater.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTimeZone>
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

    MoreAppsRig()
    {
        server.handler = [this](const LoopbackServer::Request& request) {
            using R = LoopbackServer::Response;
            if (request.path == u"/apps/catalog.json")
                return std::optional<R>(R{catalogStatus, catalog});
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
                                  .catalog = server.url(QStringLiteral("/apps/catalog.json")),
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
