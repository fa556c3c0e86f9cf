// The Friends page drawn offscreen light and dark over the fake backend: the sign-in gate, no
// friends and a friend's detail (PNGs under screenshots/friends in the build
// folder).

#include "SocialRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include "platform/Clock.h"
#include "social/FriendsPageModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QQmlContext>
#include <QQuickItem>

using namespace UiProbes;

namespace {

struct FriendsViewRig {
    SocialRig social;
    ManualClock clock{QDateTime(QDate(2027, 6, 10), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<FriendsPageModel> model;
    QmlHarness harness;

    FriendsViewRig()
    {
        FriendsPageServices services;
        services.social = social.store.get();
        // The friends are the test's own: no refresh replaces them.
        services.refresh = []() -> QCoro::Task<> { co_return; };
        services.pause = [](std::chrono::milliseconds) -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::hours(1));
        };
        services.packages = [] { return std::vector<TarvelKit::ObjectPackage>{}; };
        services.clock = &clock;
        services.zone = QTimeZone::utc();
        model = std::make_unique<FriendsPageModel>(services);
    }

    bool load()
    {
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty("friendsModel", model.get());
        harness.engine().rootContext()->setContextProperty("friendsSocial", social.store.get());
        harness.engine().rootContext()->setContextProperty("friendsAccount", social.account.account.get());
        return harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 1000; height: 760
                FriendsPage {
                    objectName: "page"
                    anchors.fill: parent
                    model: friendsModel
                    social: friendsSocial
                    account: friendsAccount
                }
            })");
    }

    QQuickItem* item(const QString& name) { return findItem(qobject_cast<QQuickItem*>(harness.root()), name); }
    bool shown(const QString& name)
    {
        QQuickItem* found = item(name);
        if (!found)
            return false;
        for (QQuickItem* up = found; up; up = up->parentItem()) {
            if (!up->isVisible())
                return false;
        }
        return true;
    }
};

QString friendsMode(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

TEST(FriendsPageView, RendersGateEmptyAndAFriendLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsMode(dark).toStdString());
        DS::shared().setDark(dark);
        {
            FriendsViewRig out;
            ASSERT_TRUE(out.load()) << out.harness.errors().toStdString();
            EXPECT_TRUE(out.shown("friendsGate"));
            EXPECT_FALSE(out.shown("friendsColumn"));
            const QImage image = out.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                                           QStringLiteral("friends-gate-") + friendsMode(dark)));
            EXPECT_TRUE(near(image.pixelColor(4, image.height() - 4), token(ds::ColorToken::background, dark)));
        }
        {
            FriendsViewRig none;
            none.social.signIn();
            ASSERT_TRUE(none.load()) << none.harness.errors().toStdString();
            EXPECT_FALSE(none.shown("friendsGate"));
            EXPECT_TRUE(none.shown("friendsColumn"));
            EXPECT_TRUE(none.shown("friendsNone"));
            none.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                       QStringLiteral("friends-none-") + friendsMode(dark)));
        }
        {
            FriendsViewRig one;
            one.social.signIn();
            CloudFriend bo;
            bo.userId = QStringLiteral("user-bo");
            bo.name = QStringLiteral("Bo");
            bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
            bo.bond = CloudFriendBond{.days = 40, .level = 2, .next = 60, .today = std::nullopt};
            bo.doneToday = QStringList{QStringLiteral("pawprint")};
            CloudPetCard mochi;
            mochi.id = QStringLiteral("pet-mochi");
            mochi.code = QStringLiteral("MOCHI");
            mochi.name = QStringLiteral("Mochi");
            mochi.birthday = QStringLiteral("2020-06-10");
            bo.pets = {mochi};
            one.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
            ASSERT_TRUE(one.load()) << one.harness.errors().toStdString();
            EXPECT_TRUE(one.shown("friendDetail"));
            EXPECT_FALSE(one.shown("friendsNone"));
            EXPECT_TRUE(one.shown("birthdayCard")) << "Mochi's birthday is today";
            EXPECT_TRUE(one.shown("bringCake"));
            EXPECT_TRUE(one.shown("thing-pat"));
            EXPECT_FALSE(one.shown("noPets"));
            one.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                      QStringLiteral("friends-friend-") + friendsMode(dark)));

        }
    }
    DS::shared().setDark(false);
}
