// Pages are a person's. The whole app over the stand-in backend: one person signs in, visits every
// page of the main window, types into every text field and flips every choice on it and on the
// sheets and dialogs it holds, and opens a pet's plan page; then signs out, and another person
// signs in on the same computer. Every page, shown again, holds nothing of what was typed, every
// choice is back where it stood before, and the Studio is not on the first person's plan page.
// The walk finds the fields itself, so a field added to any page later is covered too.
//
// The Settings page is left out: its switches are this computer's settings, kept for whoever uses
// it.
//
// One case: it starts the whole app with its shared stores, which a process makes only once.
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
#include "cloud/CloudAccount.h"
#include "shell/AppComposition.h"
#include "shell/MainWindowModel.h"
#include "shell/WindowScenes.h"
#include "studio/Studio.h"
#include "ui/PageLife.h"
#include "world/Shelf.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace personspagestest {

constexpr int patience = 20000;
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

} // namespace personspagestest

using namespace personspagestest;

TEST(PersonsPages, NothingTypedOrChosenOnAnyPageStaysForTheNextPerson)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    Backend backend;
    TempFolder pieces;
    ASSERT_TRUE(backend.cloud.listen());
    ScopedEnv url("TARVEL_CLOUD_URL", backend.cloud.baseURL().toString().toUtf8());
    ScopedEnv key("TARVEL_CLOUD_KEY", backend.cloud.apiKey().toUtf8());
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("ledge"));

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    MainWindowProbe main;
    ASSERT_TRUE(app.scenes().open(QStringLiteral("main")));
    ASSERT_TRUE(main.take(app.scenes()));

    // A pet of this computer's, whose plan page the first person opens.
    const QString petFolder = pieces.file(QStringLiteral("tiko"));
    writeTestFile(petFolder + QStringLiteral("/look/still.png"), "still");
    writeTestFile(petFolder + QStringLiteral("/look/poses/stand.png"), "stand");
    TarvelKit::ObjectPackage(petFolder, TarvelKit::ObjectManifest::pet(TarvelKit::ObjectID(QStringLiteral("me/tiko")),
                                                                       TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tiko")}},
                                                                       QStringLiteral("stand"), 1.2, 0.1))
        .save();
    Shelf::shared().install(petFolder);

    ASSERT_TRUE(QCoro::waitFor(signIn(backend, first)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLife::currentUser() == backend.cloud.userId(first); }, patience));
    const auto atRest = [&] {
        return Settled::waitForRest([&] { return static_cast<long long>(backend.cloud.requests().size()); }, 300, patience);
    };

    QStringList pages = main.model->upperPages() + QStringList{QStringLiteral("invite")} + main.model->lowerPages();
    pages.removeDuplicates();
    pages.removeAll(QStringLiteral("settings"));
    ASSERT_GE(pages.size(), 6) << pages.join(u',').toStdString();

    // As the first person: every field typed into, every choice flipped; where each choice stood.
    std::map<QString, bool> choicesBefore;
    int fields = 0;
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(main.show(name));
        ASSERT_TRUE(atRest());
        walk(main.page(name), name, [&](QQuickItem* item, const QString& path) {
            if (isTextField(item) && !item->property("readOnly").toBool()) {
                item->setProperty("text", typed);
                ++fields;
            } else if (isChoice(item)) {
                const bool checked = item->property("checked").toBool();
                choicesBefore.emplace(path, checked);
                item->setProperty("checked", !checked);
            }
        });
    }
    // The walk reached the fields the pages are known to hold (the Friends code, the Invite
    // code, the Studio's search, the Market's search, …) and some choices.
    EXPECT_GE(fields, 4);
    EXPECT_FALSE(choicesBefore.empty());

    // The pet's plan page in the Studio.
    Studio::shared().setRoute(StudioRoute::teach(TarvelKit::ObjectID(QStringLiteral("me/tiko"))));
    ASSERT_TRUE(main.show(QStringLiteral("studio")));

    const QPointer<QQuickWindow> before = main.window;
    QCoro::waitFor(CloudAccount::shared().signOut());
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, second)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLife::currentUser() == backend.cloud.userId(second); }, patience));
    EXPECT_EQ(Studio::shared().route().kind, StudioRoute::Kind::home);
    // The window the first person used is gone; its successor stands open in its place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !before; }, 5000));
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
    EXPECT_GE(seen, fields);
}
