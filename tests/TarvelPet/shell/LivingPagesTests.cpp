// Every page of the main window as the app composes it, over the stand-in backend (in this
// process): a page is shown, left for another, the backend changes behind it (a friend request, a
// notice, a new invite code, coins, a market work, a hall listing), and shown again: it shows the
// change, and nothing was asked of the backend while another page showed, not even when the
// pages' loops had a whole period to run (their pauses follow a clock the test turns). Then the user signs
// out and another signs in while yet another page shows: each page, shown again, is the new
// user's, and none of them asked anything meanwhile that the sign-in itself does not ask.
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
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "ScopedEnv.h"
#include "MainWindowProbe.h"
#include "Settled.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "cloud/CloudAccount.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "papers/SocialSample.h"
#include "papers/view/ReviewDeskModel.h"
#include "shell/AppComposition.h"
#include "shell/MainWindowModel.h"
#include "shell/WindowScenes.h"
#include "ui/MainWindowOpener.h"
#include "ui/PageLife.h"
#include "world/Shelf.h"

#include <QApplication>
#include <QJsonObject>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <coroutine>
#include <functional>
#include <set>

namespace livingpagestest {

constexpr int patience = 60000;
const QString me = QStringLiteral("me@example.com");
const QString other = QStringLiteral("other@example.com");

// The stand-in backend as the e2e roads know it, smaller: Me is Bo's friend with Cy's request
// (and its notice) waiting, one market work and one pack of Bo's, Bo's kitten Tiko in the hall.
struct Backend {
    FakeCloud cloud;
    FakeAccountBackend account{cloud};
    FakeBackupBackend backup{cloud, &account};
    FakeMarketBackend market{cloud};
    FakeSocialBackend social{cloud};
    FakeHallBackend hall{cloud, account, backup};
    FakeLitterBackend litters{cloud};
    QString meId;
    QString otherId;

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
        meId = cloud.userId(me);
        otherId = cloud.userId(other);
        account.user(meId).inviteCode = QStringLiteral("MEFIRST1");
        account.user(meId).admin = true; // the rail offers the Verification Desk
        account.user(otherId).inviteCode = QStringLiteral("OTHER777");
        social.addUser(QStringLiteral("user-bo"), QStringLiteral("Bo"));
        social.addUser(QStringLiteral("user-cy"), QStringLiteral("Cy"));
        social.addUser(QStringLiteral("user-di"), QStringLiteral("Di"));
        social.addUser(meId, QStringLiteral("Me"));
        social.addUser(otherId, QStringLiteral("Other"));
        social.befriend(meId, QStringLiteral("user-bo"));
        social.addRequest(QStringLiteral("user-cy"), meId);
        market.addNotice(meId, QStringLiteral("friend.request"),
                         QJsonObject{{QStringLiteral("user"), QStringLiteral("user-cy")}, {QStringLiteral("name"), QStringLiteral("Cy")}});
        addWork(QStringLiteral("work-lamp"), QStringLiteral("Bo's Lamp"));
        FakeMarketBackend::Series pack;
        pack.id = QStringLiteral("pack-pond");
        pack.name = QStringLiteral("Bo's Pond");
        pack.workIds = {QStringLiteral("work-lamp")};
        market.addSeries(pack);
        hall.setName(QStringLiteral("user-bo"), QStringLiteral("Bo"));
        addListing(QStringLiteral("pet-tiko"), QStringLiteral("Tiko"));
    }

    void addWork(const QString& id, const QString& name)
    {
        FakeMarketBackend::Work work;
        work.id = id;
        work.name = name;
        work.authorId = QStringLiteral("user-bo");
        market.addWork(work);
    }

    void addListing(const QString& pet, const QString& name)
    {
        backup.pet(QStringLiteral("user-bo"), pet).name = name;
        hall.addListing(QStringLiteral("user-bo"), pet, 120, QString(),
                        QJsonObject{{"species", "cat"}, {"sex", "female"}});
    }

    // The procedures asked since the log was cleared ("friends_list", "auth/v1/otp", …).
    QStringList asked() const
    {
        QStringList names;
        for (const FakeCloud::Request& request : cloud.requests())
            names.append(QString(request.path).remove(QStringLiteral("rest/v1/rpc/")));
        return names;
    }
};

// The pauses of the pages' loops, on a clock the test turns: a loop that pauses waits here until
// the clock passes the pause's end. The event loop's timer comes back when this goes; the loops
// still waiting then are let go (their pages are gone or hidden by then, so they end).
class TurnedPauses {
public:
    TurnedPauses()
    {
        PageLife::setPause([this](std::chrono::milliseconds length) { return wait(length); });
    }
    ~TurnedPauses()
    {
        PageLife::setPause({});
        advance(std::chrono::hours(24 * 365));
    }
    TurnedPauses(const TurnedPauses&) = delete;
    TurnedPauses& operator=(const TurnedPauses&) = delete;

    // The loops waiting now.
    std::size_t waiting() const { return m_waiting.size(); }

    // Turns the clock; every pause that ends by then ends, in the order of their ends.
    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        std::vector<Waiter> due;
        std::erase_if(m_waiting, [&](const Waiter& waiter) {
            if (waiter.end > m_now)
                return false;
            due.push_back(waiter);
            return true;
        });
        std::stable_sort(due.begin(), due.end(), [](const Waiter& a, const Waiter& b) { return a.end < b.end; });
        for (const Waiter& waiter : due)
            waiter.handle.resume();
    }

private:
    struct Waiter {
        std::chrono::milliseconds end;
        std::coroutine_handle<> handle;
    };
    struct Until {
        TurnedPauses& pauses;
        std::chrono::milliseconds end;
        bool await_ready() const noexcept { return end <= pauses.m_now; }
        void await_suspend(std::coroutine_handle<> handle) { pauses.m_waiting.push_back({end, handle}); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<> wait(std::chrono::milliseconds length) { co_await Until{*this, m_now + length}; }

    std::chrono::milliseconds m_now{0};
    std::vector<Waiter> m_waiting;
};

// The longest pause of any page's loop (the street's reload), and a little more.
constexpr std::chrono::milliseconds wholePeriod = std::chrono::seconds(61);

// A piece of the user's own, as the Studio leaves one: a pet with a name.
void addPiece(const QString& folder, const QString& id, const QString& name)
{
    writeTestFile(folder + QStringLiteral("/look/still.png"), "still");
    writeTestFile(folder + QStringLiteral("/look/poses/stand.png"), "stand");
    using namespace TarvelKit;
    ObjectPackage(folder, ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), name}},
                                              QStringLiteral("stand"), 1.2, 0.1))
        .save();
    Shelf::shared().install(folder);
}

// What an item tree shows now: the texts and titles of its visible items.
QStringList shownTexts(QQuickItem* root)
{
    QStringList out;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        for (const char* property : {"text", "title"}) {
            const QVariant value = item->property(property);
            if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
                out.append(value.toString());
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    if (root)
        walk(root);
    return out;
}

// A text as a screen reader reads it: without the direction marks that keep a name's writing
// direction apart from the sentence around it.
QString asRead(QString text)
{
    for (const char16_t mark : {u'\u200e', u'\u200f', u'\u202a', u'\u202b', u'\u202c', u'\u202d', u'\u202e',
                                u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        text.remove(QChar(mark));
    return text;
}

// Whether the tree shows the text, both read as a screen reader reads them.
bool shows(QQuickItem* root, const QString& text)
{
    const QStringList texts = shownTexts(root);
    const QString wanted = asRead(text);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& shown) { return asRead(shown).contains(wanted); });
}

struct MainWindow : MainWindowProbe {
    // What the window holds of a page, for a failure's message.
    std::string describe(const QString& name) const
    {
        QQuickItem* item = page(name);
        PageLife* life = lifeOf(item);
        return (QStringLiteral("page ") + name + (item ? QStringLiteral(" made, ") + (item->isVisible() ? "visible" : "hidden")
                                                       + QStringLiteral(", showing ") + (life && life->showing() ? "yes" : "no")
                                                 : QStringLiteral(" not made")) + QStringLiteral(", window shows ") + model->page())
            .toStdString();
    }
};

// The Market page's model, to choose its scope.
QObject* marketModel(QQuickItem* market)
{
    return market ? market->property("model").value<QObject*>() : nullptr;
}

QCoro::Task<bool> signIn(Backend& backend, QString email)
{
    CloudAccount& account = CloudAccount::shared();
    if (!co_await account.sendCode(email, true))
        co_return false;
    co_return co_await account.verify(email, backend.cloud.code(email));
}

// One page of the table: how to bring it to the state checked, what to change behind it, and
// what it shows before and after.
struct Row {
    QString page;
    QString scope; // the Market's scope, for the Market's rows
    std::function<bool(QQuickItem*)> before;
    std::function<void(QQuickItem*)> leave; // view state set before leaving
    std::function<void()> change;
    std::function<bool(QQuickItem*)> after;
    std::function<bool(QQuickItem*)> otherUser; // shown again after another user signed in
    // The loops the page runs while it shows; it leaves once each waits for its next pass.
    std::size_t loops = 0;
    // Only an administrator has the page: asked for it, another user stays where they are.
    bool adminOnly = false;
};

// The Verification Desk's model.
ReviewDeskModel* deskOf(QQuickItem* page)
{
    return page ? page->property("desk").value<ReviewDeskModel*>() : nullptr;
}

QStringList paperIds(const QList<Submission>& papers)
{
    QStringList ids;
    for (const Submission& paper : papers)
        ids.append(paper.id);
    return ids;
}

} // namespace livingpagestest

using namespace livingpagestest;

TEST(LivingPages, EveryPageFollowsTheBackendWhenShownAgainAndAsksNothingWhileHidden)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    Backend backend;
    TurnedPauses pauses;
    TempFolder pieces;
    ASSERT_TRUE(backend.cloud.listen());
    ScopedEnv url("TARVEL_CLOUD_URL", backend.cloud.baseURL().toString().toUtf8());
    ScopedEnv key("TARVEL_CLOUD_KEY", backend.cloud.apiKey().toUtf8());
    // No keyring: the session lives in this process alone.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("settings"));

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    MainWindow main;
    main.window = app.scenes().open(QStringLiteral("main"));
    ASSERT_TRUE(main.window);
    main.model = main.window->property("model").value<MainWindowModel*>();
    ASSERT_TRUE(main.model);
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, me)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLife::currentUser() == backend.meId; }, patience));

    QString decidedOnLeaving;
    qsizetype waitingOnLeaving = 0;
    const QString meCode = QStringLiteral("TP-") + backend.meId.toUpper();
    const QString otherCode = QStringLiteral("TP-") + backend.otherId.toUpper();
    const std::vector<Row> rows = {
        {.page = QStringLiteral("friends"),
         .before = [&](QQuickItem* page) { return shows(page, QStringLiteral("Bo")) && shows(page, meCode) && shows(page, QStringLiteral("Cy")); },
         // The street reloads while its tab shows.
         .leave = [](QQuickItem* page) { page->property("model").value<QObject*>()->setProperty("tab", QStringLiteral("street")); },
         .change = [&] { backend.social.addRequest(QStringLiteral("user-di"), backend.meId); },
         .after = [](QQuickItem* page) {
             return shows(page, QStringLiteral("Di"))
                    && page->property("model").value<QObject*>()->property("tab").toString() == QStringLiteral("friends");
         },
         .otherUser = [&](QQuickItem* page) {
             return shows(page, otherCode) && !shows(page, QStringLiteral("Bo")) && shows(page, QStringLiteral("No friends yet"));
         },
         .loops = 2}, // the litter watch and the street
        {.page = QStringLiteral("inbox"),
         .before = [](QQuickItem* page) { return shows(page, QStringLiteral("\u2068Cy\u2069 asks to be your friend.")) && CloudMarket::shared().unread() == 0; },
         .change = [&] {
             backend.market.addNotice(backend.meId, QStringLiteral("friend.accepted"),
                                      QJsonObject{{QStringLiteral("by"), QStringLiteral("Eve")}});
         },
         .after = [](QQuickItem* page) { return shows(page, QStringLiteral("\u2068Eve\u2069 is your friend now.")) && CloudMarket::shared().unread() == 0; },
         .otherUser = [](QQuickItem* page) {
             return !shows(page, QStringLiteral("Cy asks")) && !shows(page, QStringLiteral("Eve")) && shows(page, QStringLiteral("Messages"));
         }},
        {.page = QStringLiteral("invite"),
         .before = [](QQuickItem* page) { return shows(page, QStringLiteral("MEFIRST1")); },
         .leave = [](QQuickItem* page) { QMetaObject::invokeMethod(page->property("model").value<QObject*>(), "copyInvite"); },
         .change = [&] { backend.account.user(backend.meId).inviteCode = QStringLiteral("MESECOND"); },
         .after = [](QQuickItem* page) { QObject* model = page->property("model").value<QObject*>();
             // The copy button no longer says "Copied" once the page came back.
             return shows(page, QStringLiteral("MESECOND")) && model && !model->property("copied").toBool(); },
         .otherUser = [](QQuickItem* page) { return shows(page, QStringLiteral("OTHER777")) && !shows(page, QStringLiteral("MESECOND")); }},
        {.page = QStringLiteral("account"),
         .before = [](QQuickItem* page) { return shows(page, QStringLiteral("250")) && shows(page, me); },
         .leave = [](QQuickItem* page) { page->setProperty("section", QStringLiteral("history")); },
         .change = [&] { backend.account.user(backend.meId).coins = 777; },
         .after = [](QQuickItem* page) { return shows(page, QStringLiteral("777")) && page->property("section").toString() == QStringLiteral("pets"); },
         .otherUser = [](QQuickItem* page) { return shows(page, other) && !shows(page, me); }},
        {.page = QStringLiteral("market"),
         .scope = QStringLiteral("overview"),
         .before = [](QQuickItem* page) {
             return shows(page, QStringLiteral("Bo's Lamp")) && !SeriesStore::shared().series().empty();
         },
         .change = [&] { backend.addWork(QStringLiteral("work-kite"), QStringLiteral("Zed's Kite")); },
         .after = [](QQuickItem* page) { return shows(page, QStringLiteral("Zed's Kite")); },
         // The packs went with the previous user; the page loads the new user's.
         .otherUser = [](QQuickItem* page) {
             return shows(page, QStringLiteral("Zed's Kite")) && SeriesStore::shared().series().size() == 1
                    && SeriesStore::shared().series().front().name == QStringLiteral("Bo's Pond");
         }},
        {.page = QStringLiteral("market"),
         .scope = QStringLiteral("adoption"),
         .before = [](QQuickItem* page) { return shows(page, QStringLiteral("Tiko")); },
         .change = [&] { backend.addListing(QStringLiteral("pet-pip"), QStringLiteral("Pip")); },
         .after = [](QQuickItem* page) { return shows(page, QStringLiteral("Pip")) && shows(page, QStringLiteral("Tiko")); },
         .otherUser = [](QQuickItem* page) { return shows(page, QStringLiteral("Pip")); }},
        // My Tarvel lists the pieces of the shelf as it is: one installed while the page was
        // hidden is among "My things" when it shows again.
        {.page = QStringLiteral("ledge"),
         .before = [](QQuickItem* page) { return shows(page, QStringLiteral("My things")) && !shows(page, QStringLiteral("Pebble")); },
         .change = [&] { addPiece(pieces.file(QStringLiteral("pebble")), QStringLiteral("me/pebble"), QStringLiteral("Pebble")); },
         .after = [](QQuickItem* page) { return shows(page, QStringLiteral("Pebble")); }},
        // The Studio the same with its pets.
        {.page = QStringLiteral("studio"),
         .before = [](QQuickItem* page) { return shows(page, QStringLiteral("Pebble")) && !shows(page, QStringLiteral("Mochi")); },
         .change = [&] { addPiece(pieces.file(QStringLiteral("mochi")), QStringLiteral("me/mochi"), QStringLiteral("Mochi")); },
         .after = [](QQuickItem* page) { return shows(page, QStringLiteral("Mochi")) && shows(page, QStringLiteral("Pebble")); }},
        // The Verification Desk, for its administrator: left on "Decided" with a paper picked, it
        // opens again on "Waiting" with nothing picked, the paper decided meanwhile gone from it.
        {.page = QStringLiteral("review"),
         .before = [&](QQuickItem* page) {
             ReviewDeskModel* desk = deskOf(page);
             return desk && desk->allowed() && desk->papers(ReviewDeskModel::Showing::waiting).size() >= 2
                    && !desk->papers(ReviewDeskModel::Showing::decided).empty()
                    && shows(page, desk->tabLabel(ReviewDeskModel::Showing::waiting));
         },
         .leave = [&](QQuickItem* page) {
             ReviewDeskModel* desk = deskOf(page);
             desk->setShowing(ReviewDeskModel::Showing::decided);
             desk->pick(desk->papers(ReviewDeskModel::Showing::decided).back().id);
             decidedOnLeaving = desk->papers(ReviewDeskModel::Showing::waiting).front().id;
             waitingOnLeaving = desk->papers(ReviewDeskModel::Showing::waiting).size();
         },
         .change = [&] { SocialSample::shared().decide(decidedOnLeaving, SubmissionStatus::verified()); },
         .after = [&](QQuickItem* page) {
             ReviewDeskModel* desk = deskOf(page);
             const QList<Submission> waiting = desk->papers(ReviewDeskModel::Showing::waiting);
             return desk->showing() == ReviewDeskModel::Showing::waiting && desk->picked().isEmpty()
                    && waiting.size() + 1 == waitingOnLeaving && !paperIds(waiting).contains(decidedOnLeaving)
                    && desk->currentId() == waiting.front().id
                    && shows(page, desk->tabLabel(ReviewDeskModel::Showing::waiting));
         },
         // Not an administrator: the window does not show the desk, which lists nothing and
         // shows no paper.
         .otherUser = [](QQuickItem* page) {
             ReviewDeskModel* desk = deskOf(page);
             QQuickItem* body = UiProbes::findItem(page, QStringLiteral("reviewBody"));
             return desk && !desk->allowed() && desk->papers(ReviewDeskModel::Showing::waiting).empty()
                    && desk->currentId().isEmpty() && body && !body->isVisible();
         },
         .adminOnly = true},
    };

    // Where the user rests while a page is hidden: a page that asks the backend nothing.
    const auto restFor = [](const QString& page) {
        return page == QLatin1String("settings") ? QStringLiteral("ledge") : QStringLiteral("settings");
    };
    const auto atRest = [&] { return Settled::waitForRest([&] { return static_cast<long long>(backend.cloud.requests().size()); }, 300, patience); };

    for (const Row& row : rows) {
        SCOPED_TRACE((row.page + u' ' + row.scope).toStdString());
        ASSERT_TRUE(main.show(row.page)) << main.describe(row.page);
        // The loops of the page shown before end now that it is hidden.
        pauses.advance(wholePeriod);
        QQuickItem* page = main.page(row.page);
        if (!row.scope.isEmpty())
            marketModel(page)->setProperty("scope", row.scope);
        if (row.before) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return row.before(page); }, patience)) << shownTexts(page).join(u'|').toStdString();
        }
        if (row.leave)
            row.leave(page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pauses.waiting() == row.loops; }, patience))
            << pauses.waiting() << " loops wait for their next pass";

        ASSERT_TRUE(main.show(restFor(row.page)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lifeOf(page)->showing(); }, patience));
        ASSERT_TRUE(atRest());
        backend.cloud.clearLog();
        if (row.change)
            row.change();
        ASSERT_TRUE(atRest());
        // A whole period of every loop passes: each loop of the hidden page wakes, and ends.
        EXPECT_EQ(pauses.waiting(), row.loops);
        pauses.advance(wholePeriod);
        ASSERT_TRUE(atRest());
        EXPECT_EQ(pauses.waiting(), 0u) << "a loop went round while its page was hidden";
        EXPECT_TRUE(backend.asked().isEmpty()) << "asked while hidden: " << backend.asked().join(u',').toStdString();

        ASSERT_TRUE(main.show(row.page)) << main.describe(row.page);
        EXPECT_EQ(main.page(row.page), page) << "the page is kept, not made anew";
        if (row.after) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return row.after(page); }, patience)) << shownTexts(page).join(u'|').toStdString();
        }
    }

    // Another user, while a page that asks nothing shows: the sign-in asks what it asks; no page
    // loads anything of its own until it shows again.
    ASSERT_TRUE(main.show(QStringLiteral("settings")));
    ASSERT_TRUE(atRest());
    backend.cloud.clearLog();
    QCoro::waitFor(CloudAccount::shared().signOut());
    ASSERT_TRUE(QCoro::waitFor(signIn(backend, other)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLife::currentUser() == backend.otherId; }, patience));
    ASSERT_TRUE(main.follow(app.scenes()));
    // The sign-in brings the new user's notices and visitors at once (making the window anew holds
    // the loop meanwhile, so a quiet spell alone does not say the sign-in is done).
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QStringList asked = backend.asked();
        return asked.contains(QStringLiteral("notifications_list")) && asked.contains(QStringLiteral("visits_to_me"));
    }, patience)) << backend.asked().join(u',').toStdString();
    ASSERT_TRUE(atRest());
    const std::set<QString> pagesOwn = {QStringLiteral("friends_list"), QStringLiteral("my_friend_code"),
                                        QStringLiteral("my_litters"), QStringLiteral("market_list"),
                                        QStringLiteral("series_list"), QStringLiteral("pet_listings"),
                                        QStringLiteral("notifications_read"), QStringLiteral("wallet_history"),
                                        QStringLiteral("street")};
    for (const QString& asked : backend.asked())
        EXPECT_FALSE(pagesOwn.count(asked)) << "a hidden page asked " << asked.toStdString() << " for the new user";

    for (const Row& row : rows) {
        if (!row.otherUser)
            continue;
        SCOPED_TRACE((row.page + u' ' + row.scope + QStringLiteral(" (another user)")).toStdString());
        if (row.adminOnly) {
            // The first user's pages went with them: the desk is made again only if shown.
            QQuickItem* page = main.page(row.page);
            main.model->showPage(row.page);
            EXPECT_TRUE(QTest::qWaitFor([&] { return main.model->page() != row.page && (!page || !lifeOf(page)->showing()); },
                                        patience))
                << main.describe(row.page);
            if (page) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return row.otherUser(page); }, patience));
            }
            continue;
        }
        ASSERT_TRUE(main.show(row.page)) << main.describe(row.page);
        QQuickItem* page = main.page(row.page);
        if (!row.scope.isEmpty())
            marketModel(page)->setProperty("scope", row.scope);
        EXPECT_TRUE(QTest::qWaitFor([&] { return row.otherUser(page); }, patience)) << shownTexts(page).join(u'|').toStdString();
    }

    // Another user while the page itself shows: it turns to the new user's at once, with nothing
    // of the previous one's left. Me now has a pack of her own, which the Market marks as hers.
    FakeMarketBackend::Series garden;
    garden.id = QStringLiteral("pack-garden");
    garden.name = QStringLiteral("Me's Garden");
    garden.authorId = backend.meId;
    backend.market.addSeries(garden);
    struct Switch {
        QString page;
        QString scope;
        QString email;
        std::function<bool(QQuickItem*)> shown;
    };
    const std::vector<Switch> switches = {
        {QStringLiteral("market"), QStringLiteral("overview"), me, [](QQuickItem*) {
             const std::vector<WorkSeries>& packs = SeriesStore::shared().series();
             return std::any_of(packs.begin(), packs.end(), [](const WorkSeries& pack) {
                 return pack.name == QStringLiteral("Me's Garden") && pack.mine;
             });
         }},
        {QStringLiteral("friends"), QString(), other, [&](QQuickItem* page) {
             return shows(page, otherCode) && !shows(page, meCode) && !shows(page, QStringLiteral("Bo"))
                    && !shows(page, QStringLiteral("Cy")) && !shows(page, QStringLiteral("Di"));
         }},
        {QStringLiteral("account"), QString(), me, [&](QQuickItem* page) { return shows(page, me) && !shows(page, other); }},
        {QStringLiteral("friends"), QString(), me, [&](QQuickItem* page) {
             return shows(page, meCode) && !shows(page, otherCode) && shows(page, QStringLiteral("Bo"));
         }},
    };
    for (const Switch& change : switches) {
        SCOPED_TRACE((change.page + QStringLiteral(" shows while ") + change.email + QStringLiteral(" signs in")).toStdString());
        ASSERT_TRUE(main.show(change.page)) << main.describe(change.page);
        QQuickItem* page = main.page(change.page);
        if (!change.scope.isEmpty())
            marketModel(page)->setProperty("scope", change.scope);
        ASSERT_TRUE(atRest());
        QCoro::waitFor(CloudAccount::shared().signOut());
        ASSERT_TRUE(QCoro::waitFor(signIn(backend, change.email)));
        const QString id = backend.cloud.userId(change.email);
        ASSERT_TRUE(QTest::qWaitFor([&] { return PageLife::currentUser() == id; }, patience));
        ASSERT_TRUE(main.follow(app.scenes()));
        // The page was made anew for the new user (the old one went with the one who left).
        EXPECT_TRUE(QTest::qWaitFor([&] {
            page = main.page(change.page);
            return page && change.shown(page);
        }, patience)) << (page ? shownTexts(page).join(u'|').toStdString() : std::string("no page"));
    }
}
