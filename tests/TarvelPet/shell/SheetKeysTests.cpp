// The keys of a sheet in the app's own main window, as the app composes it over the stand-in
// backend (in this process): a market work's sheet opened with the pointer on its card's download
// arrow, the backend gone meanwhile, closes on a real Escape key press whichever of its stops the
// keyboard focus stands on; a starter's sheet opened by a click on its card's picture the same.
//
// One case: it starts the whole app with its shared stores, which a process makes only once.
#include "AppStart.h"
#include "FakeAccountBackend.h"
#include "FakeCloud.h"
#include "FakeMarketBackend.h"
#include "ScopedEnv.h"
#include "UiProbes.h"
#include "cloud/CloudAccount.h"
#include "shell/AppComposition.h"
#include "shell/MainWindowModel.h"
#include "shell/WindowScenes.h"
#include "ui/PageLife.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

QCoro::Task<bool> signInForKeys(FakeCloud& cloud, QString email)
{
    CloudAccount& account = CloudAccount::shared();
    if (!co_await account.sendCode(email, true))
        co_return false;
    co_return co_await account.verify(email, cloud.code(email));
}

// The item of the pop-up the sheet named `name` (its content's object name) stands in, if shown.
QQuickItem* sheetItemOf(QQuickWindow* window, const QString& name)
{
    QQuickItem* content = findItem(window->contentItem(), name);
    return content && content->isVisible() ? content->parentItem() : nullptr;
}

} // namespace

TEST(SheetKeys, EscapeClosesAWorkSheetFromEveryStopWithTheBackendGone)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    FakeCloud cloud;
    FakeAccountBackend accounts{cloud};
    FakeMarketBackend market{cloud};
    cloud.addBucket(QStringLiteral("works"), true);
    accounts.install();
    market.install();
    FakeMarketBackend::Work duck;
    duck.id = QStringLiteral("work-duck");
    duck.name = QStringLiteral("Bo's Duck");
    duck.description = QStringLiteral("A duck for the ledge.");
    market.addWork(duck);
    ASSERT_TRUE(cloud.listen());
    ScopedEnv url("TARVEL_CLOUD_URL", cloud.baseURL().toString().toUtf8());
    ScopedEnv key("TARVEL_CLOUD_KEY", cloud.apiKey().toUtf8());
    // No keyring: the session lives in this process alone.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("market"));

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    QQuickWindow* window = app.scenes().open(QStringLiteral("main"));
    ASSERT_TRUE(window);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(QCoro::waitFor(signInForKeys(cloud, QStringLiteral("me@example.com"))));
    auto* model = window->property("model").value<MainWindowModel*>();
    ASSERT_TRUE(model);
    // No dock on the offscreen desktop: the card asking for the permission is put off.
    QObject* onboarding = window->property("onboarding").value<QObject*>();
    ASSERT_TRUE(onboarding);
    QMetaObject::invokeMethod(onboarding, "notNow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onboarding->property("showing").toBool(); }, 60000));
    model->showPage(QStringLiteral("market"));
    QString cardName = QStringLiteral("card_work.work-duck");
    QString sheetName = QStringLiteral("work-work-duck");
    // The card in view, scrolled to as a person does to reach it.
    const auto cardInView = [&] {
        QQuickItem* card = findItem(window->contentItem(), cardName);
        auto* scroll = findItem(window->contentItem(), QStringLiteral("marketScroll"));
        if (!card || !scroll)
            return false;
        if (!outOfView(card).isEmpty()) {
            auto* content = scroll->property("contentItem").value<QQuickItem*>();
            scroll->setProperty("contentY", std::max(0.0, card->mapToItem(content, QPointF(0, 0)).y() - 40));
        }
        return outOfView(card).isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(cardInView, 60000)) << "the duck's card never shows: " << [&] {
        QStringList cards;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QStringLiteral("card_")))
                cards << item->objectName() + QStringLiteral(" ") + outOfView(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return cards.join(QStringLiteral(", ")).toStdString() + " asked " + QString::number(cloud.requests().size()).toStdString();
    }();
    cloud.stopListening();

    const auto holdsTheKeys = [&] {
        QQuickItem* focused = window->activeFocusItem();
        QQuickItem* sheet = sheetItemOf(window, sheetName);
        return focused && sheet && (focused == sheet || sheet->isAncestorOf(focused));
    };
    const auto marketSheet = [&] {
        QQuickItem* page = findItem(window->contentItem(), QStringLiteral("marketPage"));
        QObject* pageModel = page ? page->property("model").value<QObject*>() : nullptr;
        return pageModel ? pageModel->property("sheet").toString() : QStringLiteral("(no page)");
    };
    // Opens the sheet as a person does: the pointer moves onto the card's arrow and clicks there,
    // and stays.
    const auto openFromTheArrow = [&]() -> ::testing::AssertionResult {
        if (!QTest::qWaitFor(cardInView, 60000))
            return ::testing::AssertionFailure() << "the card is out of view";
        QQuickItem* card = findItem(window->contentItem(), cardName);
        // The arrow, or the picture of a card that shows none (a starter the user has).
        QQuickItem* badge = card ? findItem(card, QStringLiteral("badge")) : nullptr;
        if (badge && !badge->isVisible())
            badge = findItem(card, QStringLiteral("well"));
        if (!badge)
            return ::testing::AssertionFailure() << "no card to click";
        // Where the arrow stands still (the grid settles as the listing comes in).
        const std::optional<QRectF> still = stillSceneRect(badge, 5, 60000);
        if (!still)
            return ::testing::AssertionFailure() << "the card never stands still";
        const QPoint arrow = still->center().toPoint();
        QTest::mouseMove(window, arrow);
        // The pointer rests there: the card's name shows in its tooltip.
        QObject* tip = nullptr;
        for (QObject* child : card->findChildren<QObject*>())
            if (child->inherits("QQuickToolTip"))
                tip = child;
        if (!tip || !QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 60000))
            return ::testing::AssertionFailure() << "the card's tooltip never shows under the pointer";
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, arrow);
        if (!QTest::qWaitFor([&] { return holdsTheKeys(); }, 60000))
            return ::testing::AssertionFailure() << "the arrow opened no sheet that took the keys (they are on "
                                                 << describeItem(window->activeFocusItem()).toStdString() << "; the sheet "
                                                 << (sheetItemOf(window, sheetName) ? "shows" : "does not show") << ", the page's sheet \""
                                                 << marketSheet().toStdString() << "\", the arrow at " << arrow.x() << ","
                                                 << arrow.y() << " " << outOfView(badge).toStdString() << ")";
        return ::testing::AssertionSuccess();
    };
    const auto closed = [&] { return QTest::qWaitFor([&] { return !sheetItemOf(window, sheetName); }, 60000); };

    // The work's sheet from its card's arrow, and a starter's from its card.
    const std::pair<QString, QString> sheets[] = {
        {QStringLiteral("card_work.work-duck"), QStringLiteral("work-work-duck")},
        {QStringLiteral("card_starter.tarvel/duck"), QStringLiteral("starter-tarvel/duck")},
    };
    for (const auto& [card, sheet] : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        cardName = card;
        sheetName = sheet;
        // The stops, as Tab finds them from where the sheet puts the focus, once round.
        ASSERT_TRUE(openFromTheArrow());
        QStringList stops;
        ASSERT_TRUE(tabRound(window, holdsTheKeys, stops));
        ASSERT_GE(stops.size(), 2) << stops.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](const QString& s) { return s.contains(QStringLiteral("sheetClose")); }))
            << "Tab never reaches Close: " << stops.join(QStringLiteral(", ")).toStdString();
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(closed()) << "Escape left the sheet open";

        // Escape from each stop: a sheet left open ends the walk (nothing else closes it here).
        ASSERT_NO_FATAL_FAILURE(escapeFromEveryStop(window, stops, openFromTheArrow, closed, [&] {
            ASSERT_FALSE(sheetItemOf(window, sheetName)) << "the sheet is still open from the stop before";
        }));
    }
}
