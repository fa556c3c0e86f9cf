#pragma once
// The Friends page drawn offscreen over the fake backend, for the page's view tests: the page
// model on a fixed clock in UTC, its friends the test's own (no refresh replaces them, the litter
// loop sleeps), and the page in a 1000 × 760 window.

#include "SocialRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include "platform/Clock.h"
#include "social/view/FriendsPageModel.h"
#include "ui/TarvelIconProvider.h"

#include <QQmlContext>
#include <QQuickItem>

// Whether the item and every item above it is visible.
inline bool friendsItemShown(const QQuickItem* item)
{
    if (!item)
        return false;
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->isVisible())
            return false;
    }
    return true;
}

inline QString friendsLook(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

struct FriendsPageRig {
    SocialRig social;
    ManualClock clock{QDateTime(QDate(2027, 6, 10), QTime(10, 0), QTimeZone::utc())};
    std::vector<CloudLitter> litters;
    std::unique_ptr<FriendsPageModel> model;
    QmlHarness harness;

    FriendsPageRig()
    {
        FriendsPageEnvironment services;
        services.social = social.store.get();
        services.refresh = []() -> QCoro::Task<> { co_return; };
        services.pause = [](std::chrono::milliseconds) -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::hours(1));
        };
        services.packages = [] { return std::vector<TarvelKit::ObjectPackage>{}; };
        services.litters = [this] { return litters; };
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

    // By the item tree, so that delegates a Repeater or Loader made are found too.
    QQuickItem* item(const QString& name) const
    {
        return UiProbes::findItem(qobject_cast<QQuickItem*>(harness.root()), name);
    }
    bool shown(const QString& name) const { return friendsItemShown(item(name)); }
};
