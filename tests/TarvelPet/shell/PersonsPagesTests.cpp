// Pages are a person's. The whole app over the stand-in backend: the second person signs in once
// on a fresh start, every page is shown to them, and what every store of the composition's list
// of per-person stores holds for them is noted; they sign out. The first person signs in, visits
// every page of the main window and every route of the Studio, opens the sheets each holds (those
// its Loaders make too), types into every text field with keys and flips every choice, begins a
// pet in the Studio, asks to share a piece and opens a pet's plan page, and asks for a friend with
// a call the backend holds; then signs out, and the second person signs in again on the same
// computer before the held call is answered. Every page, shown again, holds nothing of what was
// typed, every choice is back where it stood before, the Studio is on its landing page, and every
// store of the composition's list holds what it held on the fresh start — whether or not it
// joined the person scope. The first person, back, finds the pet in the making again. The walk
// finds the fields, sheets and stores itself, so a field, sheet or store added later is covered
// too.
//
// The Settings page is left out: its switches are this computer's settings, kept for whoever uses
// it.
//
// A second case shows the check can fail: a store left out of the person scope is named by it.
// Each case starts the whole app with its shared stores, which a process makes only once (each
// runs in a process of its own).
#include "AppStart.h"
#include "FakeAccountBackend.h"
#include "FakeBackupBackend.h"
#include "FakeCloud.h"
#include "FakeHallBackend.h"
#include "FakeLitterBackend.h"
#include "FakeMarketBackend.h"
#include "FakeSocialBackend.h"
#include "MainWindowProbe.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "ScopedEnv.h"
#include "Settled.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "base/PersonScope.h"
#include "cloud/CloudAccount.h"
#include "market/ShareToMarket.h"
#include "social/CloudSocial.h"
#include "toollab/ToolWebEngine.h"
#include "shell/AppComposition.h"
#include "shell/MainWindowModel.h"
#include "shell/WindowScenes.h"
#include "shell/compose/PersonStores.h"
#include "studio/Studio.h"
#include "ui/PageLife.h"
#include "world/Shelf.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace personspagestest {

constexpr int patience = 60000;
const QString first = QStringLiteral("me@example.com");
const QString second = QStringLiteral("other@example.com");
const QString typed = QStringLiteral("TYPED-BY-THE-FIRST");

struct Backend {
    FakeCloud cloud;
    FakeAccountBackend account{cloud};
    FakeBackupBackend backup{cloud, &account};
    FakeMarketBackend market{cloud};
    FakeSocialBackend social{cloud};
    FakeHallBackend hall{cloud, account, backup};
    FakeLitterBackend litters{cloud};

    Backend()
    {
        cloud.addBucket(QStringLiteral("pet-vault"), false);
        cloud.addBucket(QStringLiteral("pet-media"), true);
        cloud.addBucket(QStringLiteral("works"), true);
        account.newUser.coins = 250;
        account.install();
        backup.install();
        market.install();
        social.install();
        hall.install();
        litters.install();
        const QString firstId = cloud.userId(first);
        social.addUser(QStringLiteral("user-bo"), QStringLiteral("Bo"));
        social.addUser(firstId, QStringLiteral("Me"));
        social.addUser(cloud.userId(second), QStringLiteral("Other"));
        social.befriend(firstId, QStringLiteral("user-bo"));
        social.befriend(cloud.userId(second), QStringLiteral("user-bo"));
    }

    // The app's calls have come to rest.
    bool atRest()
    {
        return Settled::waitForRest([&] { return static_cast<long long>(cloud.requests().size()); }, 300, patience);
    }
    // The app says `email` is signed in.
    bool signedInAs(const QString& email)
    {
        return QTest::qWaitFor([&] { return PageLife::currentUser() == cloud.userId(email); }, patience);
    }
};

// The app pointed at the stand-in backend, away from any session bus, onboarded, on the ledge.
struct PointedAt {
    ScopedEnv url;
    ScopedEnv key;
    ScopedEnv bus;
    PointedAt(Backend& backend, AppStart& start)
        : url("TARVEL_CLOUD_URL", backend.cloud.baseURL().toString().toUtf8()),
          key("TARVEL_CLOUD_KEY", backend.cloud.apiKey().toUtf8()),
          bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"))
    {
        start.settings.setValue(QStringLiteral("onboarded"), true);
        start.settings.setValue(mainWindowPageKey, QStringLiteral("ledge"));
    }
};

QCoro::Task<bool> signIn(Backend& backend, QString email)
{
    CloudAccount& account = CloudAccount::shared();
    if (!co_await account.sendCode(email, true))
        co_return false;
    co_return co_await account.verify(email, backend.cloud.code(email));
}

// Every item of a page: its items, and the content of each sheet or dialog made in it (popups
// are objects of the page, their content items are not its children).
void walk(QObject* object, const QString& path, const std::function<void(QQuickItem*, const QString&)>& visit)
{
    if (!object)
        return;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item)
        visit(item, path);
    int index = 0;
    const auto key = [&](QObject* child) {
        const QString name = child->objectName().isEmpty() ? QString::fromLatin1(child->metaObject()->className())
                                                           : child->objectName();
        return path + u'/' + name + u'#' + QString::number(index++);
    };
    if (item)
        for (QQuickItem* child : item->childItems())
            walk(child, key(child), visit);
    for (QObject* child : object->children()) {
        if (qobject_cast<QQuickItem*>(child))
            continue; // an item's items come above, in their own order
        // A popup: its content item.
        if (child->inherits("QQuickPopup"))
            walk(child->property("contentItem").value<QQuickItem*>(), key(child), visit);
    }
}

bool isTextField(const QQuickItem* item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

bool isChoice(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton") && item->property("checkable").toBool();
}

// Types `text` into the field as a person does: the field takes the keyboard focus and the keys
// go to the window. False when the field cannot take the focus (hidden, disabled).
bool typeInto(QQuickItem* field, const QString& text)
{
    QQuickWindow* window = field->window();
    if (!window || !field->isVisible() || !field->isEnabled())
        return false;
    field->forceActiveFocus(Qt::OtherFocusReason);
    if (!field->hasActiveFocus())
        return false;
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    return field->property("text").toString().contains(text);
}

// What every store of the composition's list holds for the person signed in now ("not made" for
// a store nothing has made yet).
QVariantMap personStates()
{
    QVariantMap states;
    for (const PersonStore& store : personStores())
        states.insert(store.name, store.made() ? store.state() : QStringLiteral("not made"));
    return states;
}

// A pet of this computer's, Tiko, written into `pieces` and installed on the ledge.
TarvelKit::ObjectPackage installTiko(TempFolder& pieces)
{
    const QString petFolder = pieces.file(QStringLiteral("tiko"));
    writeTestFile(petFolder + QStringLiteral("/look/still.png"), "still");
    writeTestFile(petFolder + QStringLiteral("/look/poses/stand.png"), "stand");
    TarvelKit::ObjectPackage(petFolder, TarvelKit::ObjectManifest::pet(TarvelKit::ObjectID(QStringLiteral("me/tiko")),
                                                                       TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tiko")}},
                                                                       QStringLiteral("stand"), 1.2, 0.1))
        .save();
    return Shelf::shared().install(petFolder);
}

// The walk's check: the stores of the composition's list that hold, now, something else than on
// the fresh start (or are listed in only one of the two).
QStringList storesUnlikeFresh(const QVariantMap& fresh, const QVariantMap& now)
{
    QStringList unlike;
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        if (!now.contains(it.key()) || now.value(it.key()).toString() != it.value().toString())
            unlike.push_back(it.key() + QStringLiteral(": '") + now.value(it.key()).toString() + QStringLiteral("' was '")
                             + it.value().toString() + u'\'');
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!fresh.contains(it.key()))
            unlike.push_back(it.key() + QStringLiteral(": not on the fresh start"));
    return unlike;
}

// Every store of the composition's list made, as pages and sheets would make them.
void makeEveryStore()
{
    for (const PersonStore& store : personStores())
        if (!store.made())
            store.state();
}

// The Loaders of a page that have made nothing yet, wherever they stand in it.
QList<QObject*> idleLoadersOf(QObject* object)
{
    QList<QObject*> out;
    if (!object)
        return out;
    if (object->inherits("QQuickLoader") && !object->property("item").value<QObject*>())
        out.push_back(object);
    for (QObject* child : object->children())
        out += idleLoadersOf(child);
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (QQuickItem* child : item->childItems())
            if (child->parent() != object)
                out += idleLoadersOf(child);
    return out;
}

// The popups (sheets, dialogs, menus) made in a page, wherever they stand in it.
QList<QObject*> popupsOf(QObject* object)
{
    QList<QObject*> out;
    if (!object)
        return out;
    for (QObject* child : object->children()) {
        if (child->inherits("QQuickPopup"))
            out.push_back(child);
        out += popupsOf(child);
    }
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (QQuickItem* child : item->childItems())
            if (child->parent() != object)
                out += popupsOf(child);
    return out;
}

} // namespace personspagestest

using namespace personspagestest;

TEST(PersonsPages, NothingTypedOrChosenOnAnyPageStaysForTheNextPerson)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    // The Studio's tool route holds a web view: its engine starts as the app's does.
    prepareToolWebEngine();
    Backend backend;
    TempFolder pieces;
    ASSERT_TRUE(backend.cloud.listen());
    const PointedAt pointed(backend, start);

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    MainWindowProbe main;
    ASSERT_TRUE(app.scenes().open(QStringLiteral("main")));
    ASSERT_TRUE(main.take(app.scenes()));
    const auto atRest = [&] { return backend.atRest(); };
    const auto signedInAs = [&](const QString& email) { return backend.signedInAs(email); };

    // A pet of this computer's, whose plan page the first person opens, and a photo of it.
    const TarvelKit::ObjectID tiko(QStringLiteral("me/tiko"));
    const TarvelKit::ObjectPackage tikoPackage = installTiko(pieces);
    const QString photo = pieces.file(QStringLiteral("face.png"));
    QImage face(320, 240, QImage::Format_RGB32);
    face.fill(QColor(200, 140, 60));
    ASSERT_TRUE(face.save(photo));

    QStringList pages = main.model->upperPages() + QStringList{QStringLiteral("invite")} + main.model->lowerPages();
    pages.removeDuplicates();
    pages.removeAll(QStringLiteral("settings"));
    ASSERT_GE(pages.size(), 6) << pages.join(u',').toStdString();

    // The second person on a fresh start, every page shown to them as it would be: what each
    // store of the composition's list holds for them. Stores no page made (those of sheets) are
    // made now, so that every one is compared; the Studio is made by its page, as for a person.
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, second)));
    ASSERT_TRUE(signedInAs(second));
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(main.show(name));
        ASSERT_TRUE(atRest());
    }
    makeEveryStore();
    ASSERT_TRUE(atRest());
    const QVariantMap fresh = personStates();
    ASSERT_EQ(fresh.size(), qsizetype(personStores().size()));
    EXPECT_FALSE(fresh.values().contains(QStringLiteral("not made")));
    // The composition listed its person stores as it composed them, and every one joined the scope.
    EXPECT_EQ(fresh.size(), PersonScope::shared().members().size()) << fresh.keys().join(u',').toStdString();
    EXPECT_EQ(personStoresOutsideTheScope(), QStringList());
    // Among them the stores that keep a person's state without a page of their own.
    for (const char* store : {"CloudAccount", "AuthGate", "PetForge", "ToolCredentials"})
        EXPECT_TRUE(fresh.contains(QString::fromLatin1(store))) << store << " is not in the walk's list";
    QCoro::waitFor(CloudAccount::shared().signOut());
    ASSERT_TRUE(main.follow(app.scenes()));

    ASSERT_TRUE(QCoro::waitFor(signIn(backend, first)));
    ASSERT_TRUE(signedInAs(first));

    // As the first person: every field typed into with keys, every choice flipped, every sheet
    // opened and walked the same way; where each choice stood.
    std::map<QString, bool> choicesBefore;
    int fields = 0;
    int pageFields = 0; // on the pages as they first show
    int sheets = 0;
    const auto walkTyping = [&](QObject* root, const QString& name) {
        walk(root, name, [&](QQuickItem* item, const QString& path) {
            if (isTextField(item) && !item->property("readOnly").toBool()) {
                if (typeInto(item, typed)) {
                    ++fields;
                    pageFields += name.contains(u'/') ? 0 : 1;
                }
            } else if (isChoice(item)) {
                const bool checked = item->property("checked").toBool();
                choicesBefore.emplace(path, checked);
                item->setProperty("checked", !checked);
            }
        });
    };
    const auto walkPage = [&](const QString& name, const QString& label) {
        SCOPED_TRACE(label.toStdString());
        ASSERT_TRUE(main.show(name));
        ASSERT_TRUE(atRest());
        walkTyping(main.page(name), label);
        // What the page's Loaders make only on demand (its sheets among them) is made too.
        for (QObject* loader : idleLoadersOf(main.page(name))) {
            loader->setProperty("active", true);
            EXPECT_TRUE(QTest::qWaitFor([&] { return loader->property("status").toInt() != 2; }, 60000)); // not Loading
        }
        ASSERT_TRUE(atRest());
        for (QObject* popup : popupsOf(main.page(name))) {
            // A sheet a Loader opens as it is made is walked as it stands, and closed after.
            if (!popup->property("opened").toBool()) {
                QMetaObject::invokeMethod(popup, "open");
                // Tried, not required: many a popup of a page does not open outside its own flow,
                // and each of those costs this wait.
                if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 2000))
                    continue;
            }
            ++sheets;
            walk(popup->property("contentItem").value<QQuickItem*>(), label + QStringLiteral("/sheet"),
                 [&](QQuickItem* item, const QString&) {
                     if (isTextField(item) && !item->property("readOnly").toBool() && typeInto(item, typed))
                         ++fields;
                 });
            QMetaObject::invokeMethod(popup, "close");
        }
    };
    for (const QString& name : pages)
        walkPage(name, name);

    // Every route of the Studio, the make-a-pet screen with a photo chosen (its name field shows).
    ASSERT_TRUE(Studio::shared().setPhoto(photo, StudioSlot::face));
    const std::vector<std::pair<QString, StudioRoute>> routes = {
        {QStringLiteral("arrived"), StudioRoute::arrived(tiko)},
        {QStringLiteral("workbench"), StudioRoute::workbench(tiko)},
        {QStringLiteral("tools"), StudioRoute::tools(std::nullopt, std::nullopt)},
        {QStringLiteral("onTheWay"), StudioRoute::onTheWay()},
        {QStringLiteral("teach"), StudioRoute::teach(tiko)},
        {QStringLiteral("petStart"), StudioRoute::petStart()},
    };
    for (const auto& [label, route] : routes) {
        Studio::shared().setRoute(route);
        walkPage(QStringLiteral("studio"), QStringLiteral("studio/") + label);
    }
    // The pet in the making was named with keys.
    EXPECT_EQ(Studio::shared().name(), typed);
    // The walk reached the fields the pages are known to hold (the Friends code, the Invite
    // code, the Studio's search, the Market's search, the pet's name, …) and some choices.
    EXPECT_GE(fields, 5);
    EXPECT_GE(sheets, 1);
    EXPECT_FALSE(choicesBefore.empty());

    // A request to share the pet, and its plan page in the Studio.
    ShareToMarket::shared().setRequest(ShareRequest{tikoPackage});
    Studio::shared().setRoute(StudioRoute::teach(tiko));
    ASSERT_TRUE(main.show(QStringLiteral("studio")));
    // A request for a friend the backend answers only once the second person is signed in.
    backend.cloud.script(QStringLiteral("rest/v1/rpc/friend_request"), FakeCloud::Script{.hold = true, .times = 1});
    QCoro::Task<bool> asking = CloudSocial::shared().sendRequest(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.cloud.heldCount() == 1; }, patience));

    const QPointer<QQuickWindow> before = main.window;
    QCoro::waitFor(CloudAccount::shared().signOut());
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, second)));
    ASSERT_TRUE(signedInAs(second));
    backend.cloud.releaseHeld();
    EXPECT_EQ(Studio::shared().route().kind, StudioRoute::Kind::home);
    EXPECT_FALSE(ShareToMarket::shared().hasRequest());
    // The window the first person used is gone; its successor stands open in its place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !before; }, 60000));
    ASSERT_TRUE(main.take(app.scenes()));
    EXPECT_TRUE(main.window->isVisible());

    // As the second person: nothing typed is there, every choice stands as it stood.
    int seen = 0;
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(main.show(name));
        ASSERT_TRUE(atRest());
        walk(main.page(name), name, [&](QQuickItem* item, const QString& path) {
            if (isTextField(item)) {
                ++seen;
                EXPECT_FALSE(item->property("text").toString().contains(typed)) << path.toStdString();
            } else if (isChoice(item)) {
                const auto before = choicesBefore.find(path);
                if (before != choicesBefore.end()) {
                    EXPECT_EQ(item->property("checked").toBool(), before->second) << path.toStdString();
                }
            }
        });
    }
    EXPECT_GE(seen, pageFields);

    // Every store of the composition's list holds for the second person what it held on their
    // fresh start, every page shown to them again the same way, the held call answered meanwhile.
    ASSERT_TRUE(atRest());
    EXPECT_EQ(storesUnlikeFresh(fresh, personStates()), QStringList());

    // The first person, back, finds the pet in the making as they left it.
    QCoro::waitFor(CloudAccount::shared().signOut());
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, first)));
    ASSERT_TRUE(signedInAs(first));
    EXPECT_EQ(Studio::shared().name(), typed);
    EXPECT_EQ(Studio::shared().photos().size(), 1u);
}

// The walk's check can fail: with one store of the list left out of the person scope (so its close
// never runs), what the first person left in it is still there for the second, and the check
// names that store, and only it.
TEST(PersonsPages, TheWalkNamesAStoreLeftOutOfThePersonScope)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    Backend backend;
    ASSERT_TRUE(backend.cloud.listen());
    const PointedAt pointed(backend, start);
    // Before anything is made: the share request never joins the scope.
    PersonScope::shared().leaveOutForTest(QStringLiteral("share"));

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    const auto atRest = [&] { return backend.atRest(); };
    const auto signedInAs = [&](const QString& email) { return backend.signedInAs(email); };
    TempFolder pieces;
    const TarvelKit::ObjectPackage tikoPackage = installTiko(pieces);

    ASSERT_TRUE(QCoro::waitFor(signIn(backend, second)));
    ASSERT_TRUE(signedInAs(second));
    makeEveryStore();
    ASSERT_TRUE(atRest());
    const QVariantMap fresh = personStates();
    ASSERT_FALSE(PersonScope::shared().members().contains(QStringLiteral("share")));
    EXPECT_EQ(personStoresOutsideTheScope(), QStringList{QStringLiteral("share")});
    QCoro::waitFor(CloudAccount::shared().signOut());

    ASSERT_TRUE(QCoro::waitFor(signIn(backend, first)));
    ASSERT_TRUE(signedInAs(first));
    ShareToMarket::shared().setRequest(ShareRequest{tikoPackage});
    QCoro::waitFor(CloudAccount::shared().signOut());
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, second)));
    ASSERT_TRUE(signedInAs(second));
    ASSERT_TRUE(atRest());

    const QStringList unlike = storesUnlikeFresh(fresh, personStates());
    ASSERT_EQ(unlike.size(), 1) << unlike.join(u'\n').toStdString();
    EXPECT_TRUE(unlike.front().startsWith(QStringLiteral("share: "))) << unlike.front().toStdString();
}
