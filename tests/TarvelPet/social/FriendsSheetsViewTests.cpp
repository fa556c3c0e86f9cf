// The Friends page's sheets and small views drawn offscreen light and dark (PNGs under
// screenshots/friends in the build folder): the filled bond hearts, the removal dialog reached and
// pressed through its buttons, the keepsakes sheet on both tabs, and the public page sheet fresh,
// while it makes the clip, published with its link, and with a problem.

#include "FriendsPageRig.h"

#include "FakeBackupBackend.h"
#include "UiProbes.h"

#include "platform/Clock.h"
#include "social/view/FriendsPageModel.h"
#include "base/CloudError.h"
#include "social/view/PublicPageModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <ObjectManifest.h>

#include <QCoro/QCoroSignal>
#include <QAccessible>
#include <QJsonArray>
#include <QQmlContext>
#include <QQuickItem>
#include <QTimer>

using namespace UiProbes;

namespace {

// Joins the picture's name, a dash and the look's name, and shotPath turns that into a path under
// screenshots/friends. The look is part of the name, so that the light and dark passes of one test
// keep separate pictures.
QString sheetsShot(const QString& name, bool dark)
{
    return shotPath(QStringLiteral("screenshots/friends"), name + u'-' + friendsLook(dark));
}

// The Friends page over the fake with Bo as the one friend.
struct SheetsPageRig : FriendsPageRig {
    // Sets the friendship up on both sides: in the fake cloud, which answers the requests, and in
    // the store, which feeds the page. Signing in comes first because befriend needs the account's
    // user id. Both sides must use the same id, "user-bo"; the removal test looks for it in the
    // request body.
    SheetsPageRig()
    {
        social.signIn();
        social.social.befriend(social.account.userId(), QStringLiteral("user-bo"));
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        // A bond in the middle of its range: level 2 after 40 days, with the next step at 60, and
        // no value for today.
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
        // The look is set on the shared DS object before the QML is loaded, so the sheet's colours
        // and the expected tokens come from the same look. It outlives this pass, which is why the
        // test ends by setting light again.
        DS::shared().setDark(dark);
        // The three levels cover none, some and more than there are hearts. At 0 no index is below
        // the level, so all four are faint; at 2 hearts 0 and 1 are accent; at 7 every index from
        // 0 to 3 is below the level, so all four are accent.
        for (const int level : {0, 2, 7}) {
            SCOPED_TRACE(level);
            QmlHarness harness;
            // The provider has to be on the engine before the QML loads, since the icons are
            // requested through the engine as soon as the items exist.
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
            // The first 4 is where the QML above places the row, 14 is the step from one heart to
            // the next and 6 reaches the middle of a heart. The points are (10,10), (24,10),
            // (38,10) and (52,10), all inside the 64 by 20 rectangle. Moving the row in the QML
            // means changing these numbers too.
            const auto heartCentre = [](int i) { return QPoint(4 + i * 14 + 6, 4 + 6); };
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // A new picture is taken on each poll, because an icon that arrives later
                    // shows up only in a later grab. One wrong heart rejects the whole picture, so
                    // all four must be right in the same frame.
                    shot = harness.grab();
                    for (int i = 0; i < 4; ++i) {
                        const QColor want = i < level ? accent : faint;
                        if (!near(shot.pixelColor(heartCentre(i)), want, 12))
                            return false;
                    }
                    return true;
                },
                60000))
                << "heart colours at level " << level;
            // Level 2 is the one of the three that shows both colours in a single picture. The
            // shot saved is the last one grabbed, which is the one that passed the check.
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
        // Each case gets its own rig, so Bo is a friend again and the request counts start from
        // nothing. The check for exactly one request below depends on that.
        SheetsPageRig rig;
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        // askRemoval takes no friend as an argument, so the page must already be showing Bo's
        // detail when it is called.
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("friendDetail"))); }, 60000));
        rig.model->askRemoval();
        // The button can be found before the dialog has finished appearing, so finding it is not
        // enough: the wait below also asks that it is shown and enabled before the mouse press.
        QQuickItem* button = rig.item(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(button) && button->isEnabled(); }, 60000));
        // The picture and the screen reader checks run in the first case alone, while the dialog
        // is still open. QByteArray compares the characters; comparing the two const char pointers
        // directly would compare addresses.
        if (QByteArray(c.button) == "removeFriend") {
            rig.harness.grab(sheetsShot(QStringLiteral("friends-removal"), false));
            // A screen reader hears a dialog named by its question and reads its sentence.
            EXPECT_TRUE(readsEveryText(rig.harness.window(), rig.harness.window()->contentItem()));
            QQuickItem* question = button;
            // Climbs from the button to the item that Qt Quick Controls puts around a popup's
            // content, since that item carries the dialog's accessible role and name. The class is
            // private to Qt, so it is matched by its name. If no such parent exists the loop ends
            // on null and the assertion after it fails.
            while (question && !question->inherits("QQuickPopupItem"))
                question = question->parentItem();
            ASSERT_TRUE(question);
            QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(question);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->role(), QAccessible::Dialog);
            EXPECT_EQ(dialog->text(QAccessible::Name), rig.model->removalTitle());
            // Needed beside the comparison above, which would also hold if the name and the title
            // were both empty.
            EXPECT_FALSE(rig.model->removalTitle().isEmpty());
        }
        // Both counts are taken right before the click, so that Cancel can be judged by what
        // changed and not by an assumed zero.
        const int removes = rig.social.requestsTo(QStringLiteral("friend_remove"));
        const int blocks = rig.social.requestsTo(QStringLiteral("block_user"));
        ASSERT_TRUE(rig.harness.click(QString::fromLatin1(c.button)));
        if (c.procedure) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.social.requestsTo(QString::fromLatin1(c.procedure)) == 1; }, 60000));
            const FakeCloud::Request* sent = rig.social.lastTo(QString::fromLatin1(c.procedure));
            ASSERT_TRUE(sent);
            // The body is searched as raw text for Bo's id, so this does not depend on the name of
            // the field that carries it.
            EXPECT_TRUE(sent->body.contains("user-bo")) << sent->body.toStdString();
        }
        // Waiting for the button to disappear comes before the final checks, so for Cancel the
        // counts are compared after the dialog has closed and include anything sent while it was
        // closing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !friendsItemShown(button); }, 60000)) << "the dialog closes";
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
            // Left empty when full is false, so the same two handlers then answer with empty lists
            // and the sheet shows its empty texts.
            QJsonArray cards, guests;
            if (full) {
                // The cards differ where the display can differ: card 2 is the one that was not
                // hosted, and card 3 has a pet name with tags in it, which a text item that
                // guesses its format could take for markup.
                for (int i = 1; i <= 3; ++i)
                    cards.append(QJsonObject{{"id", i},
                                             {"path", QStringLiteral("user-x/postcards/%1.png").arg(i)},
                                             {"at", "2027-03-05T10:00:00Z"},
                                             {"hosted", i != 2},
                                             {"host", "Cy"},
                                             {"guest", "Bo"},
                                             {"pet_name", i == 3 ? QJsonValue("<b>x</b>") : QJsonValue("Mochi")}});
                // The third guest is called "%1", the mark that QString::arg replaces. A sentence
                // built by chained arg calls would put the next value into the name instead of
                // showing it.
                for (const char* name : {"Mochi", "Bean", "%1"})
                    guests.append(QJsonObject{
                        {"pet", QJsonObject{{"id", QString::fromLatin1(name)}, {"code", "C"}, {"name", QString::fromLatin1(name)}}},
                        {"owner", "Bo"},
                        {"visits", 3},
                        {"first", "2027-01-02T09:00:00Z"},
                        {"last", "2027-02-02T09:00:00Z"}});
            }
            // Both handlers are added before the page loads, so they are in place when the sheet
            // asks. They capture the arrays by value and build a fresh reply for each request, so
            // opening the sheet a second time gets the same data.
            rig.social.cloud().addRPC(QStringLiteral("my_postcards"), [cards](const FakeCloud::Request&, const FakeCloud::Caller&) {
                return FakeCloud::Reply::json(cards);
            });
            rig.social.cloud().addRPC(QStringLiteral("my_guestbook"), [guests](const FakeCloud::Request&, const FakeCloud::Caller&) {
                return FakeCloud::Reply::json(guests);
            });
            ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("keepsakesButton"))); }, 60000));
            ASSERT_TRUE(rig.harness.click(QStringLiteral("keepsakesButton")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("keepsakesTabs"))); }, 60000));
            // The guestbook is requested as soon as the sheet opens, although the postcards tab is
            // the one in front. The count of one is also the base for the count of two after
            // reopening.
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.social.requestsTo(QStringLiteral("my_guestbook")) == 1; }, 60000));
            // The sheet is handled as a plain QObject, with its properties and methods reached by
            // name. Renaming "model", "visible", "open" or "close" in the QML would therefore fail
            // here at run time and not at compile time.
            QObject* sheet = rig.harness.find(QStringLiteral("keepsakesSheet"));
            ASSERT_TRUE(sheet);
            auto* keepsakes = sheet->property("model").value<QObject*>();
            ASSERT_TRUE(keepsakes);

            if (full) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("postcardGrid"))); }, 60000));
                QQuickItem* grid = rig.item(QStringLiteral("postcardGrid"));
                QList<QQuickItem*> tiles;
                // Only children named "postcardTile" are kept, so that a helper item under the
                // same parent does not count as a tile. The order of childItems is taken as the
                // order of the postcards.
                for (QQuickItem* child : grid->childItems())
                    if (child->objectName() == QLatin1String("postcardTile"))
                        tiles << child;
                ASSERT_EQ(tiles.size(), 3);
                // Two columns of equal width, 16 apart; the third tile starts the second row.
                EXPECT_NEAR(tiles[0]->width(), (grid->width() - 16) / 2, 0.5);
                // Measures the step between the columns. In a grid 500 wide, for example, a tile
                // is (500 - 16) / 2 = 242 wide and the second starts 258 after the first. Half a
                // pixel of tolerance allows for fractional widths.
                EXPECT_NEAR(tiles[1]->x() - tiles[0]->x(), tiles[0]->width() + 16, 0.5);
                EXPECT_EQ(tiles[2]->x(), tiles[0]->x());
                // The row gap is 20, not the 16 between columns, and the sum assumes that the
                // first row starts at y 0 of the grid.
                EXPECT_NEAR(tiles[2]->y(), tiles[0]->height() + 20, 0.5);
            } else {
                EXPECT_TRUE(friendsItemShown(rig.item(QStringLiteral("noPostcards"))));
            }
            rig.harness.grab(sheetsShot(QStringLiteral("keepsakes-postcards-") + (full ? "full" : "empty"), dark));
            QQuickItem* tabs = rig.item(QStringLiteral("keepsakesTabs"));
            // The sheet's own item is two parents above the tabs. Wrapping the tabs in another
            // item would make this point at the wrong one; the dialog role checked below would
            // show it.
            QQuickItem* sheetItem = tabs->parentItem()->parentItem();
            QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheetItem);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->role(), QAccessible::Dialog);
            EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Postcards & Guestbook"));
            EXPECT_TRUE(readsEveryText(rig.harness.window(), sheetItem)) << "the postcards";

            // The tab is switched through the model and not by a click, so what follows covers the
            // guestbook's content, not the tab buttons. It also leaves the sheet on the guestbook
            // for the reopening check at the end.
            keepsakes->setProperty("tab", QStringLiteral("guestbook"));
            if (full) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("guestbookCard"))); }, 60000));
                int separators = 0;
                // A std::function lets the walk call itself by name. It adds one for a separator
                // that is shown and nothing for a hidden one, so a row may own a separator and
                // hide it.
                std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
                    separators += i->objectName() == QLatin1String("guestSeparator") && friendsItemShown(i);
                    for (QQuickItem* child : i->childItems())
                        walk(child);
                };
                walk(rig.item(QStringLiteral("guestbookCard")));
                // Three guests need two lines between them; a visible line after the last guest
                // would make it three.
                EXPECT_EQ(separators, 2);
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(rig.item(QStringLiteral("noGuests"))); }, 60000));
            }
            rig.harness.grab(sheetsShot(QStringLiteral("keepsakes-guestbook-") + (full ? "full" : "empty"), dark));
            EXPECT_TRUE(readsEveryText(rig.harness.window(), sheetItem)) << "the guestbook";

            // Closing and opening again starts on the postcards and loads again.
            QMetaObject::invokeMethod(sheet, "close");
            // The sheet has to be fully hidden before it is opened again, since a call to open
            // during the closing would not be a clean second opening.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 60000));
            QMetaObject::invokeMethod(sheet, "open");
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.social.requestsTo(QStringLiteral("my_guestbook")) == 2; }, 60000));
            // The model object is the same one that was set to the guestbook above, so reading
            // "postcards" here means the opening itself reset the tab.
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
        // The fake backup shares the account's cloud and is installed before signing in, so it is
        // already there for whatever the sign-in starts.
        backup.install();
        ASSERT_TRUE(account.signIn());
        TempFolder temp;
        const QString root = temp.file(QStringLiteral("me__tofu"));
        // The pet's cloud id and code live in this file inside the package. It must be written
        // before the sheet asks for the pet, because the registered function below dereferences
        // the result of CloudPet::read without testing it.
        writeTestFile(root + QStringLiteral("/source/cloud.json"), R"({"id":"cloud-tofu","code":"TOFU-7"})");
        const TarvelKit::ObjectPackage pet(root, TarvelKit::ObjectManifest::pet(
                                                     TarvelKit::ObjectID(QStringLiteral("me/tofu")),
                                                     TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tofu")}},
                                                     QStringLiteral("sit"), 1.0, 0));

        PublicPageEnvironment& app = PublicPageEnvironment::app();
        // app refers to the one environment that the sheet's model uses, while saved is a full
        // copy of it. The functions set below hold references to locals of this pass, so the copy
        // is put back at the end of the pass, before those locals go away.
        const PublicPageEnvironment saved = app;
        // A plain pointer to a client that the account rig still owns; the rig must live as long
        // as the environment holds it.
        app.client = account.rig.client.get();
        app.registered = [](TarvelKit::ObjectPackage package) -> QCoro::Task<CloudPet> { co_return *CloudPet::read(package); };
        app.backUp = [](TarvelKit::ObjectID) -> QCoro::Task<> { co_return; };
        // Has no wait in it, so the clip would be finished at once. Nothing in this test presses
        // the main button; the publish test below uses a version that can be held.
        app.lifeClip = [](TarvelKit::ObjectPackage, QString path) -> QCoro::Task<> {
            writeTestFile(path, "clip");
            co_return;
        };
        app.clipFolder = [&] { return std::optional<QString>(temp.path()); };
        // Ignores the id it is asked for and returns the same pet each time, so the packageId in
        // the QML is matched to the package by this test and not by a lookup.
        app.package = [&](const QString&) { return std::optional<TarvelKit::ObjectPackage>(pet); };
        app.languages = [] { return QStringList{QStringLiteral("en")}; };
        app.webDomain = [] { return QStringLiteral("tarvel.example"); };
        app.capture = [](const QString&) {};

        QmlHarness harness;
        registerIconProvider(harness.engine());
        // The environment is complete before the sheet is created, so anything the sheet reads
        // while it is being built already comes from the functions above.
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(harness.item(QStringLiteral("publicPageMain"))); }, 60000));
        EXPECT_TRUE(friendsItemShown(harness.item(QStringLiteral("publicPageMakePrivate"))));
        EXPECT_FALSE(friendsItemShown(harness.item(QStringLiteral("publicPageLinkBox"))));
        EXPECT_EQ(harness.item(QStringLiteral("publicPageMain"))->property("text").toString(), QStringLiteral("Make Public"));
        harness.grab(sheetsShot(QStringLiteral("public-page-fresh"), dark));

        app = saved;
    }
    DS::shared().setDark(false);
}

namespace {

// Whether the rectangle of `item` in the shot holds a pixel near `colour` (text and icons are drawn
// with anti-aliasing, so some pixel in them is the colour itself).
bool publicPageDrawsColour(const QImage& shot, const QQuickItem* item, const QColor& colour, int tolerance = 24)
{
    // A missing item counts as not drawn, so a caller that polls simply tries again or times out.
    if (!item)
        return false;
    // Scene coordinates are used directly as pixel positions, which holds for a picture with one
    // pixel per unit.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The area is widened to whole pixels, so 10.4 to 20.2 becomes pixels 10 to 20, and then cut
    // to the picture so that no pixel outside it is read. If nothing is left, bottom is above top,
    // the loops do not run and the answer is false.
    const QRect pixels = area.toAlignedRect().intersected(shot.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (UiProbes::near(shot.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

} // namespace

// The publish step as a person sees it, pressed with the mouse: while the clip is made the main
// button says so and both buttons are disabled; once published the link shows without "https://"
// in the text colour, "Copy" and "Open" hand over the whole address, and the main button becomes
// "Update Clip"; a failed update shows its sentence beside the warning icon and keeps the link.
TEST(FriendsSheetsView, PublicPagePublishStepLightAndDark)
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

        // The clip maker waits for the test to let it finish, or fails when told to.
        QTimer clipGate;
        // One start lets one clip through. A repeating timer would go on firing and would release
        // the second clip before the test has looked at the working state.
        clipGate.setSingleShot(true);
        bool clipFails = false;
        QStringList copied;
        std::vector<QUrl> opened;
        PublicPageEnvironment& app = PublicPageEnvironment::app();
        const PublicPageEnvironment saved = app;
        app.client = account.rig.client.get();
        app.registered = [](TarvelKit::ObjectPackage package) -> QCoro::Task<CloudPet> { co_return *CloudPet::read(package); };
        app.backUp = [](TarvelKit::ObjectID) -> QCoro::Task<> { co_return; };
        app.lifeClip = [&](TarvelKit::ObjectPackage, QString path) -> QCoro::Task<> {
            // The file is written before the wait, so it is there in both outcomes, success and
            // failure.
            writeTestFile(path, "clip");
            // Suspends until the timer's next timeout. A timeout that fires before this line is
            // reached is missed, so the test starts the timer only after the sheet shows that work
            // has begun.
            co_await qCoro(&clipGate, &QTimer::timeout);
            // Read after the wait, through the closure that app.lifeClip holds, so the environment
            // must not be put back while a clip is still waiting.
            if (clipFails)
                throw CloudError(CloudError::Kind::offline);
        };
        app.clipFolder = [&] { return std::optional<QString>(temp.path()); };
        app.package = [&](const QString&) { return std::optional<TarvelKit::ObjectPackage>(pet); };
        app.languages = [] { return QStringList{QStringLiteral("en")}; };
        app.webDomain = [] { return QStringLiteral("tarvel.example"); };
        app.capture = [](const QString&) {};
        // Copying and opening are recorded here instead of reaching the clipboard or a browser, so
        // the test can compare the exact addresses.
        app.copy = [&](const QString& text) { copied << text; };
        app.open = [&](const QUrl& url) { opened.push_back(url); };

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
        QMetaObject::invokeMethod(sheet, "open");
        // Looks the item up again on each call, so parts that the sheet creates later are found
        // too.
        const auto item = [&](const char* name) { return harness.item(QString::fromLatin1(name)); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(item("publicPageMain")) && item("publicPageMain")->isEnabled(); }, 60000));

        // Making the clip.
        // The sheet is drawn, on its background, as tall as its content.
        QQuickItem* column = item("publicPageColumn");
        ASSERT_TRUE(column && column->parentItem());
        // The bottom edge of the main button must lie within the sheet. A button at y 300 that is
        // 32 high, for example, needs a sheet at least 332 high.
        EXPECT_GE(column->parentItem()->height(), item("publicPageMain")->mapToItem(column->parentItem(), QPointF(0, 0)).y()
                                                      + item("publicPageMain")->height());
        QImage shot;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shot = harness.grab();
            // A point 8 to the left of the explanation lies in the sheet's margin, where no letter
            // can cover the background.
            const QPointF inside = item("publicPageExplanation")->mapToScene(QPointF(-8, 0));
            return UiProbes::near(shot.pixelColor(inside.toPoint()), token(ds::ColorToken::background, dark));
        }, 60000)) << "the sheet's background is not drawn";
        ASSERT_TRUE(harness.click(QStringLiteral("publicPageMain")));
        // The label ends in the single ellipsis character, not three dots. On failure the message
        // prints the label found and the model's problem, which tells a publish that failed early
        // from one that never started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("publicPageMain")->property("text").toString() == QStringLiteral("Making the Clip…"); }, 60000))
            << item("publicPageMain")->property("text").toString().toStdString() << " / "
            << sheet->property("model").value<QObject*>()->property("problem").toString().toStdString();
        EXPECT_FALSE(item("publicPageMain")->isEnabled());
        EXPECT_FALSE(item("publicPageMakePrivate")->isEnabled());
        EXPECT_FALSE(friendsItemShown(item("publicPageLinkBox")));
        harness.grab(sheetsShot(QStringLiteral("public-page-working"), dark));

        // Published.
        clipGate.start(0);
        // The link box was hidden during the work, so its appearance marks the end of publishing,
        // and the checks below can follow without waiting.
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(item("publicPageLinkBox")); }, 60000));
        EXPECT_EQ(item("publicPageMain")->property("text").toString(), QStringLiteral("Update Clip"));
        EXPECT_TRUE(item("publicPageMain")->isEnabled());
        EXPECT_TRUE(friendsItemShown(item("publicPageMakePrivate")));
        EXPECT_FALSE(friendsItemShown(item("publicPageProblem")));
        QQuickItem* link = item("publicPageLink");
        ASSERT_TRUE(link);
        // The domain comes from webDomain and the last part from the code in cloud.json, so this
        // also covers the way from the package file to the address.
        EXPECT_EQ(link->property("text").toString(), QStringLiteral("tarvel.example/p/TOFU-7"));
        // The whole link fits beside its buttons, in the box.
        const QRectF box = item("publicPageLinkBox")->mapRectToScene(QRectF(0, 0, item("publicPageLinkBox")->width(), item("publicPageLinkBox")->height()));
        for (const char* inside : {"publicPageLink", "publicPageCopy", "publicPageOpen"}) {
            SCOPED_TRACE(inside);
            QQuickItem* part = item(inside);
            ASSERT_TRUE(part);
            EXPECT_TRUE(box.contains(part->mapRectToScene(QRectF(0, 0, part->width(), part->height()))));
        }
        // The rectangles above say nothing about text running past its own item, so the width of
        // the drawn text is compared with the item's width as well.
        EXPECT_LE(link->property("contentWidth").toReal(), link->width());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shot = harness.grab();
            return publicPageDrawsColour(shot, link, token(ds::ColorToken::text, dark));
        }, 60000)) << "the link is not drawn in the text colour";
        harness.grab(sheetsShot(QStringLiteral("public-page-published"), dark));
        // A screen reader hears the sheet as a dialog named by its title, and every button by name.
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(column->parentItem());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Tofu's Public Page")) << column->parentItem()->metaObject()->className() << " title " << column->parentItem()->property("title").toString().toStdString();
        // The comparison with an empty list prints the names of the offenders when it fails, which
        // a check on the count would not.
        EXPECT_EQ(unnamedInteractive(harness.window()), QStringList());

        // Tab walks the sheet as it reads, top to bottom and left to right, and stays inside it;
        // Shift+Tab walks back.
        item("sheetClose")->forceActiveFocus(Qt::TabFocusReason);
        const QStringList order = {QStringLiteral("sheetClose"), QStringLiteral("publicPageCopy"),
                                   QStringLiteral("publicPageOpen"), QStringLiteral("publicPageMakePrivate"),
                                   QStringLiteral("publicPageMain")};
        // The named buttons in the order Tab (or Shift+Tab) reaches them, each once; false when the
        // focus leaves the sheet on the way.
        const auto walkTabs = [&](Qt::KeyboardModifiers modifiers, QStringList& reached) {
            // Once the focus has been outside the column this stays false, even if a later press
            // brings it back in.
            bool inside = true;
            // Twice the number of buttons, ten presses, leaves room for other stops between them.
            // With exactly five stops the first five rounds fill the list, and the second lap adds
            // no name but still checks that the focus stays inside.
            for (int i = 0; i < 2 * int(order.size()); ++i) {
                QQuickItem* focused = harness.window()->activeFocusItem();
                inside = inside && focused && column->isAncestorOf(focused);
                // The focus is read before the key is pressed, so the button the walk starts from
                // is the first one in the list.
                if (focused && order.contains(focused->objectName()) && !reached.contains(focused->objectName()))
                    reached << focused->objectName();
                QTest::keyClick(harness.window(), Qt::Key_Tab, modifiers);
            }
            return inside;
        };
        QStringList forward;
        EXPECT_TRUE(walkTabs(Qt::NoModifier, forward)) << "Tab left the sheet";
        EXPECT_EQ(forward, order);
        // The way back has to start from the last button, because the starting button heads the
        // list that is compared with the reversed order.
        item("publicPageMain")->forceActiveFocus(Qt::TabFocusReason);
        QStringList backward;
        EXPECT_TRUE(walkTabs(Qt::ShiftModifier, backward)) << "Shift+Tab left the sheet";
        EXPECT_EQ(backward, QStringList(order.rbegin(), order.rend()));

        ASSERT_TRUE(harness.click(QStringLiteral("publicPageCopy")));
        ASSERT_TRUE(harness.click(QStringLiteral("publicPageOpen")));
        // Comparing the whole list also shows that Copy wrote once and that Open copied nothing.
        EXPECT_EQ(copied, QStringList{QStringLiteral("https://tarvel.example/p/TOFU-7")});
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://tarvel.example/p/TOFU-7")));

        // A failed update: the sentence beside the warning icon, the link kept.
        clipFails = true;
        ASSERT_TRUE(harness.click(QStringLiteral("publicPageMain")));
        // The button was enabled until this click, so seeing it disabled means the update has
        // begun. Without this wait the timer could fire before the clip maker is listening.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item("publicPageMain")->isEnabled(); }, 60000));
        clipGate.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return friendsItemShown(item("publicPageProblem")); }, 60000));
        EXPECT_TRUE(item("publicPageMain")->isEnabled());
        EXPECT_TRUE(friendsItemShown(item("publicPageLinkBox")));
        EXPECT_EQ(item("publicPageMain")->property("text").toString(), QStringLiteral("Update Clip"));
        QQuickItem* problem = item("publicPageProblem");
        // The parts are taken by position: the icon first, the sentence second. Changing their
        // order in the QML, or putting an item before them, breaks the checks below.
        const QList<QQuickItem*> parts = problem->childItems();
        ASSERT_GE(parts.size(), 2);
        // The expected sentence is built from the same kind of error that the clip maker throws,
        // so a change of its wording does not break the test.
        EXPECT_EQ(parts.at(1)->property("text").toString(), CloudError(CloudError::Kind::offline).message());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shot = harness.grab();
            // Both colours must be found in the same picture. The icon is held to a tolerance of
            // 12, tighter than the default of 24 used for the sentence.
            return publicPageDrawsColour(shot, parts.at(0), token(ds::ColorToken::warning, dark), 12)
                   && publicPageDrawsColour(shot, parts.at(1), token(ds::ColorToken::text, dark));
        }, 60000)) << "the warning icon or the sentence is not drawn";
        harness.grab(sheetsShot(QStringLiteral("public-page-problem"), dark));

        // Puts the saved functions back while the timer, the lists and the folder they refer to
        // still exist; the next pass then saves and replaces a clean set.
        app = saved;
    }
    DS::shared().setDark(false);
}
