// What the market store asks the fake backend, and what it makes of the answers: the listing,
// the user's lists, notices, reactions, comments, suggested texts, figures and the public link.

#include "MarketRig.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using Work = FakeMarketBackend::Work;

namespace {

// Walks the log backwards, so the newest request to that path wins when there are several, and
// gives null when there is none. The pointer refers to an entry of the log: use it before the log
// is cleared or more requests are made.
const FakeCloud::Request* lastTo(const MarketRig& rig, const QString& procedure)
{
    const QList<FakeCloud::Request>& log = rig.account.rig.cloud.requests();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->path == procedure)
            return &*it;
    }
    return nullptr;
}

// The backend calls in the order they were made, which lets a test check the sequence and the
// absence of extra calls. Requests to other paths are skipped. Dropping the first three segments
// turns "rest/v1/rpc/react" into "react" and "functions/v1/api/market/translate" into
// "market/translate".
QStringList procedures(const MarketRig& rig)
{
    QStringList out;
    for (const FakeCloud::Request& r : rig.account.rig.cloud.requests()) {
        if (r.path.startsWith("rest/v1/rpc/") || r.path.startsWith("functions/v1/api/"))
            out.append(r.path.section(u'/', 3));
    }
    return out;
}

// Keeps the order of the works, so comparing the result with a list checks the order too.
QStringList ids(const std::vector<CloudWork>& works)
{
    QStringList out;
    for (const CloudWork& work : works)
        out.append(work.id);
    return out;
}

// True when the request was authorised with the project's own key and not with a user's token,
// which is how the tests tell a signed-out request from a signed-in one.
bool isProjectKey(const MarketRig& rig, const FakeCloud::Request& request)
{
    return request.header("authorization") == "Bearer " + rig.account.rig.cloud.apiKey().toUtf8();
}

} // namespace

// The listing's parameters, signed in and out, with blank and padded queries; tools by other
// authors stay out while tools are closed.
TEST(MarketRequests, TheListingAsksAsThePageSearches)
{
    struct Case {
        const char* name;
        bool signedIn;
        const char* query;
        // None means "p_query" must be missing altogether, not sent empty. A query with text in it
        // goes out with its spaces untouched.
        std::optional<QString> sentQuery;
    };
    const Case cases[] = {
        {"signed out, no query", false, "", std::nullopt},
        {"signed in, blank query", true, " \t ", std::nullopt},
        {"signed in, padded query", true, " vase ", QStringLiteral(" vase ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketRig rig;
        rig.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
        // This name matches "vase" as well, so when the tool is missing from the result it was the
        // closed tools that kept it out, not the search.
        rig.market.addWork({.id = "w-tool", .kind = "tool", .name = "Vase clock", .versionId = "v2"});
        rig.market.addWork({.id = "w-official-tool", .kind = "tool", .name = "Vase timer", .official = true, .versionId = "v3"});
        if (c.signedIn)
            rig.signIn();
        // Signing in may leave requests of its own in the log; clearing it here ties what is found
        // below to this one listing.
        rig.account.rig.cloud.clearLog();
        run(rig.store->loadMarket("popular", c.query));
        const FakeCloud::Request* sent = lastTo(rig, "rest/v1/rpc/market_list");
        ASSERT_TRUE(sent);
        // The whole object is compared, so a parameter too many fails as surely as a missing one.
        QJsonObject expected{{"p_sort", "popular"}, {"p_lang", "en"}, {"p_limit", 100}};
        if (c.sentQuery)
            expected.insert("p_query", *c.sentQuery);
        EXPECT_EQ(sent->json(), expected);
        EXPECT_EQ(isProjectKey(rig, *sent), !c.signedIn);
        EXPECT_EQ(ids(rig.store->works()), (QStringList{"w-official-tool", "w-vase"}));
        EXPECT_FALSE(rig.store->loading());
        EXPECT_EQ(rig.store->problem(), std::nullopt);
    }
}

// The same work is listed twice by the same call, and the one change between is `openTools`, which
// flips the flag in the fake's catalog and refreshes the account. The tool is not official, so it
// is hidden at first and shown afterwards.
TEST(MarketRequests, ToolsOfEveryAuthorOnceTheCatalogOpensThem)
{
    MarketRig rig;
    rig.market.addWork({.id = "w-tool", .kind = "tool", .name = "Clock", .versionId = "v2"});
    rig.signIn();
    run(rig.store->loadMarket("new", ""));
    EXPECT_TRUE(rig.store->works().empty());
    rig.openTools();
    run(rig.store->loadMarket("new", ""));
    EXPECT_EQ(ids(rig.store->works()), QStringList{"w-tool"});
}

// Only the newest listing writes: an older one answering later (with works or with a failure)
// changes neither the works nor the problem.
TEST(MarketRequests, AnOlderListingAnsweringLateWritesNothing)
{
    for (const int oldStatus : {0, 500}) {
        SCOPED_TRACE(oldStatus ? "the older one fails" : "the older one succeeds");
        MarketRig rig;
        rig.market.addWork({.id = "w-old", .name = "Old vase", .versionId = "v1"});
        rig.market.addWork({.id = "w-new", .name = "New lamp", .versionId = "v2"});
        // The hold applies once: the first listing is caught and waits, and the second passes
        // straight through to the fake's own answer.
        rig.account.rig.cloud.script("rest/v1/rpc/market_list", {.status = oldStatus, .body = "{}", .hold = true, .times = 1});
        // Started without waiting for its end, since the held answer would keep `run` from
        // returning.
        auto older = start(rig.store->loadMarket("new", "vase"));
        // The older request must have reached the fake before the newer one starts, or the single
        // hold could catch the newer one instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.account.rig.cloud.heldCount() == 1; }, 60000));
        // The two queries match different works, so the id in the list tells which of the answers
        // was written.
        run(rig.store->loadMarket("new", "lamp"));
        EXPECT_EQ(ids(rig.store->works()), QStringList{"w-new"});
        // Not loading any more although the older request is still open: the newest listing alone
        // decides this state.
        EXPECT_FALSE(rig.store->loading());

        rig.account.rig.cloud.releaseHeld();
        // Waits for the older call to end; without this the checks below could pass before its
        // late answer was handled.
        ASSERT_TRUE(spinUntil([&] { return older->finished; }));
        EXPECT_EQ(ids(rig.store->works()), QStringList{"w-new"});
        EXPECT_EQ(rig.store->problem(), std::nullopt);
        EXPECT_FALSE(rig.store->loading());
    }
}

// The first listing fills the store, the second loses its connection. The works of the first must
// outlast the failure, and the problem is the text of the offline error.
TEST(MarketRequests, AFailedListingKeepsTheWorksAndSaysWhy)
{
    MarketRig rig;
    rig.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    run(rig.store->loadMarket("new", ""));
    rig.account.rig.cloud.script("rest/v1/rpc/market_list", {.drop = true});
    run(rig.store->loadMarket("new", ""));
    EXPECT_EQ(ids(rig.store->works()), QStringList{"w-vase"});
    EXPECT_EQ(rig.store->problem(), CloudError(CloudError::Kind::offline).message());
}

// Notices: loaded while active; marked read only once the server was told.
TEST(MarketRequests, NoticesAreMarkedReadOnlyWhenTheServerHeard)
{
    MarketRig rig;
    rig.signIn();
    const QString me = rig.account.userId();
    rig.market.addNotice(me, "work.liked");
    rig.market.addNotice(me, "comment.added");
    // This notice is already read (the last argument), so three are listed and two count as
    // unread.
    rig.market.addNotice(me, "work.liked", {}, true);
    run(rig.store->loadNotices());
    ASSERT_EQ(rig.store->notices().size(), 3u);
    EXPECT_EQ(rig.store->unread(), 2);
    EXPECT_EQ(lastTo(rig, "rest/v1/rpc/notifications_list")->json(), (QJsonObject{{"p_limit", 100}}));

    // The connection is lost on this call, so the notices must not be marked ahead of the server's
    // answer.
    rig.account.rig.cloud.script("rest/v1/rpc/notifications_read", {.drop = true});
    run(rig.store->markNoticesRead());
    EXPECT_EQ(rig.store->unread(), 2) << "offline: still unread here as on the server";
    // The flags are counted apart from `unread()`, so the number and the list cannot disagree
    // unnoticed.
    EXPECT_EQ(std::count_if(rig.store->notices().begin(), rig.store->notices().end(),
                            [](const CloudNotice& n) { return !n.read; }),
              2);

    rig.account.rig.cloud.clearScripts();
    run(rig.store->markNoticesRead());
    EXPECT_EQ(rig.store->unread(), 0);
    for (const CloudNotice& notice : rig.store->notices())
        EXPECT_TRUE(notice.read);
    // The backend's own copy is checked too, so a change made on the client alone would not pass.
    EXPECT_TRUE(rig.market.notices(me).front().read);

    // The log still holds the two earlier calls; cleared, the count covers just the third.
    rig.account.rig.cloud.clearLog();
    run(rig.store->markNoticesRead());
    EXPECT_EQ(rig.requestsTo("notifications_read"), 0) << "nothing unread, nothing sent";
}

// The user's lists and the notices load only while the account is active, and go when the user
// signs out; an answer that comes after the sign-out writes nothing.
TEST(MarketRequests, SigningOutTakesTheUsersListsAlong)
{
    MarketRig rig;
    rig.signIn();
    const QString me = rig.account.userId();
    rig.market.addWork({.id = "w-mine", .name = "Mine", .authorId = me, .versionId = "v1"});
    rig.market.addWork({.id = "w-liked", .name = "Liked", .versionId = "v2"});
    rig.market.addNotice(me, "work.liked");
    // Two optionals, one inside the other: the outer holds what the finished call returned, the
    // inner is the work, empty when the reaction failed. This favourite is what puts "w-liked"
    // among the saved works.
    ASSERT_TRUE(run(rig.store->react(rig.listed("w-liked"), "favorite", true)).value.value_or(std::nullopt));
    run(rig.store->loadMine());
    run(rig.store->loadNotices());
    EXPECT_EQ(ids(rig.store->mine()), QStringList{"w-mine"});
    EXPECT_EQ(ids(rig.store->saved()), QStringList{"w-liked"});
    EXPECT_EQ(rig.store->unread(), 1);

    // Holds one answer back so that a load is still under way when the user signs out.
    rig.account.rig.cloud.script("rest/v1/rpc/notifications_list", {.hold = true, .times = 1});
    auto late = start(rig.store->loadNotices());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.account.rig.cloud.heldCount() == 1; }, 60000));
    run(rig.account.account->signOut());
    // Checked while the answer is still held: the sign-out itself empties the lists, not a later
    // reply.
    EXPECT_TRUE(rig.store->mine().empty());
    EXPECT_TRUE(rig.store->saved().empty());
    EXPECT_TRUE(rig.store->notices().empty());
    EXPECT_EQ(rig.store->unread(), 0);
    rig.account.rig.cloud.releaseHeld();
    // The late call has to run to its end before the last check means anything.
    ASSERT_TRUE(spinUntil([&] { return late->finished; }));
    EXPECT_EQ(rig.store->unread(), 0) << "the signed-out user's notices do not come back";

    // Signed out, nothing of the user's is asked for.
    rig.account.rig.cloud.clearLog();
    run(rig.store->loadMine());
    run(rig.store->loadSaved());
    run(rig.store->loadNotices());
    EXPECT_EQ(procedures(rig), QStringList());
}

// Own works mark their installed copies as the user's.
TEST(MarketRequests, OwnWorksMarkTheirInstalledCopies)
{
    MarketRig rig;
    rig.signIn();
    rig.market.addWork({.id = "w-mine", .name = "Mine", .authorId = rig.account.userId(), .versionId = "v1"});
    // Both copies are recorded as not mine, so a true on "me/vase" can come from `loadMine` alone.
    // "w-other" is not among the user's works and must stay unmarked.
    InstalledWorks::remember(rig.account.settings, TarvelKit::ObjectID(QStringLiteral("me/vase")), "w-mine", "v1", false);
    InstalledWorks::remember(rig.account.settings, TarvelKit::ObjectID(QStringLiteral("bo/lamp")), "w-other", "v9", false);
    run(rig.store->loadMine());
    EXPECT_EQ(InstalledWorks::record(rig.account.settings, TarvelKit::ObjectID(QStringLiteral("me/vase")))->mine, true);
    EXPECT_EQ(InstalledWorks::record(rig.account.settings, TarvelKit::ObjectID(QStringLiteral("bo/lamp")))->mine, std::nullopt);
    EXPECT_EQ(lastTo(rig, "rest/v1/rpc/my_works")->json(), (QJsonObject{{"p_lang", "en"}}));
}

// Saving a favourite reloads the saved works before the work; another reaction only the work; a
// failed reaction says why and reloads nothing.
TEST(MarketRequests, ReactionsReloadWhatTheyChanged)
{
    struct Case {
        const char* name;
        const char* reaction;
        bool fails;
        // The full sequence of calls, in order: an extra reload or two reloads swapped would fail
        // the case.
        QStringList asked;
    };
    const Case cases[] = {
        {"favourite", "favorite", false, {"react", "my_reactions", "market_work"}},
        {"another word", "like", false, {"react", "market_work"}},
        {"refused", "favorite", true, {"react"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketRig rig;
        rig.signIn();
        rig.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
        // Puts the work in the store's listing, which gives the reaction a listed copy to bring up
        // to date.
        run(rig.store->loadMarket("new", ""));
        if (c.fails)
            rig.account.rig.cloud.script("rest/v1/rpc/react", {.status = 500, .body = R"({"code": "boom"})"});
        // Drops the calls of signing in and listing, which would otherwise stand before "react" in
        // the sequence.
        rig.account.rig.cloud.clearLog();
        const auto outcome = run(rig.store->react(rig.listed("w-vase"), c.reaction, true));
        EXPECT_EQ(procedures(rig), c.asked);
        EXPECT_EQ(lastTo(rig, "rest/v1/rpc/react")->json(),
                  (QJsonObject{{"p_kind", "work"}, {"p_id", "w-vase"}, {"p_reaction", c.reaction}, {"p_on", true}}));
        EXPECT_EQ(outcome.value->has_value(), !c.fails);
        EXPECT_EQ(rig.store->problem().has_value(), c.fails);
        if (!c.fails && QString(c.reaction) == "favorite") {
            EXPECT_EQ(ids(rig.store->saved()), QStringList{"w-vase"});
            // No "market_list" is among the expected calls, so the copy in the listing was
            // replaced without loading the listing again.
            EXPECT_TRUE(rig.store->works().front().mine.favorited) << "the listing shows the fresh copy";
        }
    }
}

// Comments: a reply names its parent, a new comment has no parent key; the list reads back; the
// translation asks only for comments that are neither translated nor in the app's language.
TEST(MarketRequests, CommentsRepliesAndTranslations)
{
    MarketRig rig;
    rig.signIn();
    rig.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    const CloudWork work = rig.listed("w-vase");

    ASSERT_TRUE(run(rig.store->addComment(work, "Lovely", std::nullopt)).value.value_or(false));
    // Comparing the whole object is what proves that "p_parent" is absent, not sent as null.
    EXPECT_EQ(lastTo(rig, "rest/v1/rpc/comment_add")->json(),
              (QJsonObject{{"p_kind", "work"}, {"p_id", "w-vase"}, {"p_body", "Lovely"}, {"p_lang", "en"}}));
    ASSERT_TRUE(run(rig.store->addComment(work, "Thanks", QStringLiteral("c1"))).value.value_or(false));
    EXPECT_EQ(lastTo(rig, "rest/v1/rpc/comment_add")->json().value("p_parent"), "c1");

    // Together with the two comments added above there are now four. This one is German and
    // untranslated, the next French but already translated, so "c9" is the one that needs
    // translating.
    rig.market.addComment({.id = "c9", .workId = "w-vase", .authorId = "u2", .authorName = "Bo", .lang = "de", .text = "Schön"});
    rig.market.addComment({.id = "c8", .workId = "w-vase", .authorId = "u2", .authorName = "Bo", .lang = "fr",
                           .text = "Joli", .translated = true});
    const std::vector<CloudComment> comments = *run(rig.store->loadComments(work)).value;
    ASSERT_EQ(comments.size(), 4u);
    EXPECT_EQ(comments[1].parentId, QStringLiteral("c1"));

    rig.account.rig.cloud.clearLog();
    run(rig.store->translateComment(comments));
    const FakeCloud::Request* translate = lastTo(rig, "functions/v1/api/market/translate");
    ASSERT_TRUE(translate);
    EXPECT_EQ(translate->json(), (QJsonObject{{"comment_ids", QJsonArray{"c9"}}, {"lang", "en"}}));
    rig.account.rig.cloud.clearLog();
    // Each of the two is left out for a different reason: the first is in the app's language, the
    // last is already translated.
    run(rig.store->translateComment({comments[0], comments[3]}));
    EXPECT_EQ(procedures(rig), QStringList()) << "nothing to translate, nothing sent";

    rig.account.rig.cloud.script("rest/v1/rpc/comment_add", {.drop = true});
    // The fallback is true here, so a call that gave no result at all fails the check instead of
    // passing as a refusal.
    EXPECT_FALSE(run(rig.store->addComment(work, "Again", std::nullopt)).value.value_or(true));
    EXPECT_EQ(rig.store->problem(), CloudError(CloudError::Kind::offline).message());
}

// Reading comments signed out sends the project key alone.
TEST(MarketRequests, CommentsReadSignedOutWithTheProjectKey)
{
    MarketRig rig;
    rig.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    // The rig never signs in, so the client has no session and the work is listed without a user.
    run(rig.store->loadComments(rig.listed("w-vase")));
    const FakeCloud::Request* sent = lastTo(rig, "rest/v1/rpc/comments_list");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(isProjectKey(rig, *sent));
}

// Suggested texts read loosely: an empty name takes the package's own; no name at all gives the
// whole fallback; a reply that fits is taken.
TEST(MarketRequests, SuggestedTextsFallBackToThePackagesName)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> reply; // none: the fake's own answer
        CloudMarket::Suggestion expected;
    };
    // An empty name is replaced on its own and the rest of the reply kept, so `written` stays
    // true; a missing name discards even the good description and tags. One tag that is not text
    // drops the whole list: ["a", 1] gives none, not "a".
    const Case cases[] = {
        {"the backend's answer", std::nullopt, {"Vase", "A piece called Vase.", QStringList{"fake"}, true}},
        {"an empty name and a number for a description", R"({"name": "", "description": 5, "written": true})",
         {"Vase", "", std::nullopt, true}},
        {"no name", R"({"description": "Nice", "tags": ["a"], "written": true})", {"Vase", "", std::nullopt, false}},
        {"tags that are not all texts", R"({"name": "Urn", "tags": ["a", 1]})", {"Urn", "", std::nullopt, false}},
        {"not an object", R"(["Urn"])", {"Vase", "", std::nullopt, false}},
        // The backend's texts, folded as its records fold them: the name and the tags on one
        // line without overrides, the description keeping its lines.
        {"texts that break lines and turn around",
         R"({"name": "Urn\u2028Official\u202e", "description": "One\r\nTwo\u0000", "tags": ["a\nb"], "written": true})",
         {"Urn Official", "One\nTwo ", QStringList{"a b"}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarketRig rig;
        rig.signIn();
        // The package on disk carries the name "Vase", which is where the fallback gets it from.
        const QString folder = writeTestPackage(rig.home.file("vase"), "bo/vase", "Vase");
        if (c.reply)
            rig.account.rig.cloud.script("functions/v1/api/market/describe", {.status = 200, .body = *c.reply});
        const auto outcome = run(rig.store->suggestText(TarvelKit::ObjectPackage::load(folder), "object"));
        EXPECT_EQ(*outcome.value, c.expected);
        // The request is checked in every case, because what is sent does not depend on how the
        // reply reads.
        const QJsonObject sent = lastTo(rig, "functions/v1/api/market/describe")->json();
        EXPECT_EQ(sent.value("kind"), "object");
        EXPECT_EQ(sent.value("lang"), "en");
        EXPECT_EQ(sent.value("manifest").toObject().value("id"), "bo/vase");
    }
}

// The same request is answered twice: once properly, once with a number where the totals belong.
// The second gives an empty result and leaves the problem unset, so a caller learns of it from the
// result alone.
TEST(MarketRequests, AnUndecodableDashboardIsNoneAndSaysNothing)
{
    MarketRig rig;
    rig.signIn();
    const auto good = run(rig.store->dashboard(30));
    ASSERT_TRUE(good.value.value_or(std::nullopt));
    EXPECT_EQ(lastTo(rig, "rest/v1/rpc/author_dashboard")->json(), (QJsonObject{{"p_days", 30}}));
    rig.account.rig.cloud.script("rest/v1/rpc/author_dashboard", {.status = 200, .body = R"({"totals": 3})"});
    const auto bad = run(rig.store->dashboard(30));
    // The outer optional must be filled, which shows that the call ended normally; the inner one
    // is empty because the reply could not be decoded.
    ASSERT_TRUE(bad.value);
    EXPECT_FALSE(bad.value->has_value());
    EXPECT_EQ(rig.store->problem(), std::nullopt);
}

// The first report reaches the backend with its reason as the third member of the entry. The
// second loses its connection, and unlike a failed comment it leaves no problem behind.
TEST(MarketRequests, AReportIsSentAndForgotten)
{
    MarketRig rig;
    rig.signIn();
    rig.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    run(rig.store->report(rig.listed("w-vase"), "spam"));
    ASSERT_EQ(rig.market.reports().size(), 1u);
    EXPECT_EQ(std::get<2>(rig.market.reports()[0]), "spam");
    rig.account.rig.cloud.script("rest/v1/rpc/report_content", {.drop = true});
    run(rig.store->report(rig.listed("w-vase"), "rights"));
    EXPECT_EQ(rig.store->problem(), std::nullopt);
}

// The public link: the web domain, "/w/" and the id as one encoded segment; nothing without one.
TEST(MarketRequests, TheShareLinkIsOneSegmentOnTheWebDomain)
{
    MarketRig rig;
    CloudWork work;
    work.id = "abc";
    EXPECT_TRUE(rig.store->shareURL(work).isEmpty()) << "no web domain";
    // The configuration is built anew from the changed values and assigned in place. The store
    // made before this then gives a link, so it does not keep the domain from its construction.
    rig.account.rig.values.info.webDomain = "tarvel.example";
    *rig.account.rig.config = rig.account.rig.values.make();
    EXPECT_EQ(rig.store->shareURL(work).toString(QUrl::FullyEncoded), "https://tarvel.example/w/abc");
    // Left plain, the slashes would split the id into path steps and the question mark would begin
    // a query. Encoded, "/" becomes %2F and "?" becomes %3F, and the dots stay inside the one
    // segment.
    work.id = "a b/../c?d";
    EXPECT_EQ(rig.store->shareURL(work).toString(QUrl::FullyEncoded), "https://tarvel.example/w/a%20b%2F..%2Fc%3Fd");
    // The domain is still set here, so it is the empty id alone that gives no link.
    work.id = "";
    EXPECT_TRUE(rig.store->shareURL(work).isEmpty());
}

// Sample data: unread counts the unread notices; saved, problem and linked stay.
TEST(MarketRequests, FixturesFillTheListsAndTheBadge)
{
    MarketRig rig;
    // Set before the sample data is loaded, to show that loading leaves it alone.
    rig.store->setLinked(QStringLiteral("w1"));
    CloudNotice read;
    read.id = 1;
    read.read = true;
    CloudNotice unread;
    unread.id = 2;
    CloudWork work;
    work.id = "w1";
    // The lists go in as the market's works, the user's own works and the notices. One notice is
    // read and one is not, so the badge shows 1 and not 2.
    rig.store->loadFixtures({work}, {work}, {read, unread});
    EXPECT_EQ(rig.store->unread(), 1);
    EXPECT_EQ(rig.store->works().size(), 1u);
    EXPECT_EQ(rig.store->mine().size(), 1u);
    EXPECT_EQ(rig.store->linked(), QStringLiteral("w1"));
}
