/*
 * Tests the online catalogue of materials from two services, ambientCG and Poly Haven, without the
 * real network. The first layer feeds JSON to the static readers and compares the entries they
 * choose. The second runs a store against small servers on the local machine: it loads the
 * listings, merges and caches them, and installs photos or zips into a library in a temporary
 * folder. The work is asynchronous, so these tests run the event loop until a state or a callback
 * arrives. The install helper also checks, after success and failure alike, that no temporary
 * files are left.
 */
#include "Files.h"
#include "HostileServer.h"
#include "HostileTexts.h"
#include "ObjectPackage.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "ZipWriter.h"
#include "pictures/Raster.h"
#include "platform/Settings.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"

#include <QBuffer>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Wraps an array or an object as a document; a value of another kind would come out as an empty
// object.
QByteArray json(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// Full quality keeps the colour close to the one asked for. Tests also compare an installed file
// with a second call for the same colour, so equal colours must give equal bytes.
QByteArray jpeg(QColor colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return bytes;
}

// An asset as ambientCG lists it. Without a preview or a zip it counts as incomplete and is to be
// left out.
QJsonObject ambientAsset(const QString& id, const QString& base, bool preview = true, bool zip = true)
{
    QJsonObject asset{{"assetId", id}, {"displayName", id + " name"}};
    if (preview)
        asset["previewImage"] = QJsonObject{{"256-PNG", base + "/thumb/" + id + ".png"}};
    if (zip) {
        // The 2K file comes first on purpose, so a reader that took the first download instead of
        // looking for 1K-JPG would get the wrong link.
        const QJsonArray downloads{QJsonObject{{"attribute", "2K-JPG"}, {"downloadLink", base + "/2k.zip"}},
                                   QJsonObject{{"attribute", "1K-JPG"}, {"downloadLink", base + "/zip/" + id}}};
        const QJsonObject kinds{{"zip", QJsonObject{{"downloads", downloads}}}};
        asset["downloadFolders"] = QJsonObject{{"default", QJsonObject{{"downloadFiletypeCategories", kinds}}}};
    }
    return asset;
}

// One map in the nesting of Poly Haven's file list: map, resolution, file type, then the address.
QJsonObject colourFiles(const QString& map, const QString& resolution, const QString& url)
{
    return QJsonObject{{map, QJsonObject{{resolution, QJsonObject{{"jpg", QJsonObject{{"url", url}}}}}}}};
}

// The two services on 127.0.0.1, serving small fixtures, counting requests by path.
struct Services {
    QHttpServer server;
    quint16 port = 0;
    std::map<QString, int> requests;
    QString base;
    // What the /zip/ route sends, whatever name is asked for. It is read at each request, so a
    // test can change it between two installs.
    QByteArray zip;

    Services()
    {
        // Port 0 lets the system pick a free port, which keeps tests that run side by side apart.
        port = server.listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        server.route("/api/v2/full_json", [this](const QHttpServerRequest& request) {
            const QString query = QUrlQuery(request.url()).queryItemValue("q");
            ++requests["/api/v2/full_json"];
            QJsonArray assets;
            if (query == u"Wood" || query == u"Metal")  // one asset found by two words
                assets.append(ambientAsset("Wood051", base));
            if (query == u"Wood")
                assets.append(ambientAsset("Wood049", base, true, true));
            if (query == u"Marble")
                assets.append(ambientAsset("Marble012", base, false, true));  // no preview: left out
            return QHttpServerResponse("application/json", json(QJsonObject{{"foundAssets", assets}}));
        });
        server.route("/assets", [this] {
            ++requests["/assets"];
            // Both textures are in the wood category, but the file list of no_map below is empty.
            // It has no colour photo to download and must not appear among the items.
            return QHttpServerResponse(
                "application/json",
                json(QJsonObject{{"rough_oak", QJsonObject{{"name", "Rough Oak"},
                                                           {"categories", QJsonArray{"wood", "bark"}},
                                                           {"download_count", 50}}},
                                 {"no_map", QJsonObject{{"name", "No Map"}, {"categories", QJsonArray{"wood"}}}}}));
        });
        server.route("/files/rough_oak", [this] {
            ++requests["/files/rough_oak"];
            return QHttpServerResponse("application/json",
                                       json(colourFiles("Diffuse", "1k", base + "/photo/rough_oak.jpg")));
        });
        server.route("/files/no_map", [] { return QHttpServerResponse("application/json", "{}"); });
        server.route("/photo/rough_oak.jpg", [] { return QHttpServerResponse("image/jpeg", jpeg(Qt::red)); });
        server.route("/zip/<arg>", [this](const QString&) { return QHttpServerResponse("application/zip", zip); });
    }

    // One server plays all the hosts; the paths do not overlap.
    OnlineMaterials::Hosts hosts() const { return {QUrl(base), QUrl(base), QUrl(base), QUrl(base)}; }
};

// A server that answers every request with one fixed reply, sent as is: for a body with no
// Content-Length, which only the end of the connection ends.
struct RawServer {
    QTcpServer server;
    QByteArray reply;
    QString base;

    explicit RawServer(QByteArray whole) : reply(std::move(whole))
    {
        server.listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The reply goes out once the blank line that ends the request's header has
                    // come, and the property keeps later data on the same connection from being
                    // answered a second time.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(reply);
                    // Qt sends what is still waiting to be written before it closes the
                    // connection, so the reply is not cut short, and the close marks the end of
                    // the body.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// True only for a package error of the kind tooLarge. No error at all gives false, like any other
// error.
bool isTooLarge(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TarvelKit::PackageError& e) {
        return e.kind() == TarvelKit::PackageError::Kind::tooLarge;
    } catch (...) {
    }
    return false;
}

QByteArray makeZip(const TempFolder& folder, const std::vector<std::pair<QString, QByteArray>>& entries)
{
    const QString path = folder.file("fixture-" + QString::number(entries.size()) + ".zip");
    // The name depends only on the number of entries, so a second zip with as many entries would
    // meet the first one's file.
    QFile::remove(path);
    {
        // The writer lives in its own scope so that it is finished and gone before the file is
        // read back.
        TarvelKit::ZipWriter writer(path);
        for (const auto& [name, bytes] : entries)
            writer.addData(name, bytes);
        writer.finish();
    }
    return TarvelKit::readFile(path);
}

// The order of the members matters: the settings, the library and the temporary path are all built
// from the folder, and the library from the settings as well.
struct OnlineMaterialsTest : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file("settings.conf")};
    // No resource folder is given, so nothing is seeded and the library starts with glass alone.
    MaterialLibrary library{folder.file("Materials"), {}, settings};
    QNetworkAccessManager network;
    // Sends temporary files to a folder of the test's own, where anything left over can be seen.
    ScopedEnv temporaryFolder{"TMPDIR", folder.file("tmp").toUtf8()};

    // Setting the variable does not create the folder, and temporary files need it to exist.
    OnlineMaterialsTest() { QDir().mkpath(folder.file("tmp")); }

    // Stores made in one test share the cache file, so a second store starts with what the first
    // one saved.
    std::unique_ptr<OnlineMaterials> store(const OnlineMaterials::Hosts& hosts)
    {
        return std::make_unique<OnlineMaterials>(network, hosts, folder.file("cache/ambientcg.json"), library);
    }

    // Runs an install to its end.
    std::pair<std::optional<LedgeMaterial>, std::exception_ptr> install(OnlineMaterials& online,
                                                                         const OnlineMaterial& item)
    {
        bool finished = false;
        std::pair<std::optional<LedgeMaterial>, std::exception_ptr> outcome;
        // The callback runs from the event loop that qWaitFor keeps going, and stores its result
        // before it sets the flag.
        online.install(item, [&](std::optional<LedgeMaterial> material, std::exception_ptr error) {
            outcome = {std::move(material), error};
            finished = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
        EXPECT_TRUE(online.installing().isEmpty());
        // Holds for each way an install can end: by now the download and anything unpacked from it
        // must be gone.
        EXPECT_TRUE(QDir(folder.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        return outcome;
    }
};

// The counterpart of isTooLarge for the store's own error. It tells "there is no usable photo"
// from errors that come from the archive or the limit.
bool isNoPhoto(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const OnlineMaterialError&) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST(OnlineMaterial, IdsOfBothServices)
{
    // The prefix ph_ marks a Poly Haven asset and is replaced by that service's name. An id
    // without it belongs to ambientCG and is put in lower case.
    EXPECT_EQ((OnlineMaterial{"ph_rough_wood", {}, {}, {}, {}, {}}.id()), "polyhaven.rough_wood");
    EXPECT_EQ((OnlineMaterial{"Wood051", {}, {}, {}, {}, {}}.id()), "ambientcg.wood051");
}

TEST(OnlineMaterial, AmbientRepliesMapAndDropIncompleteAssets)
{
    const OnlineMaterials::Hosts hosts{QUrl("https://a.test"), QUrl("https://site.test"), {}, {}};
    QJsonObject linked = ambientAsset("Linked", "https://a.test");
    // A short link from the service wins over the page address built from the site and the asset's
    // id.
    linked["shortLink"] = "https://short.test/x";
    // An empty category is still a category: the query word steps in only when the key is absent.
    linked["displayCategory"] = "";
    const QJsonArray assets{ambientAsset("Plain", "https://a.test"), linked,
                            ambientAsset("NoPreview", "https://a.test", false, true),
                            ambientAsset("NoZip", "https://a.test", true, false)};
    const auto entries =
        OnlineMaterials::ambientEntries(json(QJsonObject{{"foundAssets", assets}}), "Wood", hosts);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "Wood");  // no display category: the query word
    EXPECT_EQ(entries[0].page, QUrl("https://site.test/a/Plain"));
    EXPECT_EQ(entries[0].download, QUrl("https://a.test/zip/Plain"));
    EXPECT_EQ(entries[1].category, "");
    EXPECT_EQ(entries[1].page, QUrl("https://short.test/x"));

    QJsonArray broken = assets;
    // Compare the assets without preview or zip above, which are dropped one by one: those parts
    // may be absent, while a missing displayName makes the whole reply unreadable.
    broken.append(QJsonObject{{"assetId", "NoName"}});  // one asset lacking a required key spoils all
    EXPECT_TRUE(OnlineMaterials::ambientEntries(json(QJsonObject{{"foundAssets", broken}}), "Wood", hosts).empty());
}

// The catalogues' names and categories, and the cache that kept them, are folded as they are read:
// each hostile text becomes the label the table names, whichever of the four ways it came in.
TEST_F(OnlineMaterialsTest, NamesAreFoldedWhereTheyAreRead)
{
    const OnlineMaterials::Hosts hosts{QUrl("https://a.test"), QUrl("https://site.test"), {}, {}};
    for (const HostileTexts::Case& c : HostileTexts::cases(TarvelKit::ObjectManifest::maxTextLength)) {
        SCOPED_TRACE(c.name);
        QJsonObject asset = ambientAsset("Plain", "https://a.test");
        asset["displayName"] = c.text;
        asset["displayCategory"] = c.text;
        const auto ambient = OnlineMaterials::ambientEntries(json(QJsonObject{{"foundAssets", QJsonArray{asset}}}), "Wood", hosts);
        ASSERT_EQ(ambient.size(), 1u);
        EXPECT_EQ(ambient[0].name, c.label);
        EXPECT_EQ(ambient[0].category, c.label);

        const QJsonObject listing{{"oak", QJsonObject{{"name", c.text}, {"categories", QJsonArray{"wood"}}}}};
        const auto chosen = OnlineMaterials::choosePolyHaven(json(listing));
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].name, c.label);

        // A cache written before the fold, or by hand, is folded as it is read again.
        const QJsonArray cached{QJsonObject{{"assetId", "Plain"}, {"name", c.text}, {"category", c.text},
                                            {"thumbnail", "http://127.0.0.1:1/t.png"}, {"download", "http://127.0.0.1:1/d.zip"},
                                            {"page", "http://127.0.0.1:1/p"}}};
        QDir().mkpath(folder.file("cache"));
        // The cache has to be in place before load(), which reads it. Each round of the loop
        // writes it anew with the next text.
        TarvelKit::writeFileAtomically(folder.file("cache/ambientcg.json"), json(cached));
        // Nothing is expected to listen on port 1, so the refresh brings nothing and the items can
        // come only from the cache.
        auto offline = store({QUrl("http://127.0.0.1:1"), QUrl("http://127.0.0.1:1"), QUrl("http://127.0.0.1:1"),
                              QUrl("http://127.0.0.1:1")});
        offline->load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !offline->items().empty(); }, 60000));
        EXPECT_EQ(offline->items()[0].name, c.label);
        EXPECT_EQ(offline->items()[0].category, c.label);
    }
}

TEST(OnlineMaterial, PolyHavenChoiceByWordCountAndSlug)
{
    QJsonObject listing;
    // Fits two search words but is listed once, under Wood, the earlier of them. The capital
    // letter in the category does not matter.
    listing["both"] = QJsonObject{{"name", "Both"}, {"categories", QJsonArray{"Wood", "bark"}}, {"download_count", 9}};
    listing["b_tie"] = QJsonObject{{"name", "B"}, {"categories", QJsonArray{"bark"}}, {"download_count", 3}};
    listing["a_tie"] = QJsonObject{{"name", "A"}, {"categories", QJsonArray{"bark"}}, {"download_count", 3}};
    // Without a download count it sorts behind those with 3. The two entries that tie at 3 are
    // ordered by slug, a_tie before b_tie.
    listing["uncounted"] = QJsonObject{{"name", "U"}, {"categories", QJsonArray{"bark"}}};
    // A category does not have to equal the search word: "rocky" is found for Rock.
    listing["rocky"] = QJsonObject{{"name", "R"}, {"categories", QJsonArray{"rocky"}}};
    // Eight textures fit Metal, and six of them are kept, the limit for one word.
    for (int i = 0; i < 8; ++i)
        listing[QString("metal%1").arg(i)] = QJsonObject{{"name", "M"}, {"categories", QJsonArray{"metal"}}};
    const auto chosen = OnlineMaterials::choosePolyHaven(json(listing));
    QStringList order;
    for (const auto& c : chosen)
        order << c.category + ":" + c.slug;
    EXPECT_EQ(order.mid(0, 4), QStringList({"Wood:both", "Bark:a_tie", "Bark:b_tie", "Bark:uncounted"}));
    EXPECT_EQ(order.filter("Metal:").size(), 6);
    EXPECT_TRUE(order.contains("Rock:rocky"));
}

TEST(OnlineMaterial, ColourMapChoice)
{
    using O = OnlineMaterials;
    // Two maps could be the colour; the one named Color is preferred to col_2.
    QJsonObject twoColours = colourFiles("col_2", "1k", "https://x.test/col2.jpg");
    twoColours["Color"] = colourFiles("Color", "1k", "https://x.test/Color.jpg").value("Color");
    EXPECT_EQ(O::colorMapURL(json(twoColours)), QUrl("https://x.test/Color.jpg"));
    EXPECT_EQ(O::colorMapURL(json(colourFiles("Rough", "1k", "https://x.test/r.jpg"))), std::nullopt);
    // Without a 1k version the 2k one is taken. A map that has just 4k gives nothing.
    QJsonObject later{{"Diffuse", QJsonObject{{"2k", QJsonObject{{"jpg", QJsonObject{{"url", "https://x.test/2k.jpg"}}}}},
                                              {"4k", QJsonObject{{"jpg", QJsonObject{{"url", "https://x.test/4k.jpg"}}}}}}}};
    EXPECT_EQ(O::colorMapURL(json(later)), QUrl("https://x.test/2k.jpg"));
    EXPECT_EQ(O::colorMapURL(json(colourFiles("Diffuse", "4k", "https://x.test/4k.jpg"))), std::nullopt);
    // The resolution is settled before the file type: a 1k entry without a JPEG ends the search,
    // even though 2k has one.
    QJsonObject noJpg{{"Diffuse", QJsonObject{{"1k", QJsonObject{{"png", 1}}},
                                              {"2k", QJsonObject{{"jpg", QJsonObject{{"url", "https://x.test/2k.jpg"}}}}}}}};
    EXPECT_EQ(O::colorMapURL(json(noJpg)), std::nullopt);
}

TEST(OnlineMaterial, FilesAddressKeepsTheSlugInOneSegment)
{
    const QUrl api("https://api.test");
    EXPECT_EQ(OnlineMaterials::polyHavenFilesURL(api, "rough_oak")->toString(), "https://api.test/files/rough_oak");
    // The slug comes from the network. Its slashes, question mark and hash are escaped, so it
    // stays one path segment and cannot reach another path or add a query.
    EXPECT_EQ(OnlineMaterials::polyHavenFilesURL(api, "../../admin?x=1#y")->toString(QUrl::FullyEncoded),
              "https://api.test/files/..%2F..%2Fadmin%3Fx%3D1%23y");
    // Two dots contain nothing to escape and would still lead to the parent folder, and an empty
    // slug would ask for the folder itself, so neither gives an address.
    EXPECT_EQ(OnlineMaterials::polyHavenFilesURL(api, ".."), std::nullopt);
    EXPECT_EQ(OnlineMaterials::polyHavenFilesURL(api, ""), std::nullopt);
}

TEST_F(OnlineMaterialsTest, RefreshMergesBothServicesSortsAndCaches)
{
    Services services;
    auto online = store(services.hosts());
    online->load();
    online->load();  // the same turn: no second refresh
    EXPECT_EQ(online->state(), OnlineMaterials::State::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->state() == OnlineMaterials::State::ready; }, 60000));
    EXPECT_EQ(services.requests["/assets"], 1);
    // One request for each of the ten search words. The second load() would have made it twenty.
    EXPECT_EQ(services.requests["/api/v2/full_json"], 10);
    QStringList ids;
    for (const auto& item : online->items())
        ids << item.category + ":" + item.assetId;
    // Wood051 is served before Wood049 and under Metal as well, yet it stands after Wood049 and
    // once. Marble012 is missing for want of a preview, no_map for want of a photo.
    EXPECT_EQ(ids, QStringList({"Wood:Wood049", "Wood:Wood051", "Wood:ph_rough_oak"}));

    // Without the services, the next start shows the cache and stays ready.
    const std::vector<OnlineMaterial> shown = online->items();
    auto offline = store({QUrl("http://127.0.0.1:1"), QUrl("http://127.0.0.1:1"), QUrl("http://127.0.0.1:1"),
                          QUrl("http://127.0.0.1:1")});
    offline->load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offline->state() == OnlineMaterials::State::ready; }, 60000));
    // The cache makes the store ready before the refresh has failed. The pause gives that failure
    // time to arrive, so that the checks below would notice if it cleared the items or changed the
    // state.
    QTest::qWait(200);
    EXPECT_EQ(offline->items(), shown);
    EXPECT_EQ(offline->state(), OnlineMaterials::State::ready);
}

TEST_F(OnlineMaterialsTest, NothingReachableIsUnreachableAndTriedAgain)
{
    const QUrl closed("http://127.0.0.1:1");
    auto online = store({closed, closed, closed, closed});
    EXPECT_EQ(online->state(), OnlineMaterials::State::idle);
    online->load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->state() == OnlineMaterials::State::unreachable; }, 60000));
    EXPECT_TRUE(online->items().empty());
    // A failed load is not final: calling load() again starts a new attempt at once, without a new
    // store.
    online->load();
    EXPECT_EQ(online->state(), OnlineMaterials::State::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->state() == OnlineMaterials::State::unreachable; }, 60000));
}

TEST_F(OnlineMaterialsTest, ListingsPastTheirLimitGiveNothingAndStop)
{
    for (const HostileServer::Mode mode : {HostileServer::Mode::endless, HostileServer::Mode::announced}) {
        SCOPED_TRACE(mode == HostileServer::Mode::endless ? "endless" : "a terabyte announced");
        HostileServer server(mode);
        const QUrl base = server.baseURL();
        auto online = store({base, base, base, base});
        online->load();
        // The wait is limited because an endless reply that was not cut off would keep the store
        // loading for good.
        ASSERT_TRUE(QTest::qWaitFor([&] { return online->state() == OnlineMaterials::State::unreachable; }, 30'000));
        EXPECT_TRUE(online->items().empty());
        // The ten searches and the texture list, each cut off at the limit.
        EXPECT_EQ(server.requests().size(), 11);
    }
}

TEST_F(OnlineMaterialsTest, InstallsAPictureAndAZip)
{
    Services services;
    auto online = store(services.hosts());
    const OnlineMaterial photo{"ph_rough_oak", "Wood 049", "Wood", QUrl(services.base + "/photo/rough_oak.jpg"),
                               QUrl(services.base + "/photo/rough_oak.jpg"), QUrl("https://site.test/a/rough_oak")};
    // The downloaded photos are read on a worker, their mean colour too.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    auto [material, error] = install(*online, photo);
    ASSERT_TRUE(material) << isNoPhoto(error);
    EXPECT_EQ(material->id, "polyhaven.rough_oak");
    EXPECT_EQ(material->author, "Poly Haven");
    EXPECT_EQ(material->license, "CC0-1.0");
    // The display name "Wood 049" is translated by its known part, and the number is kept.
    EXPECT_EQ(material->names.value("de"), "Holz 049");
    EXPECT_DOUBLE_EQ(material->roughness, 0.5);
    // The front is 0.62 of the photo's mean colour, so full red gives about 0.62.
    EXPECT_GT(material->front.redF(), 0.5);  // a red photo
    // The photo is stored byte for byte as it was downloaded, not encoded again.
    EXPECT_EQ(TarvelKit::readFile(*material->photo), jpeg(Qt::red));

    // The photo in the archive is found by the ending of its name, _Color.jpg, and the other entry
    // is not needed.
    services.zip = makeZip(folder, {{"Metal011_1K-JPG_Color.jpg", jpeg(Qt::blue)}, {"other.txt", "x"}});
    const OnlineMaterial zipped{"Metal011", "Metal 011", "Metal", {}, QUrl(services.base + "/zip/Metal011"),
                                QUrl("https://site.test/a/Metal011")};
    std::tie(material, error) = install(*online, zipped);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->author, "ambientCG");
    // The finish follows the section: 0.32 for metal, where the wood above has 0.5.
    EXPECT_DOUBLE_EQ(material->roughness, 0.32);
    EXPECT_TRUE(library.contains("ambientcg.metal011"));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
}

TEST_F(OnlineMaterialsTest, InstallFailuresLeaveNoTrace)
{
    Services services;
    auto online = store(services.hosts());
    const QUrl site("https://site.test/a/x");

    bool called = false;
    // The space makes this id unfit. The call goes straight to the store, not through the helper,
    // because the point is that the callback runs before install() returns.
    online->install({"Wood 051", "W", "Wood", {}, QUrl(services.base + "/zip/x"), site},
                    [&](std::optional<LedgeMaterial> material, std::exception_ptr error) {
                        called = true;
                        EXPECT_FALSE(material);
                        EXPECT_TRUE(isNoPhoto(error));
                    });
    EXPECT_TRUE(called);  // refused at once, never installing
    EXPECT_TRUE(online->installing().isEmpty());

    auto [material, error] = install(*online, {"Missing1", "M", "Wood", {}, QUrl(services.base + "/nothing.jpg"), site});
    EXPECT_TRUE(isNoPhoto(error));  // HTTP 404

    // Two near misses: one photo lies in a subfolder, the other has its ending in lower case.
    // Neither is taken as the colour photo.
    services.zip = makeZip(folder, {{"deep/Wood_Color.jpg", jpeg(Qt::red)}, {"wood_color.jpg", jpeg(Qt::red)}});
    std::tie(material, error) = install(*online, {"Wood7", "W", "Wood", {}, QUrl(services.base + "/zip/Wood7"), site});
    EXPECT_TRUE(isNoPhoto(error));

    services.zip = "not a zip";
    std::tie(material, error) = install(*online, {"Wood8", "W", "Wood", {}, QUrl(services.base + "/zip/Wood8"), site});
    EXPECT_FALSE(material);
    EXPECT_TRUE(error);
    EXPECT_FALSE(isNoPhoto(error));  // the archive's own error
    // After all four failures the library still holds nothing but glass.
    EXPECT_EQ(library.materials().size(), 1u);
}

TEST(OnlineMaterial, FinishAndAverage)
{
    // The finish depends on the section's raw value alone.
    EXPECT_DOUBLE_EQ(OnlineMaterials::finish("wood").specular, 0.32);
    EXPECT_DOUBLE_EQ(OnlineMaterials::finish("fabric").roughness, 0.35);
    EXPECT_EQ(OnlineMaterials::averageColor("not a picture"), std::nullopt);
    const auto average = OnlineMaterials::averageColor(jpeg(QColor(0, 0, 255)));
    ASSERT_TRUE(average);
    // JPEG does not keep colours exactly, so pure blue is checked with a little room.
    EXPECT_LT((*average)[0], 0.05);
    EXPECT_GT((*average)[2], 0.95);
}

TEST_F(OnlineMaterialsTest, DownloadsStopPastTheLimitAndKeepNothing)
{
    // The default is 480,000,000 bytes rounded up to whole mebibytes: 458 × 1,048,576 =
    // 480,247,808.
    EXPECT_EQ(OnlineMaterials::defaultDownloadLimit(), qint64(480'000'000 + (1 << 20) - 1) / (1 << 20) * (1 << 20));
    Services services;
    auto online = store(services.hosts());
    const qint64 limit = 64 * 1024;
    online->setDownloadLimit(limit);
    const QUrl site("https://site.test/a/x");
    const QByteArray photo = jpeg(Qt::green);

    // Up to the limit, the photo arrives whole; one byte more and it is refused.
    for (const qint64 size : {limit, limit + 1}) {
        // Picture readers stop at the JPEG's end marker, so the padding sets the size of the
        // download without spoiling the photo.
        const QByteArray body = photo + QByteArray(size - photo.size(), '\0');  // bytes after the JPEG's end
        services.zip = body;
        // A separate id for each size, so that the refused one cannot be mistaken for the one
        // installed before it.
        const QString asset = QStringLiteral("Limit%1").arg(size);
        auto [material, error] = install(*online, {asset, "L", "Wood", {}, QUrl(services.base + "/zip/x.jpg"), site});
        if (size <= limit) {
            ASSERT_TRUE(material);
            EXPECT_EQ(TarvelKit::readFile(*material->photo), body);
        } else {
            EXPECT_FALSE(material);
            EXPECT_TRUE(isTooLarge(error));
            EXPECT_FALSE(library.contains("ambientcg." + asset.toLower()));
            // Besides the list, the disk is checked too: a refused download must not leave a
            // half-made material folder.
            EXPECT_FALSE(QFileInfo::exists(library.root() + "/ambientcg." + asset.toLower()));
        }
    }

    // A body of no announced length is cut while it streams: a zip, a picture, and the same
    // within the limit.
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    // The ending of the path decides how the download is treated: /big as an archive, /big.jpg as
    // a picture. Both ways must keep to the limit.
    for (const QString& path : {QStringLiteral("/big"), QStringLiteral("/big.jpg")}) {
        // 4 MiB against a limit of 64 KiB, so the body is far from its end when the limit is
        // passed.
        RawServer raw(header + photo + QByteArray(4 * 1024 * 1024, 'x'));
        auto [material, error] = install(*online, {"Big1", "B", "Wood", {}, QUrl(raw.base + path), site});
        EXPECT_FALSE(material) << path.toStdString();
        EXPECT_TRUE(isTooLarge(error)) << path.toStdString();
    }
    // The same kind of reply within the limit has to succeed: a missing length is no error in
    // itself.
    RawServer small(header + photo);
    auto [material, error] = install(*online, {"Small1", "S", "Wood", {}, QUrl(small.base + "/s.jpg"), site});
    ASSERT_TRUE(material);
    EXPECT_EQ(TarvelKit::readFile(*material->photo), photo);
    EXPECT_EQ(library.materials().size(), 3u);  // glass and the two that fitted
}

} // namespace
