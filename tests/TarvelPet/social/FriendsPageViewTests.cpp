// The Friends page drawn offscreen light and dark over the fake backend: the sign-in gate, no
// friends and a friend's detail (PNGs under screenshots/friends in the build
// folder).

#include "FriendsPageRig.h"

#include "UiProbes.h"

#include "cloud/models/CloudRecord.h"
#include "ui/DS.h"
#include "ui/Formats.h"
#include "ui/EngineNetwork.h"

#include <QAccessible>
#include <QClipboard>
#include <QQmlComponent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QGuiApplication>
#include <QTest>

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

// A friend's pet with a name of 200 characters: the birthday sentence ends in "…" before "Bring a
// Cake" and inside its card, and the sentence itself holds the name cut, not all of it. Light and dark.
TEST(FriendsPageView, ALongNameInTheBirthdayCardEndsBeforeTheCake)
{
    const QString name = QStringLiteral("Mochi") + QString(195, u'W');
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        FriendsPageRig rig;
        rig.social.signIn();
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        CloudPetCard mochi;
        mochi.id = QStringLiteral("pet-mochi");
        mochi.code = QStringLiteral("MOCHI");
        mochi.name = name;
        mochi.birthday = QStringLiteral("2020-06-10");
        bo.pets = {mochi};
        rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        ASSERT_TRUE(rig.shown("birthdayCard"));
        ASSERT_TRUE(rig.shown("bringCake"));
        QQuickItem* root = rig.harness.window()->contentItem();
        QQuickItem* title = findItem(root, QStringLiteral("birthdayTitle"));
        QQuickItem* cake = findItem(root, QStringLiteral("bringCake"));
        QQuickItem* card = findItem(root, QStringLiteral("birthdayCard"));
        ASSERT_TRUE(title && cake && card);
        const QString sentence = title->property("text").toString();
        EXPECT_FALSE(sentence.contains(name));
        EXPECT_TRUE(sentence.contains(QStringLiteral("Mochi")));
        EXPECT_TRUE(sentence.contains(u'\u2026'));
        EXPECT_TRUE(title->property("truncated").toBool()) << "the sentence is cut on screen too";
        const QRectF drawn = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        const QRectF button = cake->mapRectToScene(QRectF(0, 0, cake->width(), cake->height()));
        const QRectF banner = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        EXPECT_LE(drawn.right(), button.left());
        EXPECT_LE(drawn.right(), banner.right());
        rig.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                  QStringLiteral("friends-long-birthday-") + friendsLook(dark)));
    }
    DS::shared().setDark(false);
}

// The three gestures carry their icons (a tick once done today) and their hover help; the icon
// is drawn in the button's label colour beside the title.
TEST(FriendsPageView, GesturesShowTheirIconsAndHelp)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        FriendsPageRig rig;
        rig.social.signIn();
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        bo.bond = CloudFriendBond{.days = 40, .level = 2, .next = 60, .today = std::nullopt};
        bo.doneToday = QStringList{QStringLiteral("pawprint")};
        rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        const QImage image = rig.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                                       QStringLiteral("friends-gestures-") + friendsLook(dark)));
        struct Case {
            const char* button;
            const char* symbol;
            const char* help;
            bool enabled;
        } cases[] = {
            {"thing-pat", "hand-heart", "Pat", true},
            {"thing-treat", "cookie", "Treat", true},
            {"thing-pawprint", "check", "Done for today. Again tomorrow.", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            QQuickItem* button = rig.item(QString::fromLatin1(c.button));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->property("symbol").toString(), QString::fromLatin1(c.symbol));
            EXPECT_EQ(button->property("help").toString(), QString::fromLatin1(c.help));
            EXPECT_EQ(button->isEnabled(), c.enabled);
            QQuickItem* icon = findItem(button, QStringLiteral("thingIcon"));
            ASSERT_TRUE(icon);
            EXPECT_TRUE(icon->property("source").toString().startsWith(QStringLiteral("image://icon/") + c.symbol + u'?'));
            // Some pixel of the icon's square stands out from the button's surface.
            const QRectF box = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
            const QRectF whole = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            const QColor surface = image.pixelColor(int(whole.left()) + 4, int(whole.center().y()));
            bool drawn = false;
            for (int y = int(box.top()); y < int(box.bottom()) && !drawn; ++y)
                for (int x = int(box.left()); x < int(box.right()) && !drawn; ++x)
                    drawn = !near(image.pixelColor(x, y), surface, 40);
            EXPECT_TRUE(drawn) << "no icon drawn";
        }
    }
    DS::shared().setDark(false);
}

// A friend's pet stands on its card where a black coat and a white one both show, in light and
// dark.
TEST(FriendsPageView, AFriendsPetStandsWhereBlackAndWhiteCoatsShow)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        FriendsPageRig rig;
        rig.social.signIn();
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        CloudPetCard tom;
        tom.id = QStringLiteral("pet-tom");
        tom.code = QStringLiteral("TP-TOM");
        tom.name = QStringLiteral("Tom");
        tom.species = QStringLiteral("cat");
        bo.pets = {tom};
        rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        rig.model->select(bo.userId);
        QQuickItem* portrait = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            portrait = findItem(rig.harness.window()->contentItem(), QStringLiteral("petPortrait"));
            return portrait && portrait->isVisible() && portrait->width() > 0;
        }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(rig.harness.window()); }, 60000));
        const QImage image = rig.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                                       QStringLiteral("friends-pet-card-") + friendsLook(dark)));
        EXPECT_TRUE(coatsShowAround(image, portrait));
    }
    DS::shared().setDark(false);
}

// A friend's pet paired from its card opens the litter sheet in the page's popup at the sheet's
// own size, on its surface, centred on the page; closing the pairing closes it.
TEST(FriendsPageView, TheLitterSheetOpensAtItsSizeOnItsSurface)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        FriendsPageRig rig;
        rig.social.signIn();
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        CloudPetCard tom;
        tom.id = QStringLiteral("pet-tom");
        tom.code = QStringLiteral("TP-TOM");
        tom.name = QStringLiteral("Tom");
        tom.species = QStringLiteral("cat");
        bo.pets = {tom};
        rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        rig.model->pair(QVariant::fromValue(tom));
        QQuickItem* overlay = rig.harness.window()->contentItem();
        QQuickItem* sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = findItem(overlay, QStringLiteral("litterSheet"))) != nullptr; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible() && sheet->width() == 720; }, 60000));
        EXPECT_EQ(sheet->height(), 664);
        const QRectF box = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
        EXPECT_NEAR(box.center().x(), 500, 1);
        EXPECT_NEAR(box.center().y(), 380, 1);
        const QImage image = rig.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                                       QStringLiteral("friends-litter-sheet-") + friendsLook(dark)));
        // Inside the sheet, clear of its content, is its surface (under no scrim).
        EXPECT_TRUE(near(image.pixelColor(int(box.left()) + 4, int(box.bottom()) - 20), token(ds::ColorToken::surface, dark)));
        // A screen reader hears a dialog named by the sheet's title and reads every text in it.
        QQuickItem* loader = sheet->parentItem();
        ASSERT_TRUE(loader && loader->parentItem());
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(loader->parentItem());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("A Litter With \u2068Bo\u2069"));
        const QStringList unnamed = unnamedInteractive(rig.harness.window());
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(readsEveryText(rig.harness.window(), sheet));
        rig.model->closePairing();
        ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(overlay, QStringLiteral("litterSheet")) == nullptr || !sheet->isVisible(); }, 60000));
    }
    DS::shared().setDark(false);
}

// A screen reader reads every text the page shows in each of its states: signed out, without
// friends, and with a friend who asks back, visits and has pets (or none shared); the friend's
// name is the detail's heading.
TEST(FriendsPageView, AScreenReaderReadsEveryTextInEachState)
{
    CloudFriend bo;
    bo.userId = QStringLiteral("user-bo");
    bo.name = QStringLiteral("Bo");
    bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
    bo.bond = CloudFriendBond{.days = 40, .level = 2, .next = 60, .today = std::nullopt};
    CloudPetCard mochi;
    mochi.id = QStringLiteral("pet-mochi");
    mochi.code = QStringLiteral("MOCHI");
    mochi.name = QStringLiteral("Mochi");
    mochi.species = QStringLiteral("cat");
    mochi.birthday = QStringLiteral("2020-06-10");
    CloudFriend shy = bo;
    shy.userId = QStringLiteral("user-shy");
    shy.name = QStringLiteral("Shy");
    shy.pets = {};
    bo.pets = {mochi};
    CloudRequest cy;
    cy.userId = QStringLiteral("user-cy");
    cy.name = QStringLiteral("Cy");
    CloudVisit visit;
    visit.id = 1;
    visit.from.name = QStringLiteral("Di");
    visit.pet = mochi;
    visit.pet.name = QStringLiteral("Tofu");
    visit.until = QDateTime(QDate(2027, 6, 10), QTime(12, 0), QTimeZone::utc());
    struct Case {
        const char* name;
        bool signedIn;
        std::vector<CloudFriend> friends;
        std::vector<CloudRequest> incoming;
        std::vector<CloudVisit> visits;
        // An item the state shows.
        const char* shown;
    };
    const Case cases[] = {
        {"signed out", false, {}, {}, {}, "friendsGate"},
        {"no friends", true, {}, {}, {}, "friendsNone"},
        {"a friend with a pet, a request and a visitor", true, {bo}, {cy}, {visit}, "birthdayCard"},
        {"a friend without pets", true, {shy}, {}, {}, "noPets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FriendsPageRig rig;
        if (c.signedIn)
            rig.social.signIn();
        rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), c.friends, c.incoming, c.visits, {});
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QString::fromLatin1(c.shown)); }, 60000));
        QQuickItem* page = rig.item(QStringLiteral("page"));
        ASSERT_TRUE(page);
        EXPECT_TRUE(readsEveryText(rig.harness.window(), page));
        if (!c.friends.empty()) {
            QQuickItem* detail = rig.item(QStringLiteral("friendDetail"));
            QQuickItem* name = findItem(detail, QStringLiteral("friendName"));
            ASSERT_TRUE(name);
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(name);
            ASSERT_TRUE(node);
            EXPECT_EQ(node->role(), QAccessible::Heading);
            EXPECT_EQ(node->text(QAccessible::Name), c.friends.front().name);
        }
    }
}

// The visitors' line tells until when in hours and minutes, as the user's locale writes them:
// never the seconds.
TEST(FriendsPageView, AVisitorsLineSaysTheHourAndMinuteItLeaves)
{
    CloudFriend bo;
    bo.userId = QStringLiteral("user-bo");
    bo.name = QStringLiteral("Bo");
    bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
    CloudVisit visit;
    visit.id = 1;
    visit.from.name = QStringLiteral("Di");
    visit.pet.id = QStringLiteral("pet-tofu");
    visit.pet.name = QStringLiteral("Tofu");
    visit.until = QDateTime(QDate(2027, 6, 10), QTime(5, 45, 51), QTimeZone::systemTimeZone());
    FriendsPageRig rig;
    rig.social.signIn();
    rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {visit}, {});
    ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("visitLine")); }, 60000));
    const QString line = rig.item(QStringLiteral("visitLine"))->property("text").toString();
    const QString time = Formats::date(visit.until, Formats::hourMinute);
    EXPECT_TRUE(line.endsWith(QStringLiteral(", until ") + time)) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("51"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("45"))) << line.toStdString();
}

namespace {

CloudLitter viewLitter(const char* id, const char* friendName, const char* status, bool askedByMe)
{
    CloudLitter litter;
    litter.id = QString::fromLatin1(id);
    litter.friendName = QString::fromLatin1(friendName);
    litter.status = QString::fromLatin1(status);
    litter.askedByMe = askedByMe;
    litter.requestedAt = QDateTime(QDate(2027, 6, 1), QTime(12, 0), QTimeZone::utc());
    CloudPetCard mine, theirs;
    mine.id = QStringLiteral("pet-nori");
    mine.name = QStringLiteral("Nori");
    theirs.id = QStringLiteral("pet-tom");
    theirs.name = QStringLiteral("Tom");
    litter.parents = {mine, theirs};
    return litter;
}

QStringList textsNamed(QQuickItem* scope, const QString& name)
{
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name && item->isVisible())
            out.append(item->property("text").toString());
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(scope);
    return out;
}

} // namespace

// The column over the fake backend: the whole friend code (wrapped, selectable, copied), the
// litter requests and friend requests waiting for the user ("Somebody" for a request without a
// name), the hint about ID cards, and the line naming who has not answered yet.
TEST(FriendsPageView, TheColumnShowsTheCodeTheRequestsAndWhoIsWaiting)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        FriendsPageRig rig;
        const QString me = rig.social.signIn(QStringLiteral("a-rather-long-address-for-a-code@example.com"));
        rig.social.social.addUser(QStringLiteral("user-ed"), QStringLiteral("Ed"));
        rig.social.social.befriend(me, QStringLiteral("user-bo"));
        rig.social.social.befriend(me, QStringLiteral("user-cy"));
        rig.social.social.addRequest(QStringLiteral("user-di"), me); // Di has no name
        rig.social.social.addRequest(me, QStringLiteral("user-ed"));
        run(rig.social.store->refresh());
        ASSERT_GT(rig.social.store->friendCode().size(), 24);
        rig.litters = {viewLitter("w1", "Cy", "requested", false), viewLitter("w2", "Bo", "requested", true)};
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        QQuickItem* column = rig.item(QStringLiteral("friendsColumn"));
        ASSERT_TRUE(column);

        // The code, whole and inside its card.
        QQuickItem* code = rig.item(QStringLiteral("friendCode"));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->property("text").toString(), rig.social.store->friendCode());
        EXPECT_TRUE(code->property("selectByMouse").toBool());
        EXPECT_TRUE(code->property("readOnly").toBool());
        EXPECT_LE(code->property("contentWidth").toDouble(), code->width() + 0.5) << "the code runs past its place";
        const QRectF codeBox = code->mapRectToScene(QRectF(0, 0, code->width(), code->height()));
        QQuickItem* card = rig.item(QStringLiteral("friendCodeCard"));
        EXPECT_LE(codeBox.right(), card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).right());
        EXPECT_GT(code->height(), 22) << "a code this long wraps onto a second line";

        EXPECT_TRUE(rig.shown(QStringLiteral("idCardHint")));
        EXPECT_EQ(textsNamed(column, QStringLiteral("requestName")), QStringList{QStringLiteral("Somebody")});
        EXPECT_EQ(findItem(column, QStringLiteral("requestAvatar"))->property("name").toString(), "Somebody");
        EXPECT_EQ(rig.item(QStringLiteral("waitingLine"))->property("text").toString(), "Waiting for Ed to answer.");
        EXPECT_TRUE(rig.shown(QStringLiteral("litterRequests")));
        QQuickItem* request = rig.item(QStringLiteral("litterRequest"));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->property("text").toString(), "Cy: Nori & Tom") << "only the request waiting for the user";
        EXPECT_TRUE(readsEveryText(rig.harness.window(), column));
        rig.harness.grab(shotPath(QStringLiteral("screenshots/friends"), QStringLiteral("friends-column-") + friendsLook(dark)));

        // A litter request shows its friend; Copy puts the whole code on the clipboard.
        ASSERT_EQ(rig.model->selectedId(), "user-bo");
        QMetaObject::invokeMethod(request, "clicked");
        EXPECT_EQ(rig.model->selectedId(), "user-cy");
        QGuiApplication::clipboard()->clear();
        QMetaObject::invokeMethod(rig.item(QStringLiteral("copyCode")), "clicked");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), rig.social.store->friendCode());
    }
    DS::shared().setDark(false);
}

// A refreshed litter list keeps the cards and tiles of the litters that stay: a kitten's name
// being typed survives, and a new litter gets a card of its own.
TEST(FriendsPageView, ARefreshedLitterListKeepsWhatIsBeingTyped)
{
    FriendsPageRig rig;
    rig.social.signIn();
    CloudFriend cy;
    cy.userId = QStringLiteral("user-cy");
    cy.name = QStringLiteral("Cy");
    rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {cy}, {}, {}, {});
    CloudLitter born = viewLitter("b1", "Cy", "born", true);
    born.size = 2;
    CloudLitterKitten nodo;
    nodo.id = QStringLiteral("k1");
    nodo.name = QStringLiteral("Nodo");
    nodo.mine = true;
    nodo.state = QStringLiteral("succeeded");
    nodo.step = QStringLiteral("s1");
    CloudLitterKitten mido = nodo;
    mido.id = QStringLiteral("k2");
    mido.name = QStringLiteral("Mido");
    mido.mine = false;
    mido.state = QStringLiteral("submitted");
    born.kittens = {nodo, mido};
    rig.litters = {born};
    ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
    QQuickItem* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = rig.item(QStringLiteral("kittenName"))) && friendsItemShown(field); }, 60000));
    field->setProperty("text", QStringLiteral("Momo"));
    QQuickItem* card = rig.item(QStringLiteral("litterCard"));

    // The other kitten is drawn meanwhile, and a new request comes in ahead of the litter.
    rig.litters[0].kittens[1].state = QStringLiteral("succeeded");
    rig.litters.insert(rig.litters.begin(), viewLitter("w1", "Cy", "requested", false));
    emit rig.model->littersChanged();
    QCoreApplication::processEvents();

    EXPECT_EQ(rig.item(QStringLiteral("kittenName")), field);
    EXPECT_EQ(field->property("text").toString(), "Momo");
    QStringList titles;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("litterCard"))
            titles.append(item->property("litter").value<CloudLitter>().id);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(rig.item(QStringLiteral("friendDetail")));
    EXPECT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles.contains("w1"));
    bool kept = false;
    walk = [&](QQuickItem* item) {
        kept = kept || item == card;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(rig.item(QStringLiteral("friendDetail")));
    EXPECT_TRUE(kept) << "the born litter's card was made anew";
}

// Names from other users on the Friends page, straight from the stand-in backend: markup, a picture
// tag pointing at a local server, a right-to-left override and 64 KiB of text, as a friend's name
// and as a stranger's friend request. Every text item that shows such a name shows it as plain
// text, whole, and the picture is never asked for.
namespace {

// Every text item in the window (the page and its pop-ups) whose text holds `marker`.
QList<QQuickItem*> hostileTextsHolding(QQuickWindow* window, const QString& marker)
{
    // By the item tree: delegates a view made are no QObject children of it.
    QList<QQuickItem*> out;
    QList<QQuickItem*> todo{window->contentItem()};
    while (!todo.isEmpty()) {
        QQuickItem* item = todo.takeLast();
        todo << item->childItems();
        if (item->inherits("QQuickText") && item->property("text").toString().contains(marker))
            out << item;
    }
    return out;
}

} // namespace

TEST(FriendsPageHostileNames, NamesShowAsPlainTextAndFetchNothing)
{
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&web, &QTcpServer::newConnection, &web, [&] {
        while (QTcpSocket* socket = web.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const QString picture = QStringLiteral("http://127.0.0.1:%1/cat.png").arg(web.serverPort());
    struct Case {
        const char* name;
        QString text;
        QString marker; // a part of the name that any text showing it holds
    };
    const Case cases[] = {
        {"markup", QStringLiteral("<b>Bold</b> Bo"), QStringLiteral("<b>Bold</b>")},
        {"a picture tag", QStringLiteral("<img src=\"%1\" width=9000 height=9000>Bo").arg(picture), QStringLiteral("<img src=")},
        {"a link", QStringLiteral("<a href=\"https://example.org\">Open</a>"), QStringLiteral("<a href=")},
        // The override goes where the name enters: what shows is the name without it.
        {"a right-to-left override", QStringLiteral("\u202Eob the cat"), QStringLiteral("ob the cat")},
        {"64 KiB", QStringLiteral("<i>") + QString(1 << 16, u'B'), QStringLiteral("<i>BBBB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FriendsPageRig rig;
        const QString me = rig.social.signIn();
        rig.social.social.addUser(QStringLiteral("user-evil"), c.text);
        rig.social.social.befriend(me, QStringLiteral("user-evil"));
        rig.social.social.addUser(QStringLiteral("user-stranger"), c.text);
        rig.social.social.addRequest(QStringLiteral("user-stranger"), me);
        run(rig.social.store->loadFriends());
        ASSERT_EQ(rig.social.store->friends().size(), 1u);
        // The name as the backend's records keep it: whole, or cut to the records' longest text.
        const QString kept = cloudText(c.text);
        ASSERT_EQ(rig.social.store->friends().front().name, kept);
        const qint64 refusedBefore = EngineNetwork::refusedCount();
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("friendsColumn"); }, 60000));
        ASSERT_FALSE(rig.harness.grab().isNull());

        // The friend's row, the request's row and the friend's detail show the name.
        const QList<QQuickItem*> texts = hostileTextsHolding(rig.harness.window(), c.marker);
        EXPECT_GE(texts.size(), 2);
        for (QQuickItem* text : texts) {
            SCOPED_TRACE(text->objectName().toStdString());
            EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
            // Whole, or whole inside a sentence of ours.
            EXPECT_TRUE(text->property("text").toString().contains(kept));
        }

        // A picture the engine is asked for after the page was drawn is the only one it refused:
        // nothing the names point at was asked for.
        QQmlComponent sentinel(&rig.harness.engine());
        sentinel.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(picture + QStringLiteral("?after")).toUtf8(), QUrl());
        std::unique_ptr<QObject> after(sentinel.create());
        ASSERT_TRUE(after);
        ASSERT_TRUE(QTest::qWaitFor([&] { return after->property("status").toInt() == 3; }, 60000));
        EXPECT_EQ(EngineNetwork::refusedCount(), refusedBefore + 1);
        EXPECT_EQ(connections, 0);
    }
}

// The Visit menu is as wide as its widest row: the sentence shown while none of the user's pets is
// in the account fits whole, in light and dark.
TEST(FriendsPageView, TheVisitMenuShowsItsLongestRowWhole)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(friendsLook(dark).toStdString());
        DS::shared().setDark(dark);
        FriendsPageRig rig;
        rig.social.signIn();
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        bo.since = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        rig.social.store->applyFixtures(QStringLiteral("TP-CAT"), {bo}, {}, {}, {});
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        QQuickItem* send = rig.item(QStringLiteral("sendPet"));
        ASSERT_TRUE(send);
        auto* menu = rig.harness.root()->findChild<QObject*>(QStringLiteral("sendMenu"));
        ASSERT_TRUE(menu);
        QMetaObject::invokeMethod(send, "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 60000));
        auto* none = menu->findChild<QQuickItem*>(QStringLiteral("noAccountPets"));
        ASSERT_TRUE(none);
        ASSERT_TRUE(QTest::qWaitFor([&] { return none->isVisible() && none->width() > 0; }, 60000));
        auto* text = none->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(text);
        const double room = none->width() - none->property("leftPadding").toDouble()
                            - none->property("rightPadding").toDouble();
        EXPECT_GE(room + 0.5, text->implicitWidth()) << "the row's text is cut";
        EXPECT_GE(menu->property("width").toDouble() + 0.5,
                  none->implicitWidth() + menu->property("leftPadding").toDouble()
                      + menu->property("rightPadding").toDouble());
        rig.harness.grab(shotPath(QStringLiteral("screenshots/friends"),
                                  QStringLiteral("friends-visit-menu-") + friendsLook(dark)));
    }
    DS::shared().setDark(false);
}
