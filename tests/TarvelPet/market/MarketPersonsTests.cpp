// The Market's calls are their person's: one held in flight while that person signs out and
// another signs in ends without a word to the next person, and a share packed for the first
// person sends nothing with the next one's token. The person scope follows the client as the
// app's composer makes it.
#include "SheetRig.h"

#include "market/view/PieceActionsModel.h"
#include "market/view/WorkDetailModel.h"

#include "base/CloudAccountSupport.h"
#include "base/PersonScope.h"
#include "cloud/FollowPerson.h"
#include "../cloud/CloudTestSupport.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Nobody followed by the shared scope, now and once the test is over: the tests of this program
// run in one process, and the next one starts from nobody signed in, not this test's last person.
[[nodiscard]] auto nobodyFollowed()
{
    PersonScope::shared().follow(QString());
    return qScopeGuard([] { PersonScope::shared().follow(QString()); });
}

const QString second = QStringLiteral("dog@example.com");

// Signs the first person out and the second in, as two people on one computer do.
void changePerson(MarketRig& rig)
{
    run(rig.account.account->signOut());
    rig.signIn(second);
}

QCoro::Task<> like(MarketRig& rig)
{
    co_await rig.store->react(rig.listed(QStringLiteral("w-vase")), QStringLiteral("like"), true);
}

QCoro::Task<> comment(MarketRig& rig)
{
    co_await rig.store->addComment(rig.listed(QStringLiteral("w-vase")), QStringLiteral("So nice"), std::nullopt);
}

QCoro::Task<> install(MarketRig& rig)
{
    co_await rig.store->install(rig.listed(QStringLiteral("w-vase")), false);
}

QCoro::Task<> publish(MarketRig& rig)
{
    const QString folder = writeTestPackage(rig.home.file(QStringLiteral("pieces/cushion")), QStringLiteral("me/cushion"),
                                            QStringLiteral("Cushion"));
    co_await rig.store->publish(TarvelKit::ObjectPackage::load(folder), QStringLiteral("object"),
                                QStringLiteral("ornament"), QStringLiteral("Cushion"), QStringLiteral("Soft."),
                                QStringLiteral("open"), {}, std::nullopt, std::nullopt);
}

} // namespace

TEST(MarketPersons, ACallHeldAcrossAChangeOfPersonSaysNothingToTheNext)
{
    const struct {
        const char* name;
        QString held;
        QCoro::Task<> (*call)(MarketRig&);
    } routes[] = {
        {"a like", QStringLiteral("rest/v1/rpc/react"), like},
        {"a comment", QStringLiteral("rest/v1/rpc/comment_add"), comment},
        {"an install's download", QStringLiteral("storage/v1/object/public/works/w-vase/v1.tarvel"), install},
        {"a share's publishing", QStringLiteral("functions/v1/api/market/publish"), publish},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        const auto nobody = nobodyFollowed();
        MarketRig rig;
        QObject context;
        followPerson(*rig.account.rig.client, *rig.account.account, &context);
        rig.offer(QStringLiteral("w-vase"),
                  writeTestPackage(rig.home.file(QStringLiteral("vase")), QStringLiteral("bo/vase"), QStringLiteral("Vase")),
                  {.versionId = QStringLiteral("v1")});
        rig.signIn();
        rig.account.rig.cloud.script(route.held, {.hold = true, .times = 1});

        const auto outcome = start(route.call(rig));
        ASSERT_TRUE(spinUntil([&] { return rig.account.rig.cloud.heldCount() == 1; }));
        changePerson(rig);
        rig.account.rig.cloud.releaseHeld();
        ASSERT_TRUE(spinUntil([&] { return outcome->finished; }));

        EXPECT_FALSE(rig.store->problem().has_value()) << qPrintable(rig.store->problem().value_or(QString()));
        EXPECT_FALSE(rig.account.account->problem().has_value());
        EXPECT_TRUE(rig.leftInInstalls().isEmpty()) << qPrintable(rig.leftInInstalls().join(u' '));
    }
}

// A share whose packing outlasts its person: the next person's token carries none of it.
TEST(MarketPersons, ASharePackedForAPersonWhoLeftSendsNothing)
{
    const auto nobody = nobodyFollowed();
    MarketRig rig;
    QObject context;
    followPerson(*rig.account.rig.client, *rig.account.account, &context);
    rig.signIn();
    rig.account.rig.cloud.clearLog();

    const auto outcome = start(publish(rig));
    // The packing is on its worker now; the person leaves before it is back.
    ASSERT_FALSE(outcome->finished);
    startDetached(rig.account.account->signOut());
    rig.signIn(second);
    ASSERT_TRUE(spinUntil([&] { return outcome->finished; }));

    for (const FakeCloud::Request& request : rig.account.rig.cloud.requests()) {
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("storage/v1/object/works/"))) << qPrintable(request.path);
        EXPECT_NE(request.path, QStringLiteral("functions/v1/api/market/publish"));
    }
    EXPECT_FALSE(rig.store->problem().has_value()) << qPrintable(rig.store->problem().value_or(QString()));
    EXPECT_TRUE(rig.leftInInstalls().isEmpty()) << qPrintable(rig.leftInInstalls().join(u' '));
}

// The copy "Make Your Own" makes is its maker's, as a piece made here is: the next person at the
// computer is offered no Publish on it and the market refuses to publish it for them before
// anything is packed or sent; its maker publishes it as before.
TEST(MarketPersons, AMakeYourOwnCopyIsPublishedByItsMakerAlone)
{
    const auto nobody = nobodyFollowed();
    SheetRig rig;
    QObject context;
    followPerson(*rig.market.account.rig.client, *rig.market.account.account, &context);
    rig.market.account.account->ruleRemovals(rig.shelf());
    rig.market.signIn();
    rig.offerPackage(QStringLiteral("w-vase"), QStringLiteral("bo/vase"), QStringLiteral("Vase"));
    auto sheet = std::make_unique<WorkDetailModel>(rig.services());
    sheet->setWork(rig.market.listed(QStringLiteral("w-vase")));
    sheet->adapt();
    ASSERT_TRUE(spinUntil([&] { return !sheet->adapting(); }));
    ASSERT_EQ(rig.workbenches.size(), 1u);
    const TarvelKit::ObjectID copy(rig.workbenches.front());
    const auto publishCopy = [&] {
        const std::optional<TarvelKit::ObjectPackage> package = rig.shelf().templateFor(copy);
        EXPECT_TRUE(package);
        return run(rig.market.store->publish(*package, QStringLiteral("object"), QStringLiteral("ornament"),
                                             QStringLiteral("My Vase"), QStringLiteral("Mine."), QStringLiteral("open"),
                                             {}, std::nullopt, std::nullopt));
    };
    PieceActionsModel actions(nullptr, &rig.shelf());
    actions.setPieceId(copy.rawValue);
    EXPECT_TRUE(actions.publishable());

    changePerson(rig.market);
    EXPECT_FALSE(actions.publishable()) << "no Publish for the next person";
    rig.cloud().clearLog();
    const auto refused = publishCopy();
    ASSERT_TRUE(refused.value);
    EXPECT_FALSE(*refused.value);
    EXPECT_EQ(rig.market.store->problem(), std::optional<QString>(CloudMarket::madeHereByAnotherSentence()));
    for (const FakeCloud::Request& request : rig.cloud().requests()) {
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("storage/v1/object/works/"))) << qPrintable(request.path);
        EXPECT_NE(request.path, QStringLiteral("functions/v1/api/market/publish"));
    }

    run(rig.market.account.account->signOut());
    rig.market.signIn();
    rig.market.store->clearProblem();
    EXPECT_TRUE(actions.publishable());
    const auto published = publishCopy();
    ASSERT_TRUE(published.value);
    EXPECT_TRUE(*published.value) << qPrintable(rig.market.store->problem().value_or(QString()));
}
