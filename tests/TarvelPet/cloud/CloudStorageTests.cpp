// Remote procedures, functions and storage for the signed-in user, against the fake backend.

#include "CloudTestSupport.h"

#include "HostileServer.h"
#include "TempFolder.h"
#include "base/CloudAccountSupport.h"

#include <ObjectPackage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <gtest/gtest.h>

using K = CloudError::Kind;

namespace {

// The most a download in these tests accepts.
constexpr qint64 limit = qint64(1) << 20;

// A file that can't be opened gives "<missing>", so a lost destination fails a comparison with a
// clear message and can't be confused with an empty file, whose bytes would be "".
QByteArray savedBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replies with the user the backend took the caller for ("anon" when there is none) and with the
// body as it arrived, so a test can check both identity and arguments from the client's returned
// bytes alone.
FakeCloud::Handler echoCaller()
{
    return [](const FakeCloud::Request& r, const FakeCloud::Caller& caller) {
        return FakeCloud::Reply::json(QJsonObject{{"user", caller.userId.value_or("anon")}, {"body", r.json()}});
    };
}

} // namespace

// The last argument of rpc() says whether the call is made as the signed-in user. With false it
// works without a session; with true it needs one, and then carries that user's token.
TEST(CloudCalls, RemoteProceduresWithAndWithoutTheFlag)
{
    CloudRig rig;
    rig.cloud.addRPC("catalog", echoCaller(), FakeCloud::Access::anyone);
    rig.cloud.addRPC("me", echoCaller());

    // No session: the catalog works with the project key; a signed-in call fails before sending.
    const auto catalog = run(rig.client->rpc("catalog", {{"p_x", 1}}, false));
    ASSERT_TRUE(catalog.value);
    EXPECT_EQ(QJsonDocument::fromJson(*catalog.value).object()["user"].toString(), "anon");
    // Without a session the bearer token is the project key itself, so the header is still present
    // and only its value tells an anonymous call from a signed-in one.
    EXPECT_EQ(rig.cloud.requests().last().header("authorization"), "Bearer " + rig.cloud.apiKey().toUtf8());
    // The count is taken just before the refused call. An unchanged count afterwards shows that
    // notSignedIn was raised in the client and isn't the backend's answer.
    const qsizetype sent = rig.cloud.requests().size();
    EXPECT_EQ(run(rig.client->rpc("me", {}, true)).cloudError(), CloudError(K::notSignedIn));
    EXPECT_EQ(rig.cloud.requests().size(), sent);

    const CloudSession session = rig.signIn();
    const auto me = run(rig.client->rpc("me", {{"p_limit", 100}}, true));
    ASSERT_TRUE(me.value);
    const QJsonObject reply = QJsonDocument::fromJson(*me.value).object();
    EXPECT_EQ(reply["user"].toString(), session.userId);
    // The parentheses around the QJsonObject are needed: the preprocessor splits macro arguments
    // at commas inside braces, but not at those inside parentheses.
    EXPECT_EQ(reply["body"].toObject(), (QJsonObject{{"p_limit", 100}}));
    EXPECT_EQ(rig.cloud.requests().last().path, "rest/v1/rpc/me");
    EXPECT_EQ(rig.cloud.requests().last().header("authorization"), "Bearer " + CloudClientTestAccess::accessToken(session).toUtf8());
}

// function() has no flag as rpc() does: without a session it fails with notSignedIn. The name
// given is appended to "functions/v1/api/", so "account/delete" is requested as
// "functions/v1/api/account/delete".
TEST(CloudCalls, FunctionsCarryTheUserTokenAndTheirErrorShape)
{
    CloudRig rig;
    rig.cloud.addFunction("account/delete", echoCaller());
    // The return type must be spelled out because the body only throws; the lambda would otherwise
    // be deduced to return void and not fit a handler that returns a Reply.
    rig.cloud.addFunction("generate/quote", [](const FakeCloud::Request&, const FakeCloud::Caller&) -> FakeCloud::Reply {
        throw FakeCloud::Failure{400, "consent_required"};
    });
    EXPECT_EQ(run(rig.client->function("account/delete", {{"confirm", true}})).cloudError(), CloudError(K::notSignedIn));
    EXPECT_TRUE(rig.cloud.requests().isEmpty());

    const CloudSession session = rig.signIn();
    const auto deleted = run(rig.client->function("account/delete", {{"confirm", true}}));
    ASSERT_TRUE(deleted.value);
    const FakeCloud::Request sent = rig.cloud.requests().last();
    EXPECT_EQ(sent.path, "functions/v1/api/account/delete");
    EXPECT_EQ(sent.json(), (QJsonObject{{"confirm", true}}));
    EXPECT_EQ(sent.header("authorization"), "Bearer " + CloudClientTestAccess::accessToken(session).toUtf8());
    // The error's code is the text the function failed with, "consent_required", and not one made
    // from its status 400. Downloads differ: there a 404 becomes "http_404".
    EXPECT_EQ(run(rig.client->function("generate/quote", {})).cloudError(), CloudError::server("consent_required"));
}

// Both rounds write to the same storage path, first 5 bytes and then 300000, so the second passes
// only if it replaces the first object completely.
TEST(CloudCalls, UploadStreamsTheFileAndReplaces)
{
    CloudRig rig;
    const CloudSession session = rig.signIn();
    TempFolder folder;
    // The folder name holds a space. It has to survive the trip through the URL: the object is
    // looked up, and the logged path compared, with a plain space.
    const QString path = session.userId + "/pet 1/package.zip";
    for (const QByteArray& bytes : {QByteArray("first"), QByteArray(300000, 'x')}) {
        const QString file = folder.write("package.zip", bytes);
        const auto upload = run(rig.client->upload("pet-vault", path, file, "application/zip"));
        ASSERT_FALSE(upload.error);
        EXPECT_EQ(rig.cloud.object("pet-vault", path), bytes);
    }
    const FakeCloud::Request sent = rig.cloud.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "storage/v1/object/pet-vault/" + path);
    EXPECT_EQ(sent.header("content-type"), "application/zip");
    // This header asks the storage to overwrite an object that already exists, which the second
    // round of the loop depends on.
    EXPECT_EQ(sent.header("x-upsert"), "true");
    EXPECT_EQ(sent.header("apikey"), rig.cloud.apiKey().toUtf8());
    EXPECT_EQ(sent.header("authorization"), "Bearer " + CloudClientTestAccess::accessToken(session).toUtf8());

    // Someone else's folder is refused with the storage's code.
    const QString file = folder.write("other.bin", "x");
    EXPECT_EQ(run(rig.client->upload("pet-vault", "someone-else/a.bin", file, "application/octet-stream")).cloudError(),
              CloudError::server("unauthorized"));
}

// The steps share one destination and build on each other: it holds "old" through the 404, then
// the 500000 downloaded bytes, and must still hold those after the 401. Reordering the steps
// changes what each comparison has to expect.
TEST(CloudCalls, DownloadReplacesOnSuccessAndLeavesTheDestinationOnFailure)
{
    CloudRig rig;
    const CloudSession session = rig.signIn();
    TempFolder folder;
    const QString destination = folder.write("restore/package.zip", "old");
    rig.cloud.putObject("pet-vault", session.userId + "/p/package.zip", QByteArray(500000, 'z'));

    // The object is absent but the session is valid, so this is an ordinary server error. Its code
    // is formed from the HTTP status, and the session stays usable for the next download.
    const auto missing = run(rig.client->download("pet-vault", session.userId + "/p/none.zip", destination, limit));
    EXPECT_EQ(missing.cloudError(), CloudError::server("http_404"));
    EXPECT_EQ(savedBytes(destination), "old");

    const auto done = run(rig.client->download("pet-vault", session.userId + "/p/package.zip", destination, limit));
    ASSERT_FALSE(done.error);
    EXPECT_EQ(savedBytes(destination), QByteArray(500000, 'z'));
    const FakeCloud::Request sent = rig.cloud.requests().last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "storage/v1/object/authenticated/pet-vault/" + session.userId + "/p/package.zip");
    EXPECT_EQ(sent.header("authorization"), "Bearer " + CloudClientTestAccess::accessToken(session).toUtf8());
    // No partial files are left beside it.
    EXPECT_EQ(QDir(folder.file("restore")).entryList(QDir::Files | QDir::Hidden), QStringList{"package.zip"});

    // A 401 refuses the session itself (the body is not read): the session ends as on a procedure,
    // and the call, whose person is gone, ends with no sentence of its own.
    rig.cloud.script("storage/v1/object/authenticated/pet-vault/" + session.userId + "/p/package.zip",
                     {.status = 401, .body = R"({"error":"suspended"})", .times = 1});
    int refusals = 0;
    // As the account store does when it hears of a refusal: the session is forgotten.
    QObject::connect(rig.client.get(), &CloudClient::sessionRefused, rig.client.get(), [&] {
        ++refusals;
        // The slot doesn't wait for the save. Started detached, it proceeds while run() below
        // turns the event loop, so the session can be gone by the time the download ends.
        startDetached(rig.client->save(std::nullopt));
    });
    // cloudError() would give none both for a success and for an exception of another type.
    // failedWith() tells them apart, since it is false when there was no error.
    EXPECT_TRUE(run(rig.client->download("pet-vault", session.userId + "/p/package.zip", destination, limit))
                    .failedWith<PersonLeft>());
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(savedBytes(destination), QByteArray(500000, 'z'));
}

// The scripted answer drops the connection, which the client reports as offline and not as a
// server error. Unlike the test above, no earlier file exists at the destination, so afterwards
// there must be none at all.
TEST(CloudCalls, ADownloadCutShortLeavesNothingBehind)
{
    CloudRig rig;
    const CloudSession session = rig.signIn();
    TempFolder folder;
    const QString destination = folder.file("new/package.zip");
    rig.cloud.script("storage/v1/object/authenticated/pet-vault/" + session.userId + "/p.zip", {.drop = true});
    EXPECT_EQ(run(rig.client->download("pet-vault", session.userId + "/p.zip", destination, limit)).cloudError(),
              CloudError(K::offline));
    EXPECT_FALSE(QFile::exists(destination));
    // Hidden files are listed too, so a dot-named temporary file would be noticed. A folder that
    // doesn't exist also gives an empty list, so the check holds whether or not the client created
    // "new".
    EXPECT_TRUE(QDir(folder.file("new")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// No call to remove() here reports an error, not even with no session, with another user's object
// in the list or on a 500. Callers can't learn from the result whether anything was deleted; the
// test looks into the fake's buckets for that.
TEST(CloudCalls, DeleteIsBestEffort)
{
    CloudRig rig;
    // An empty list needs no session and sends nothing; without a session nothing is sent.
    EXPECT_FALSE(run(rig.client->remove("pet-media", {})).error);
    EXPECT_FALSE(run(rig.client->remove("pet-media", {"a"})).error);
    EXPECT_TRUE(rig.cloud.requests().isEmpty());

    const CloudSession session = rig.signIn();
    const QString mine = session.userId + "/avatar.jpg";
    rig.cloud.putObject("pet-media", mine, "jpeg");
    rig.cloud.putObject("pet-media", "other/avatar.jpg", "jpeg");
    EXPECT_FALSE(run(rig.client->remove("pet-media", {mine, "other/avatar.jpg"})).error);
    const FakeCloud::Request sent = rig.cloud.requests().last();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.path, "storage/v1/object/pet-media");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    // One DELETE addressed to the bucket carries all the paths in its body. The other user's path
    // is sent as well, so it is the backend, not the client, that spares that object below.
    EXPECT_EQ(sent.json(), (QJsonObject{{"prefixes", QJsonArray{mine, "other/avatar.jpg"}}}));
    EXPECT_FALSE(rig.cloud.object("pet-media", mine));
    EXPECT_TRUE(rig.cloud.object("pet-media", "other/avatar.jpg"));

    rig.cloud.script("storage/v1/object/pet-media", {.status = 500});
    EXPECT_FALSE(run(rig.client->remove("pet-media", {mine})).error);
}

// publicURL() builds an address for a private bucket just as for a public one and checks nothing
// itself. The refusal comes from the backend when the address is read.
TEST(CloudCalls, PublicReadsOnlyFromPublicBuckets)
{
    CloudRig rig;
    rig.cloud.putObject("pet-media", "u/portrait.png", "png");
    rig.cloud.putObject("pet-vault", "u/package.zip", "zip");
    QNetworkAccessManager network;
    // The read goes through a plain network manager and not through the client, so neither key nor
    // token is added and the address alone has to be enough.
    auto fetch = [&](const QString& bucket, const QString& path) {
        QNetworkReply* reply = network.get(QNetworkRequest(rig.client->publicURL(bucket, path)));
        spinUntil([&] { return reply->isFinished(); });
        const auto result = std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        reply->deleteLater();
        return result;
    };
    EXPECT_EQ(fetch("pet-media", "u/portrait.png"), std::make_pair(200, QByteArray("png")));
    EXPECT_NE(fetch("pet-vault", "u/package.zip").first, 200);
}

// The limit is inclusive: with 1048576 allowed, an object of 1048576 bytes is saved and one of
// 1048577 is refused. The endless servers show that the client must stop by itself, since waiting
// for the end of the body would never finish.
TEST(CloudCalls, ADownloadStopsAtItsCallersLimitWhileItStreams)
{
    struct Case {
        const char* name;
        qint64 stored;                          // the object's size on the fake, or
        std::optional<HostileServer::Mode> hostile; // a server that sends without end
        bool fits;
    };
    const Case cases[] = {
        {.name = "exactly the limit", .stored = limit, .fits = true},
        {.name = "one byte over (announced)", .stored = limit + 1, .fits = false},
        {.name = "endless, with no length", .stored = 0, .hostile = HostileServer::Mode::endless, .fits = false},
        {.name = "endless, announcing a terabyte", .stored = 0, .hostile = HostileServer::Mode::announced, .fits = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudRig rig;
        // Signing in has to come before the address is switched below, because the code and the
        // session come from the fake backend.
        const CloudSession session = rig.signIn();
        TempFolder folder;
        const QString destination = folder.write("restore/package.zip", "old");
        rig.cloud.putObject("pet-vault", session.userId + "/p.zip", QByteArray(c.stored, 'z'));
        // Declared outside the branch so that the server lives until the download has ended.
        std::unique_ptr<HostileServer> server;
        if (c.hostile) {
            server = std::make_unique<HostileServer>(*c.hostile);
            // The configuration is overwritten in place, because the client was already built on
            // that object and has to pick up the new address.
            rig.values.info.cloudURL = server->baseURL().toString();
            *rig.config = rig.values.make();
        }

        const auto outcome = run(rig.client->download("pet-vault", session.userId + "/p.zip", destination, limit));
        // False here means the wait ran out while the client was still reading, that is, the limit
        // didn't stop the stream.
        ASSERT_TRUE(outcome.finished);
        if (c.fits) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(QFileInfo(destination).size(), limit);
        } else {
            ASSERT_TRUE(outcome.error);
            try {
                // An exception_ptr can only be examined by rethrowing it. Passing the limit is
                // reported as a PackageError, so outcome.cloudError() would show none.
                std::rethrow_exception(outcome.error);
            } catch (const TarvelKit::PackageError& e) {
                EXPECT_EQ(e.kind(), TarvelKit::PackageError::Kind::tooLarge);
            } catch (...) {
                ADD_FAILURE() << "not a package error";
            }
            EXPECT_EQ(savedBytes(destination), "old");
        }
        // Nothing but the destination is left in its folder.
        EXPECT_EQ(QDir(folder.file("restore")).entryList(QDir::Files | QDir::Hidden), QStringList{"package.zip"});
    }
}

// A public address is fetched with a plain GET (no key, no token) and streamed to the file; a
// status other than 200 and a body past the caller's limit leave the destination as it was.
TEST(CloudCalls, APublicFetchIsAPlainGetWithinItsLimit)
{
    struct Case {
        const char* name;
        const char* path;
        qint64 stored;                              // bytes stored under "u/a.zip"
        std::optional<HostileServer::Mode> hostile; // a server that sends without end
        std::optional<int> status;                  // a scripted answer
        const char* failure;                        // "": none; "tooLarge"; else the server code
    };
    const Case cases[] = {
        {.name = "a stored object", .path = "u/a.zip", .stored = 4096, .failure = ""},
        {.name = "exactly the limit", .path = "u/a.zip", .stored = limit, .failure = ""},
        {.name = "missing", .path = "u/none.zip", .stored = 1, .failure = "http_404"},
        {.name = "a status other than 200", .path = "u/a.zip", .stored = 1, .status = 204, .failure = "http_204"},
        {.name = "one byte over", .path = "u/a.zip", .stored = limit + 1, .failure = "tooLarge"},
        {.name = "endless", .path = "u/a.zip", .stored = 0, .hostile = HostileServer::Mode::endless, .failure = "tooLarge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudRig rig;
        rig.signIn(); // a session exists, and still nothing of it is sent
        TempFolder folder;
        const QString destination = folder.write("install/work.tarvel", "old");
        rig.cloud.putObject("pet-media", "u/a.zip", QByteArray(c.stored, 'z'));
        // 204 belongs to HTTP's success range, yet the expected result is the failure "http_204":
        // only a 200 may replace the destination.
        if (c.status)
            rig.cloud.script("storage/v1/object/public/pet-media/u/a.zip", {.status = *c.status, .body = ""});
        std::unique_ptr<HostileServer> server;
        if (c.hostile) {
            server = std::make_unique<HostileServer>(*c.hostile);
            rig.values.info.cloudURL = server->baseURL().toString();
            *rig.config = rig.values.make();
        }
        // Signing in has filled the log. It must be emptied before the fetch, or the count of one
        // and first() below would refer to the sign-in's requests.
        rig.cloud.clearLog();

        // The address is built only now, after a possible switch of the configuration, so in the
        // endless case it points at the hostile server.
        const auto outcome = run(rig.client->fetch(rig.client->publicURL("pet-media", c.path), destination, limit));
        ASSERT_TRUE(outcome.finished);
        const QString failure = QString::fromLatin1(c.failure);
        if (failure.isEmpty()) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(readFile(destination), QByteArray(c.stored, 'z'));
        } else if (failure == "tooLarge") {
            ASSERT_TRUE(outcome.error);
            try {
                std::rethrow_exception(outcome.error);
            } catch (const TarvelKit::PackageError& e) {
                EXPECT_EQ(e.kind(), TarvelKit::PackageError::Kind::tooLarge);
            } catch (...) {
                ADD_FAILURE() << "not a package error";
            }
            EXPECT_EQ(readFile(destination), "old");
        } else {
            ASSERT_TRUE(outcome.cloudError());
            EXPECT_EQ(outcome.cloudError()->code(), failure);
            EXPECT_EQ(readFile(destination), "old");
        }
        // In the endless case the request went to the other server, so the fake has nothing logged
        // to check.
        if (!c.hostile) {
            // Exactly one request also in the failing cases: a 404, a 204 or an oversized body
            // isn't tried again.
            ASSERT_EQ(rig.cloud.requests().size(), 1);
            const FakeCloud::Request& sent = rig.cloud.requests().first();
            EXPECT_EQ(sent.method, "GET");
            EXPECT_TRUE(sent.header("authorization").isEmpty());
            EXPECT_TRUE(sent.header("apikey").isEmpty());
        }
        EXPECT_EQ(QDir(folder.file("install")).entryList(QDir::Files | QDir::Hidden), QStringList{"work.tarvel"});
    }
}
