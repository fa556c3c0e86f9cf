// The Friends page drawn offscreen light and dark over the fake backend: the sign-in gate, no
// friends and a friend's detail (PNGs under screenshots/friends in the build
// folder).

#include "FriendsPageRig.h"

#include "UiProbes.h"

#include "ui/DS.h"

using namespace UiProbes;

TEST(FriendsPageView, RendersGateEmptyAndAFriendLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        {
            FriendsPageRig out;
            ASSERT_TRUE(out.load()) << out.harness.errors().toStdString();
            EXPECT_TRUE(out.shown("friendsGate"));
            EXPECT_FALSE(out.shown("friendsColumn"));
            const QImage image = out.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                                           QStringLiteral("friends-gate-") + friendsLook(dark)));
            EXPECT_TRUE(near(image.pixelColor(4, image.height() - 4), token(ds::ColorToken::background, dark)));
        }
        {
            FriendsPageRig none;
            none.social.signIn();
            ASSERT_TRUE(none.load()) << none.harness.errors().toStdString();
            EXPECT_FALSE(none.shown("friendsGate"));
            EXPECT_TRUE(none.shown("friendsColumn"));
            EXPECT_TRUE(none.shown("friendsNone"));
            none.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                       QStringLiteral("friends-none-") + friendsLook(dark)));
        }
        {
            FriendsPageRig one;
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
                                      QStringLiteral("friends-friend-") + friendsLook(dark)));

        }
    }
    DS::shared().setDark(false);
}
