// The series store against the fake backend: loading once and again only when forced, the three
// changes merged from the backend's answer, their sentences, and a change of user.

#include "MarketRig.h"

#include "base/CloudError.h"
#include "market/SeriesStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using Series = FakeMarketBackend::Series;

namespace {

struct SeriesStoreRig {
    MarketRig market;
    std::unique_ptr<SeriesStore> store;

    SeriesStoreRig()
    {
        SeriesStore::Environment environment;
        environment.languageTag = [] { return QStringLiteral("pt-BR"); };
        store = std::make_unique<SeriesStore>(*market.account.rig.client, market.account.account.get(), environment);
    }
    FakeCloud& cloud() { return market.account.rig.cloud; }
    int sent(const QString& procedure) { return market.requestsTo(procedure); }
    const FakeCloud::Request* last(const QString& procedure)
    {
        const QList<FakeCloud::Request>& log = cloud().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->path == QStringLiteral("rest/v1/rpc/") + procedure)
                return &*it;
        }
        return nullptr;
    }
};

QStringList seriesIds(const std::vector<WorkSeries>& list)
{
    QStringList out;
    for (const WorkSeries& s : list)
        out.append(s.id);
    return out;
}

} // namespace

// The first load goes idle, loading, ready and holds the reply; it asks with the language tag and
// the project key while signed out; a second one without force sends nothing.
TEST(SeriesStore, TheFirstLoadHoldsTheListAndARepeatSendsNothing)
{
    SeriesStoreRig rig;
    rig.market.market.addSeries({.id = "s1", .name = "Garden", .description = "Green", .coverWork = "w1",
                                 .workIds = {"w1", "tarvel/plant"}});
    rig.market.market.addSeries({.id = "s2", .name = "Night", .authorId = std::nullopt, .authorName = "Official"});
    EXPECT_EQ(rig.store->state(), SeriesStore::State::idle);
    std::vector<SeriesStore::State> seen;
    QObject::connect(rig.store.get(), &SeriesStore::stateChanged, [&] { seen.push_back(rig.store->state()); });

    run(rig.store->load(false));
    EXPECT_EQ(seen, (std::vector{SeriesStore::State::loading, SeriesStore::State::ready}));
    EXPECT_TRUE(rig.store->loaded());
    ASSERT_EQ(seriesIds(rig.store->series()), (QStringList{"s1", "s2"}));
    const WorkSeries& garden = rig.store->series().front();
    EXPECT_EQ(garden.name, "Garden");
    EXPECT_EQ(garden.authorId, std::optional<QString>("user-author"));
    EXPECT_EQ(garden.coverWork, std::optional<QString>("w1"));
    EXPECT_EQ(garden.workIds, (QStringList{"w1", "tarvel/plant"}));
    EXPECT_EQ(garden.createdAt, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    EXPECT_FALSE(garden.mine);
    EXPECT_EQ(rig.store->series().back().authorId, std::nullopt);
    const FakeCloud::Request* sent = rig.last("series_list");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->json(), (QJsonObject{{"p_lang", "pt-BR"}}));
    EXPECT_EQ(sent->header("authorization"), "Bearer " + rig.cloud().apiKey().toUtf8());

    run(rig.store->load(false));
    EXPECT_EQ(rig.sent("series_list"), 1);
    EXPECT_EQ(rig.store->state(), SeriesStore::State::ready);
    run(rig.store->load(true));
    EXPECT_EQ(rig.sent("series_list"), 2) << "a forced load asks again";
}

// While the account is active the list is asked for with the user's token, and `mine` is theirs.
TEST(SeriesStore, SignedInTheListIsTheUsers)
{
    SeriesStoreRig rig;
    rig.market.signIn();
    rig.market.market.addSeries({.id = "s-me", .name = "Mine", .authorId = rig.market.account.userId()});
    run(rig.store->load(false));
    const FakeCloud::Request* sent = rig.last("series_list");
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->header("authorization"), "Bearer " + rig.cloud().apiKey().toUtf8());
    ASSERT_EQ(rig.store->series().size(), 1u);
    EXPECT_TRUE(rig.store->series().front().mine);
}

// A failed first load leaves the store unloaded, so the next load asks again without force; after
// a success a failed forced load stays unreachable, and unforced loads then send nothing.
TEST(SeriesStore, FailedLoadsShowOnlyInTheState)
{
    SeriesStoreRig rig;
    rig.market.market.addSeries({.id = "s1", .name = "Garden"});
    rig.cloud().script("rest/v1/rpc/series_list", {.status = 500, .times = 1});
    run(rig.store->load(false));
    EXPECT_EQ(rig.store->state(), SeriesStore::State::unreachable);
    EXPECT_FALSE(rig.store->loaded());
    EXPECT_TRUE(rig.store->series().empty());
    EXPECT_EQ(rig.store->problem(), std::nullopt);

    run(rig.store->load(false));
    EXPECT_EQ(rig.sent("series_list"), 2);
    EXPECT_EQ(rig.store->state(), SeriesStore::State::ready);
    ASSERT_EQ(seriesIds(rig.store->series()), QStringList{"s1"});

    rig.cloud().script("rest/v1/rpc/series_list", {.status = 500, .times = 1});
    run(rig.store->load(true));
    EXPECT_EQ(rig.store->state(), SeriesStore::State::unreachable);
    EXPECT_EQ(seriesIds(rig.store->series()), QStringList{"s1"}) << "the list stays";
    run(rig.store->load(false));
    EXPECT_EQ(rig.sent("series_list"), 3);
    EXPECT_EQ(rig.store->state(), SeriesStore::State::unreachable);
}

// A list that is not a list of complete packs empties the store and still counts as loaded.
TEST(SeriesStore, AnUndecodableListEmptiesTheStore)
{
    const QByteArray replies[] = {
        R"({"id": "s1"})",
        R"([{"id": "s1", "name": "No date", "description": "", "author_name": "Bo", "source_lang": "en", "work_ids": [], "mine": false}])",
        R"([{"id": "s1", "name": "N", "description": "", "author_name": "Bo", "source_lang": "en", "work_ids": [1], "created_at": "2025-03-01T12:00:00Z", "mine": false}])",
    };
    for (const QByteArray& reply : replies) {
        SCOPED_TRACE(reply.constData());
        SeriesStoreRig rig;
        rig.market.market.addSeries({.id = "s0", .name = "Old"});
        run(rig.store->load(false));
        ASSERT_EQ(rig.store->series().size(), 1u);
        rig.cloud().script("rest/v1/rpc/series_list", {.status = 200, .body = reply, .times = 1});
        run(rig.store->load(true));
        EXPECT_TRUE(rig.store->series().empty());
        EXPECT_EQ(rig.store->state(), SeriesStore::State::ready);
        run(rig.store->load(false));
        EXPECT_EQ(rig.sent("series_list"), 2);
    }
}

// A new pack goes in front with the texts as typed and a null work when there is none; a changed
// pack keeps its place; `seriesByAuthor` keeps the list's order and finds nothing for no id.
TEST(SeriesStore, ChangesMergeInFrontOrInPlace)
{
    SeriesStoreRig rig;
    rig.market.signIn();
    const QString me = rig.market.account.userId();
    rig.market.market.addSeries({.id = "s1", .name = "First", .authorId = me});
    rig.market.market.addSeries({.id = "s2", .name = "Second", .authorId = std::nullopt});
    rig.market.market.addSeries({.id = "s3", .name = "Third", .authorId = me});
    run(rig.store->load(false));

    const std::optional<WorkSeries> made = run(rig.store->create(" Pack ", " about ", std::nullopt)).value.value_or(std::nullopt);
    ASSERT_TRUE(made);
    const FakeCloud::Request* sent = rig.last("series_create");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->json(), (QJsonObject{{"p_name", " Pack "}, {"p_description", " about "}, {"p_work", QJsonValue::Null},
                                         {"p_lang", "pt-BR"}}));
    EXPECT_EQ(seriesIds(rig.store->series()), (QStringList{made->id, "s1", "s2", "s3"}));
    EXPECT_TRUE(made->workIds.isEmpty());

    const WorkSeries third = rig.store->series()[3];
    const std::optional<WorkSeries> changed = run(rig.store->addWork("w-9", third)).value.value_or(std::nullopt);
    ASSERT_TRUE(changed);
    sent = rig.last("series_add_work");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->json(), (QJsonObject{{"p_series", "s3"}, {"p_work", "w-9"}}));
    EXPECT_EQ(seriesIds(rig.store->series()), (QStringList{made->id, "s1", "s2", "s3"}));
    EXPECT_EQ(rig.store->series()[3].workIds, QStringList{"w-9"});

    ASSERT_TRUE(run(rig.store->removeWork("w-9", third)).value.value_or(std::nullopt));
    EXPECT_TRUE(rig.store->series()[3].workIds.isEmpty());

    EXPECT_EQ(seriesIds(rig.store->seriesByAuthor(me)), (QStringList{made->id, "s1", "s3"}));
    EXPECT_TRUE(rig.store->seriesByAuthor(std::nullopt).empty()) << "packs without an author never match";
    EXPECT_EQ(rig.store->state(), SeriesStore::State::ready) << "changes leave the load state alone";
}

// Refusals become the pack sentences, any other failure its own sentence; an undecodable answer
// returns nothing without a sentence. The list never changes.
TEST(SeriesStore, RefusedChangesSayWhy)
{
    struct Case {
        const char* name;
        FakeCloud::Script script;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"bad_name", {.status = 400, .body = R"({"code": "P0001", "message": "bad_name"})"},
         "A pack needs a name of 60 characters or fewer."},
        {"bad_description", {.status = 400, .body = R"({"code": "P0001", "message": "bad_description"})"},
         "Keep the description under 400 characters."},
        {"not_yours", {.status = 403, .body = R"({"code": "P0001", "message": "not_yours"})"},
         "Only the author has permission to edit this series."},
        {"no_such_series", {.status = 400, .body = R"({"code": "P0001", "message": "no_such_series"})"},
         "That pack is no longer there."},
        {"another code", {.status = 400, .body = R"({"code": "P0001", "message": "odd_code"})"},
         CloudError::server("odd_code").message()},
        {"a dropped connection", {.drop = true}, CloudError(CloudError::Kind::offline).message()},
        {"an answer that is no pack", {.status = 200, .body = R"({"id": "s1"})"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesStoreRig rig;
        rig.market.signIn();
        rig.market.market.addSeries({.id = "s1", .name = "First", .authorId = rig.market.account.userId()});
        run(rig.store->load(false));
        const std::vector<WorkSeries> before = rig.store->series();
        rig.cloud().script("rest/v1/rpc/series_add_work", c.script);
        EXPECT_EQ(run(rig.store->addWork("w-1", before.front())).value.value_or(std::nullopt), std::nullopt);
        EXPECT_EQ(rig.store->problem(), c.problem);
        EXPECT_EQ(rig.store->series(), before);
    }
}

// The fake refuses what the real backend refuses, and the store keeps its sentence until the next
// change clears it.
TEST(SeriesStore, TheNextChangeClearsTheSentence)
{
    SeriesStoreRig rig;
    rig.market.signIn();
    rig.market.market.addSeries({.id = "s-bo", .name = "Bo's"});
    run(rig.store->load(false));
    EXPECT_FALSE(run(rig.store->addWork("w-1", rig.store->series().front())).value.value_or(std::nullopt));
    EXPECT_EQ(rig.store->problem(), std::optional<QString>("Only the author has permission to edit this series."));
    EXPECT_TRUE(run(rig.store->create("Mine", "", QString("w-1"))).value.value_or(std::nullopt));
    EXPECT_EQ(rig.store->problem(), std::nullopt);
    EXPECT_EQ(rig.store->series().front().workIds, QStringList{"w-1"});
}

// Signed out, a change fails before anything is posted.
TEST(SeriesStore, AChangeWhileSignedOutSaysSo)
{
    SeriesStoreRig rig;
    rig.market.market.addSeries({.id = "s1", .name = "First"});
    run(rig.store->load(false));
    EXPECT_EQ(run(rig.store->create("Pack", "", std::nullopt)).value.value_or(std::nullopt), std::nullopt);
    EXPECT_EQ(rig.store->problem(), std::optional<QString>(CloudError(CloudError::Kind::notSignedIn).message()));
    EXPECT_EQ(rig.sent("series_create"), 0);
    EXPECT_EQ(seriesIds(rig.store->series()), QStringList{"s1"});
}

// Another user signing in finds no list of the previous one's packs: the store counts as never
// loaded, and a load in flight for the previous user writes nothing.
TEST(SeriesStore, ANewUserStartsWithoutThePreviousUsersPacks)
{
    SeriesStoreRig rig;
    rig.market.signIn("a@example.com");
    rig.market.market.addSeries({.id = "s-a", .name = "A's", .authorId = rig.market.account.userId("a@example.com")});
    run(rig.store->load(false));
    ASSERT_TRUE(rig.store->series().front().mine);

    rig.cloud().script("rest/v1/rpc/series_list", {.hold = true, .times = 1});
    auto late = start(rig.store->load(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.cloud().heldCount() == 1; }, 60000));
    run(rig.market.account.account->signOut());
    EXPECT_TRUE(rig.store->series().empty());
    EXPECT_FALSE(rig.store->loaded());
    EXPECT_EQ(rig.store->state(), SeriesStore::State::idle);
    rig.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return late->finished; }));
    EXPECT_TRUE(rig.store->series().empty()) << "the previous user's answer is dropped";

    rig.market.signIn("b@example.com");
    run(rig.store->load(false));
    ASSERT_EQ(rig.store->series().size(), 1u);
    EXPECT_FALSE(rig.store->series().front().mine);
}

// Packs loaded in the moment between signing in and the account turning active mark none as the
// user's: once it is active the store counts as never loaded, the answer in flight is dropped, and
// the next load asks again as the user.
TEST(SeriesStore, PacksLoadedBeforeTheAccountIsActiveAreLoadedAgainForTheUser)
{
    SeriesStoreRig rig;
    const QString cat = rig.market.account.userId();
    rig.market.market.addSeries({.id = "s-cat", .name = "Cat's", .authorId = cat});
    rig.market.market.addSeries({.id = "s-bo", .name = "Bo's", .authorId = QStringLiteral("user-bo")});
    std::vector<SeriesStore::State> seen;
    QObject::connect(rig.store.get(), &SeriesStore::stateChanged, [&] { seen.push_back(rig.store->state()); });

    // The account's first look at the user is held: signed in, not active yet.
    rig.cloud().script("rest/v1/rpc/me", {.hold = true, .times = 1});
    ASSERT_TRUE(run(rig.market.account.account->sendCode(QStringLiteral("cat@example.com"), true)).value.value_or(false));
    auto verifying = start(rig.market.account.account->verify(
        QStringLiteral("cat@example.com"), rig.cloud().code(QStringLiteral("cat@example.com"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.cloud().heldCount() == 1; }, 60000));
    ASSERT_EQ(rig.market.account.account->state(), CloudAccount::State::pending);
    run(rig.store->load(false));
    ASSERT_EQ(rig.store->series().size(), 2u);
    EXPECT_FALSE(rig.store->series().front().mine);
    ASSERT_TRUE(rig.store->loaded());

    seen.clear();
    rig.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return verifying->finished; }));
    ASSERT_EQ(rig.market.account.account->state(), CloudAccount::State::active);
    EXPECT_FALSE(rig.store->loaded());
    EXPECT_EQ(seen, std::vector<SeriesStore::State>{SeriesStore::State::idle}) << "a page showing loads again";
    const int before = rig.sent("series_list");
    run(rig.store->load(false));
    EXPECT_EQ(rig.sent("series_list"), before + 1);
    const auto own = std::find_if(rig.store->series().begin(), rig.store->series().end(),
                                  [](const WorkSeries& s) { return s.id == u"s-cat"; });
    ASSERT_NE(own, rig.store->series().end());
    EXPECT_TRUE(own->mine);
}

