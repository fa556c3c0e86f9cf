// The Friends page's sheets and small views drawn offscreen light and dark (PNGs under
// screenshots/friends in the build folder): the filled bond hearts, the removal dialog reached and
// pressed through its buttons, the keepsakes sheet on both tabs, and the public page sheet.

#include "FriendsPageRig.h"

#include "FakeBackupBackend.h"
#include "UiProbes.h"

#include "platform/Clock.h"
#include "social/FriendsPageModel.h"
#include "social/PublicPageModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <ObjectManifest.h>

#include <QJsonArray>
#include <QQmlContext>
#include <QQuickItem>

using namespace UiProbes;

namespace {

QString sheetsShot(const QString& name, bool dark)
{
    return shotPath(QStringLiteral("screenshots/friends"), name + u'-' + friendsLook(dark));
}

// The Friends page over the fake with Bo as the one friend.
struct SheetsPageRig : FriendsPageRig {
    SheetsPageRig()
    {
        social.signIn();
        social.social.befriend(social.account.userId(), QStringLiteral("user-bo"));
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        bo.bond = CloudFriendBond{.days = 40, .level = 2, .next = 60, .today = std::nullopt};
        social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
    }

    QQuickItem* item(const QString& name) const { return harness.item(name); }
};

} // namespace

// Four filled hearts: the first `level` in the accent colour, the others faint; the middle of each
// heart is painted, not only its outline.
TEST(FriendsSheetsView, BondHeartsAreFilled)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        for (const int level : {0, 2, 7}) {
            SCOPED_TRACE(level);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(QStringLiteral("import QtQuick\nimport TarvelPet\nRectangle { width: 64; "
                                                        "height: 20; color: DS.color.background; BondHearts { "
                                                        "objectName: \"hearts\"; x: 4; y: 4; level: %1 } }")
                                             .arg(level)
                                             .toUtf8()))
                << harness.errors().toStdString();
            QQuickItem* hearts = harness.item(QStringLiteral("hearts"));
            ASSERT_TRUE(hearts);
            // Wait for the icon images (they load on Qt Quick's image threads).
            QImage shot;
            const QColor accent = token(ds::ColorToken::accent, dark);
            const QColor faint = token(ds::ColorToken::textFaint, dark);
            const auto heartCentre = [](int i) { return QPoint(4 + i * 14 + 6, 4 + 6); };
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    shot = harness.grab();
                    for (int i = 0; i < 4; ++i) {
                        const QColor want = i < level ? accent : faint;
                        if (!near(shot.pixelColor(heartCentre(i)), want, 12))
                            return false;
                    }
                    return true;
                },
                5000))
                << "heart colours at level " << level;
            if (level == 2)
                shot.save(sheetsShot(QStringLiteral("bond-hearts"), dark));
        }
    }
    DS::shared().setDark(false);
}

// The removal dialog's own buttons: Remove Friend and Block send their request and close it;
// Cancel sends nothing.
TEST(FriendsSheetsView, RemovalDialogButtonsDoWhatTheySay)
{
    const struct {
        const char* button;
        const char* procedure; // nullptr: nothing is sent
    } cases[] = {{"removeFriend", "friend_remove"}, {"blockFriend", "block_user"}, {"cancelRemoval", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        SheetsPageRig rig;
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("friendDetail"))); }, 5000));
        rig.model->askRemoval();
        QQuickItem* button = rig.item(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(button) && button->isEnabled(); }, 5000));
        if (QByteArray(c.button) == "removeFriend")
            rig.harness.grab(sheetsShot(QStringLiteral("friends-removal"), false));
        const int removes = rig.social.requestsTo(QStringLiteral("friend_remove"));
        const int blocks = rig.social.requestsTo(QStringLiteral("block_user"));
        ASSERT_TRUE(rig.harness.click(QString::fromLatin1(c.button)));
        if (c.procedure) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.social.requestsTo(QString::fromLatin1(c.procedure)) == 1; }, 10000));
            const FakeCloud::Request* sent = rig.social.lastTo(QString::fromLatin1(c.procedure));
            ASSERT_TRUE(sent);
            EXPECT_TRUE(sent->body.contains("user-bo")) << sent->body.toStdString();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !friendsItemShown(button); }, 5000)) << "the dialog closes";
        EXPECT_FALSE(rig.model->removing().has_value());
        if (!c.procedure) {
            EXPECT_EQ(rig.social.requestsTo(QStringLiteral("friend_remove")), removes);
            EXPECT_EQ(rig.social.requestsTo(QStringLiteral("block_user")), blocks);
        }
    }
}

// The keepsakes sheet opened from the column's button, on both tabs, empty and full.
TEST(FriendsSheetsView, KeepsakesSheetBothTabsLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        for (const bool full : {false, true}) {
            SCOPED_TRACE(full ? "full" : "empty");
            SheetsPageRig rig;
            QJsonArray cards, guests;
            if (full) {
                for (int i = 1; i <= 3; ++i)
                    cards.append(QJsonObject{{"id", i},
                                             {"path", QStringLiteral("user-x/postcards/%1.png").arg(i)},
                                             {"at", "2027-03-05T10:00:00Z"},
                                             {"hosted", i != 2},
                                             {"host", "Cy"},
                                             {"guest", "Bo"},
                                             {"pet_name", i == 3 ? QJsonValue("<b>x</b>") : QJsonValue("Mochi")}});
                for (const char* name : {"Mochi", "Bean", "%1"})
                    guests.append(QJsonObject{
                        {"pet", QJsonObject{{"id", QString::fromLatin1(name)}, {"code", "C"}, {"name", QString::fromLatin1(name)}}},
                        {"owner", "Bo"},
                        {"visits", 3},
                        {"first", "2027-01-02T09:00:00Z"},
                        {"last", "2027-02-02T09:00:00Z"}});
            }
            rig.social.cloud().addRPC(QStringLiteral("my_postcards"), [cards](const FakeCloud::Request&, const FakeCloud::Caller&) {
                return FakeCloud::Reply::json(cards);
            });
            rig.social.cloud().addRPC(QStringLiteral("my_guestbook"), [guests](const FakeCloud::Request&, const FakeCloud::Caller&) {
                return FakeCloud::Reply::json(guests);
            });
            ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("keepsakesButton"))); }, 5000));
            ASSERT_TRUE(rig.harness.click(QStringLiteral("keepsakesButton")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("keepsakesTabs"))); }, 5000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.social.requestsTo(QStringLiteral("my_guestbook")) == 1; }, 10000));
            QObject* sheet = rig.harness.find(QStringLiteral("keepsakesSheet"));
            ASSERT_TRUE(sheet);
            auto* keepsakes = sheet->property("model").value<QObject*>();
            ASSERT_TRUE(keepsakes);

            if (full) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("postcardGrid"))); }, 5000));
                QQuickItem* grid = rig.item(QStringLiteral("postcardGrid"));
                QList<QQuickItem*> tiles;
                for (QQuickItem* child : grid->childItems())
                    if (child->objectName() == QLatin1String("postcardTile"))
                        tiles << child;
                ASSERT_EQ(tiles.size(), 3);
                // Two columns of equal width, 16 apart; the third tile starts the second row.
                EXPECT_NEAR(tiles[0]->width(), (grid->width() - 16) / 2, 0.5);
                EXPECT_NEAR(tiles[1]->x() - tiles[0]->x(), tiles[0]->width() + 16, 0.5);
                EXPECT_EQ(tiles[2]->x(), tiles[0]->x());
                EXPECT_NEAR(tiles[2]->y(), tiles[0]->height() + 20, 0.5);
            } else {
                EXPECT_TRUE(friendsItemShown(rig.item(QStringLiteral("noPostcards"))));
            }
            rig.harness.grab(sheetsShot(QStringLiteral("keepsakes-postcards-") + (full ? "full" : "empty"), dark));

            keepsakes->setProperty("tab", QStringLiteral("guestbook"));
            if (full) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("guestbookCard"))); }, 5000));
                int separators = 0;
                std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
                    separators += i->objectName() == QLatin1String("guestSeparator") && friendsItemShown(i);
                    for (QQuickItem* child : i->childItems())
                        walk(child);
                };
                walk(rig.item(QStringLiteral("guestbookCard")));
                EXPECT_EQ(separators, 2);
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("noGuests"))); }, 5000));
            }
            rig.harness.grab(sheetsShot(QStringLiteral("keepsakes-guestbook-") + (full ? "full" : "empty"), dark));

            // Closing and opening again starts on the postcards and loads again.
            QMetaObject::invokeMethod(sheet, "close");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 5000));
            QMetaObject::invokeMethod(sheet, "open");
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.social.requestsTo(QStringLiteral("my_guestbook")) == 2; }, 10000));
            EXPECT_EQ(keepsakes->property("tab").toString(), QStringLiteral("postcards"));
        }
    }
    DS::shared().setDark(false);
}

// The public page sheet: a registered pet opens with "Make Public" and "Make Private" and no link.
TEST(FriendsSheetsView, PublicPageSheetLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        AccountRig account;
        FakeBackupBackend backup{account.rig.cloud};
        backup.install();
        ASSERT_TRUE(account.signIn());
        TempFolder temp;
        const QString root = temp.file(QStringLiteral("me__tofu"));
        writeTestFile(root + QStringLiteral("/source/cloud.json"), R"({"id":"cloud-tofu","code":"TOFU-7"})");
        const TarvelKit::ObjectPackage pet(root, TarvelKit::ObjectManifest::pet(
                                                     TarvelKit::ObjectID(QStringLiteral("me/tofu")),
                                                     TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tofu")}},
                                                     QStringLiteral("sit"), 1.0, 0));

        PublicPageServices& app = PublicPageServices::app();
        const PublicPageServices saved = app;
        app.client = account.rig.client.get();
        app.registered = [](TarvelKit::ObjectPackage package) -> QCoro::Task<CloudPet> { co_return *CloudPet::read(package); };
        app.backUp = [](TarvelKit::ObjectID) -> QCoro::Task<> { co_return; };
        app.lifeClip = [](TarvelKit::ObjectPackage, QString path) -> QCoro::Task<> {
            writeTestFile(path, "clip");
            co_return;
        };
        app.clipFolder = [&] { return std::optional<QString>(temp.path()); };
        app.package = [&](const QString&) { return std::optional<TarvelKit::ObjectPackage>(pet); };
        app.languages = [] { return QStringList{QStringLiteral("en")}; };
        app.webDomain = [] { return QStringLiteral("tarvel.example"); };
        app.capture = [](const QString&) {};

        QmlHarness harness;
        registerIconProvider(harness.engine());
        const bool loaded = harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 760; height: 600
                color: DS.color.background
                PublicPageSheet { objectName: "sheet"; packageId: "me/tofu" }
            })");
        ASSERT_TRUE(loaded) << harness.errors().toStdString();
        QObject* sheet = harness.find(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet);
        auto* model = qobject_cast<PublicPageModel*>(sheet->property("model").value<QObject*>());
        ASSERT_TRUE(model);
        QMetaObject::invokeMethod(sheet, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(harness.item(QStringLiteral("publicPageMain"))); }, 5000));
        EXPECT_TRUE(friendsItemShown(harness.item(QStringLiteral("publicPageMakePrivate"))));
        EXPECT_FALSE(friendsItemShown(harness.item(QStringLiteral("publicPageLinkBox"))));
        EXPECT_EQ(harness.item(QStringLiteral("publicPageMain"))->property("text").toString(), QStringLiteral("Make Public"));
        harness.grab(sheetsShot(QStringLiteral("public-page-fresh"), dark));

        app = saved;
    }
    DS::shared().setDark(false);
}
