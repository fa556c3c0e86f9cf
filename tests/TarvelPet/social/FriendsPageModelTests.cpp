// The Friends page's state against the fake backend: adding by code, the selection, removal,
// sending a pet and the litter watch.

#include "SocialRig.h"

#include "FakeBackupBackend.h"
#include "FakeHallBackend.h"

#include "social/view/FriendsPageModel.h"

#include <QSignalSpy>
#include <QTimeZone>

using namespace TarvelKit;

namespace {

// A page over the rig's store whose litter store and pauses the test sees.
struct FriendsPageRig {
    SocialRig social;
    QString me = social.signIn();
    std::vector<ObjectPackage> packages;
    std::vector<std::chrono::milliseconds> pauses;
    int litterRefreshes = 0;
    bool pausing = false;
    bool drawing = false;
    std::vector<CloudLitter> litters;
    ManualClock clock{QDateTime(QDate(2027, 6, 10), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<FriendsPageModel> page;

    FriendsPageRig()
    {
        FriendsPageEnvironment services;
        services.social = social.store.get();
        services.refreshLitters = [this]() -> QCoro::Task<> {
            ++litterRefreshes;
            co_return;
        };
        services.kittensBeingDrawn = [this] { return drawing; };
        services.litters = [this] { return litters; };
        services.pause = [this](std::chrono::milliseconds pause) -> QCoro::Task<> {
            pauses.push_back(pause);
            pausing = true;
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            pausing = false;
        };
        services.packages = [this] { return packages; };
        services.languages = [] { return QStringList{QStringLiteral("en")}; };
        services.clock = &clock;
        services.zone = QTimeZone::utc();
        page = std::make_unique<FriendsPageModel>(services);
    }

    // An installed pet package of the user, with its cloud record when `cloudId` is given (kept as
    // `owner`'s when one is given).
    void addPet(const QString& name, const QString& cloudId, std::optional<QString> owner = std::nullopt)
    {
        const QString root = social.home.file(QStringLiteral("pets/") + name);
        QDir().mkpath(root);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + name.toLower()),
                                                      LocalizedText{{QStringLiteral("en"), name}},
                                                      QStringLiteral("sit"), 1.0, 0);
        if (!cloudId.isEmpty())
            CloudPet::write({cloudId, name.toUpper(), std::nullopt, owner}, root);
        packages.emplace_back(root, manifest);
    }
};

} // namespace

TEST(FriendsPageModel, AddingByCodeSendsOnceAndKeepsTheTextOnFailure)
{
    FriendsPageRig rig;
    QSignalSpy added(rig.page.get(), &FriendsPageModel::added);

    // Return pressed twice: the second press finds the first on its way.
    const auto first = start(rig.page->add(QStringLiteral("TP-NOBODY")));
    const auto second = start(rig.page->add(QStringLiteral("TP-NOBODY")));
    ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished; }));
    EXPECT_EQ(rig.social.requestsTo("friend_request"), 1);
    EXPECT_EQ(first->value, false);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toBool(), false) << "the field keeps its text";
    EXPECT_EQ(rig.social.store->problem(), QStringLiteral("Nobody has that code. Check it and try again."));
    EXPECT_FALSE(rig.page->adding());

    const auto ok = run(rig.page->add(rig.social.social.codeOf(QStringLiteral("user-cy"))));
    EXPECT_EQ(ok.value, true);
    EXPECT_TRUE(rig.social.social.hasRequest(rig.me, QStringLiteral("user-cy")));
    EXPECT_EQ(added.last().at(0).toBool(), true);

    EXPECT_EQ(run(rig.page->add(QStringLiteral("  "))).value, false);
    EXPECT_EQ(rig.social.requestsTo("friend_request"), 2) << "an empty code is not sent";
}

TEST(FriendsPageModel, SelectionFollowsTheListsAndTheStreet)
{
    FriendsPageRig rig;
    EXPECT_FALSE(rig.page->selectedFriend()) << "no friends";
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.befriend(rig.me, QStringLiteral("user-cy"));
    run(rig.social.store->loadFriends());
    const QString first = rig.social.store->friends().front().userId;
    const QString second = rig.social.store->friends().back().userId;
    EXPECT_EQ(rig.page->selectedId(), first);

    rig.page->setTab(QStringLiteral("street"));
    rig.page->openHouse(second);
    EXPECT_EQ(rig.page->tab(), "friends");
    EXPECT_EQ(rig.page->selectedId(), second);

    // Removing the selected friend falls back to the first one.
    rig.page->askRemoval();
    ASSERT_TRUE(rig.page->removing());
    EXPECT_EQ(rig.page->removalTitle(), QStringLiteral("Remove \u2068%1\u2069?").arg(rig.page->removing()->name));
    rig.page->removeFriend();
    EXPECT_FALSE(rig.page->removing()) << "the dialog closes at once";
    ASSERT_TRUE(spinUntil([&] { return rig.social.store->friends().size() == 1; }));
    EXPECT_FALSE(rig.social.social.areFriends(rig.me, second));
    EXPECT_EQ(rig.page->selectedId(), first);

    rig.page->askRemoval();
    rig.page->blockFriend();
    ASSERT_TRUE(spinUntil([&] { return rig.social.store->friends().empty(); }));
    EXPECT_TRUE(rig.social.social.blocked(rig.me, first));
    EXPECT_EQ(rig.page->selectedId(), QString());

    // Nothing held: the buttons start nothing.
    const int before = int(rig.social.cloud().requests().size());
    rig.page->removeFriend();
    rig.page->blockFriend();
    QCoreApplication::processEvents();
    EXPECT_EQ(int(rig.social.cloud().requests().size()), before);
}

TEST(FriendsPageModel, SendingAPetOnAVisit)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.addPetCard(rig.me, QJsonObject{{"id", "pet-tofu"}, {"code", "TOFU"}, {"name", "Tofu"},
                                                     {"visitor", QJsonObject{{"store", "supabase:pet-media"},
                                                                             {"path", "x.zip"}}}});
    rig.social.social.addPetCard(rig.me, QJsonObject{{"id", "pet-bean"}, {"code", "BEAN"}, {"name", "Bean"}});
    run(rig.social.store->loadFriends());
    rig.addPet(QStringLiteral("Unsaved"), QString());
    rig.addPet(QStringLiteral("Tofu"), QStringLiteral("pet-tofu"), rig.me);
    rig.addPet(QStringLiteral("Bean"), QStringLiteral("pet-bean"), rig.me);

    const QVariantList pets = rig.page->accountPets();
    ASSERT_EQ(pets.size(), 2);
    EXPECT_EQ(pets[0].toMap()["name"].toString(), "Tofu");

    run(rig.page->send(0));
    const auto* sent = rig.social.lastTo(QStringLiteral("visit_send"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->json(), (QJsonObject{{"p_pet", "pet-tofu"}, {"p_friend", "user-bo"}, {"p_hours", 6}}));
    EXPECT_EQ(rig.page->visited(), "Tofu is on its way to Bo.");

    // Bean is not packed yet: the sentence goes, and why shows beside the button, once.
    run(rig.page->send(1));
    EXPECT_EQ(rig.page->visited(), QString());
    EXPECT_EQ(rig.page->visitProblem(), QStringLiteral("This pet is still being packed for the trip. Try again in a minute."));
    EXPECT_EQ(rig.social.store->problem(), std::nullopt);
    // The next visit that goes clears it.
    run(rig.page->send(0));
    EXPECT_EQ(rig.page->visitProblem(), QString());
    EXPECT_EQ(rig.page->visited(), "Tofu is on its way to Bo.");
}

TEST(FriendsPageModel, OnlyTheAccountsPetsAreOfferedAndAPetTheBackendDoesNotKnowIsSaidSo)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.addPetCard(rig.me, QJsonObject{{"id", "pet-tofu"}, {"code", "TOFU"}, {"name", "Tofu"},
                                                     {"visitor", QJsonObject{{"store", "supabase:pet-media"},
                                                                             {"path", "x.zip"}}}});
    run(rig.social.store->loadFriends());
    rig.addPet(QStringLiteral("Tofu"), QStringLiteral("pet-tofu"), rig.me);
    rig.addPet(QStringLiteral("Milo"), QStringLiteral("pet-milo"), QStringLiteral("user-someone-else"));
    rig.addPet(QStringLiteral("Ghost"), QStringLiteral("pet-ghost"), rig.me);
    // Registered before owners were kept, and the cloud lists it for nobody: nobody's.
    rig.addPet(QStringLiteral("Nemo"), QStringLiteral("pet-nemo"));

    QStringList offered;
    for (const QVariant& pet : rig.page->accountPets())
        offered << pet.toMap()["name"].toString();
    EXPECT_EQ(offered, (QStringList{"Tofu", "Ghost"})) << "another account's pet, or one nobody's, is not offered";

    // A pet made here that the backend does not know as this account's.
    run(rig.page->send(1));
    EXPECT_EQ(rig.page->visited(), QString());
    // Its own record says it is this account's: only the backend's reason is passed on.
    EXPECT_EQ(rig.page->visitProblem(),
              QStringLiteral("This pet can't visit yet: the server doesn't know it as one of this account's pets."));
    EXPECT_FALSE(rig.page->visitProblem().contains(u'(')) << "no raw code";
}

// A pet this account adopted in the Hall is its own on the backend as well: it visits.
TEST(FriendsPageModel, APetAdoptedInTheHallVisitsAFriend)
{
    FriendsPageRig rig;
    FakeCloud& cloud = rig.social.cloud();
    FakeBackupBackend saved{cloud, &rig.social.account.backend};
    FakeHallBackend hall{cloud, rig.social.account.backend, saved};
    saved.install();
    hall.install();
    rig.social.social.knowSavedPets(&saved);
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    // Di saved her cat Tiko, ticket for visits included, and lists it.
    FakeBackupBackend::Pet& tiko = saved.pet(QStringLiteral("user-di"), QStringLiteral("pet-tiko"));
    tiko.code = QStringLiteral("TP-TIKO");
    tiko.name = QStringLiteral("Tiko");
    tiko.files.push_back({QStringLiteral("visitor"), QStringLiteral("supabase:pet-media"),
                          QStringLiteral("user-di/pet-tiko/visitor.zip"), 10, std::nullopt});
    const QString listing = hall.addListing(QStringLiteral("user-di"), QStringLiteral("pet-tiko"), 120, QString());
    rig.social.account.user().coins = 500;
    // Adopted through the purchase gate, as every spending is.
    std::optional<CloudAccount::PurchasePass> pass = rig.social.account.account->beginPurchase(QStringLiteral("hall"));
    ASSERT_TRUE(pass);
    ASSERT_TRUE(run(rig.social.account.rig.client->function(QStringLiteral("market/adopt-pet"),
                                                            TarvelKit::JSONValue::Object{{QStringLiteral("listing_id"), listing}},
                                                            pass->spending()))
                    .value.has_value());
    // Brought home here, its record names this account.
    rig.addPet(QStringLiteral("Tiko"), QStringLiteral("pet-tiko"), rig.me);
    run(rig.social.store->loadFriends());

    run(rig.page->send(0));
    EXPECT_EQ(rig.page->visitProblem(), QString());
    EXPECT_EQ(rig.page->visited(), "Tiko is on its way to Bo.");
}

// What the page said of a visit is said once: a new showing or another user starts without it,
// and the answer to a visit sent before either says nothing.
TEST(FriendsPageModel, TheVisitSentenceAndProblemGoWithANewShowingOrUser)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.addPetCard(rig.me, QJsonObject{{"id", "pet-tofu"}, {"code", "TOFU"}, {"name", "Tofu"},
                                                     {"visitor", QJsonObject{{"store", "supabase:pet-media"},
                                                                             {"path", "x.zip"}}}});
    rig.social.social.addPetCard(rig.me, QJsonObject{{"id", "pet-bean"}, {"code", "BEAN"}, {"name", "Bean"}});
    run(rig.social.store->loadFriends());
    rig.addPet(QStringLiteral("Tofu"), QStringLiteral("pet-tofu"), rig.me);
    rig.addPet(QStringLiteral("Bean"), QStringLiteral("pet-bean"), rig.me);
    QSignalSpy told(rig.page.get(), &FriendsPageModel::visitedChanged);

    struct Case {
        const char* name;
        int pet;
        std::function<void()> then;
    };
    const std::vector<Case> cases = {
        {"sent, then shown anew", 0, [&] { rig.page->hide(); rig.page->show(); }},
        {"refused, then shown anew", 1, [&] { rig.page->hide(); rig.page->show(); }},
        {"sent, then another user", 0, [&] { rig.page->userChanged(); }},
        {"refused, then another user while hidden", 1, [&] { rig.page->hide(); rig.page->userChanged(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.page->show();
        rig.page->select(QStringLiteral("user-bo"));
        run(rig.page->send(c.pet));
        ASSERT_FALSE(rig.page->visited().isEmpty() && rig.page->visitProblem().isEmpty());
        told.clear();
        c.then();
        EXPECT_EQ(rig.page->visited(), QString());
        EXPECT_EQ(rig.page->visitProblem(), QString());
        EXPECT_GE(told.count(), 1);
        rig.page->hide();
    }

    // A visit on its way while the user changes: its answer is the previous user's.
    rig.page->show();
    rig.page->select(QStringLiteral("user-bo"));
    rig.social.cloud().script(QStringLiteral("rest/v1/rpc/visit_send"), {.hold = true, .times = 1});
    auto sending = start(rig.page->send(0));
    ASSERT_TRUE(spinUntil([&] { return rig.social.cloud().heldCount() == 1; }));
    rig.page->userChanged();
    rig.social.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return sending->finished; }));
    EXPECT_EQ(rig.page->visited(), QString());
    EXPECT_EQ(rig.page->visitProblem(), QString());
    rig.page->hide();
    ASSERT_TRUE(spinUntil([&] { return !rig.pausing; }));
}

TEST(FriendsPageModel, LitterWatchPausesByDrawingAndStopsWhenHidden)
{
    FriendsPageRig rig;
    rig.page->show();
    ASSERT_TRUE(spinUntil([&] { return rig.pauses.size() >= 2; }));
    EXPECT_EQ(rig.pauses[0], std::chrono::seconds(30));
    rig.drawing = true;
    ASSERT_TRUE(spinUntil([&] { return rig.pauses.back() == std::chrono::seconds(5); }));
    EXPECT_TRUE(spinUntil([&] { return rig.social.requestsTo("friends_list") >= 1; })) << "the page refreshes the social store";

    rig.page->hide();
    // The pause in flight ends; the loop then finds the page hidden and stops.
    const int refreshes = rig.litterRefreshes;
    const std::size_t paused = rig.pauses.size();
    ASSERT_TRUE(spinUntil([&] { return !rig.pausing; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.litterRefreshes, refreshes);
    EXPECT_EQ(rig.pauses.size(), paused);

    // Shown again, one loop runs, not two.
    rig.pauses.clear();
    rig.drawing = false;
    rig.page->show();
    ASSERT_TRUE(spinUntil([&] { return !rig.pauses.empty(); }));
    EXPECT_EQ(rig.pauses.front(), std::chrono::seconds(30));
    rig.page->hide();
    // The pause in flight writes to the rig when it ends: the rig outlives it.
    ASSERT_TRUE(spinUntil([&] { return !rig.pausing; }));
}

// Each showing starts on the Friends tab with nobody chosen; another user while the page shows
// loads the new user's lists at once, and while it is hidden only forgets the choice.
TEST(FriendsPageModel, AShowingStartsOverAndAnotherUserReloads)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.befriend(rig.me, QStringLiteral("user-di"));
    run(rig.social.store->loadFriends());
    ASSERT_EQ(rig.social.store->friends().size(), 2u);
    const QString first = rig.social.store->friends().front().userId;
    const QString second = rig.social.store->friends().back().userId;
    const auto chooseSecond = [&] {
        rig.page->setTab(QStringLiteral("street"));
        rig.page->select(second);
        ASSERT_EQ(rig.page->selectedId(), second);
    };

    rig.page->show();
    ASSERT_TRUE(spinUntil([&] { return rig.social.requestsTo("friends_list") >= 2; }));
    chooseSecond();
    rig.page->userChanged();
    EXPECT_TRUE(spinUntil([&] { return rig.social.requestsTo("friends_list") >= 3; })) << "a shown page reloads";
    EXPECT_EQ(rig.page->tab(), QStringLiteral("friends"));
    EXPECT_EQ(rig.page->selectedId(), first);

    chooseSecond();
    rig.page->hide();
    ASSERT_TRUE(spinUntil([&] { return !rig.pausing; }));
    const int before = rig.social.requestsTo("friends_list");
    rig.page->userChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.social.requestsTo("friends_list"), before) << "a hidden page asks nothing";
    EXPECT_EQ(rig.page->selectedId(), first);

    // Shown again: the Friends tab, nobody chosen, the lists asked for.
    chooseSecond();
    rig.page->show();
    EXPECT_EQ(rig.page->tab(), QStringLiteral("friends"));
    EXPECT_EQ(rig.page->selectedId(), first);
    EXPECT_TRUE(spinUntil([&] { return rig.social.requestsTo("friends_list") > before; }));
    rig.page->hide();
    ASSERT_TRUE(spinUntil([&] { return !rig.pausing; }));
}

TEST(FriendsPageModel, LittersOfTheSelectedFriend)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.befriend(rig.me, QStringLiteral("user-di")); // Di has no name
    run(rig.social.store->loadFriends());
    CloudLitter withBo;
    withBo.id = QStringLiteral("l-bo");
    withBo.status = QStringLiteral("requested");
    withBo.friendName = QStringLiteral("Bo");
    CloudLitter nameless = withBo;
    nameless.id = QStringLiteral("l-none");
    nameless.friendName.clear();
    rig.litters = {nameless, withBo};

    rig.page->select(QStringLiteral("user-bo"));
    ASSERT_EQ(rig.page->selectedLitters().size(), 1u);
    EXPECT_EQ(rig.page->selectedLitters()[0].id, "l-bo");
    rig.page->select(QStringLiteral("user-di"));
    EXPECT_TRUE(rig.page->selectedLitters().empty());
}

TEST(FriendsPageModel, AnsweringRequests)
{
    FriendsPageRig rig;
    rig.social.social.addRequest(QStringLiteral("user-cy"), rig.me);
    rig.social.social.addRequest(QStringLiteral("user-bo"), rig.me);
    run(rig.social.store->loadFriends());
    ASSERT_EQ(rig.social.store->incoming().size(), 2u);

    rig.page->answer(QStringLiteral("user-cy"), true);
    ASSERT_TRUE(spinUntil([&] { return rig.social.store->incoming().size() == 1; }));
    EXPECT_TRUE(rig.social.social.areFriends(rig.me, QStringLiteral("user-cy")));
    EXPECT_EQ(rig.page->selectedId(), "user-cy");

    rig.page->answer(QStringLiteral("user-bo"), false);
    ASSERT_TRUE(spinUntil([&] { return rig.social.store->incoming().empty(); }));
    EXPECT_FALSE(rig.social.social.areFriends(rig.me, QStringLiteral("user-bo")));

    // An answer to nobody's request sends nothing.
    const int before = rig.social.requestsTo("friend_respond");
    rig.page->answer(QStringLiteral("user-zz"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.social.requestsTo("friend_respond"), before);
}

namespace {

QJsonObject birthdayPet(const char* id, const char* name, const char* birthday)
{
    return QJsonObject{{"id", id}, {"code", QString::fromLatin1(id).toUpper()}, {"name", name}, {"birthday", birthday}};
}

QVariantMap firstBirthday(const FriendsPageModel& page)
{
    const QVariantList soon = page.birthdaysForQml();
    return soon.isEmpty() ? QVariantMap() : soon.first().toMap();
}

} // namespace

// A cake brought for one birthday is that birthday's alone: another friend's birthday the same
// day, or the same friend shown again later, offers the cake again unless the backend says so.
TEST(FriendsPageModel, ACakeIsBroughtForOneBirthdayOnly)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.befriend(rig.me, QStringLiteral("user-cy"));
    rig.social.social.sharePet(QStringLiteral("user-bo"), birthdayPet("pet-otto", "Otto", "2023-06-10"));
    rig.social.social.sharePet(QStringLiteral("user-cy"), birthdayPet("pet-tom", "Tom", "2024-06-10"));
    run(rig.social.store->loadFriends());

    rig.page->select(QStringLiteral("user-bo"));
    ASSERT_EQ(firstBirthday(*rig.page).value("days").toInt(), 0);
    EXPECT_FALSE(firstBirthday(*rig.page).value("brought").toBool());
    EXPECT_EQ(run(rig.page->gesture(QStringLiteral("cake"))).value, true);
    EXPECT_TRUE(firstBirthday(*rig.page).value("brought").toBool());
    EXPECT_EQ(rig.social.lastTo(QStringLiteral("friend_interact"))->json()["p_pet"].toString(), "pet-otto");

    // Cy's Tom has his birthday today too: his cake is still to bring.
    rig.page->select(QStringLiteral("user-cy"));
    EXPECT_EQ(firstBirthday(*rig.page).value("pet").value<CloudPetCard>().name, "Tom");
    EXPECT_FALSE(firstBirthday(*rig.page).value("brought").toBool());

    // Back to Bo: the backend's record of today's cake keeps it brought.
    rig.page->select(QStringLiteral("user-bo"));
    EXPECT_TRUE(firstBirthday(*rig.page).value("brought").toBool());

    // A refused cake (not "already today") leaves the button to press again.
    rig.page->select(QStringLiteral("user-cy"));
    rig.social.refuse(QStringLiteral("friend_interact"), QStringLiteral("not_friends"));
    EXPECT_EQ(run(rig.page->gesture(QStringLiteral("cake"))).value, false);
    EXPECT_FALSE(firstBirthday(*rig.page).value("brought").toBool());
}

// The sentence of a gesture belongs to the friend it was made for: it goes when another friend
// is shown, and an answer that arrives after the user moved on is not shown under anybody.
TEST(FriendsPageModel, AGestureSentenceStaysWithItsFriend)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.befriend(rig.me, QStringLiteral("user-cy"));
    rig.social.social.sharePet(QStringLiteral("user-bo"), birthdayPet("pet-tom", "Tom", "2020-01-01"));
    run(rig.social.store->loadFriends());

    rig.page->select(QStringLiteral("user-bo"));
    QSignalSpy sentChanges(rig.page.get(), &FriendsPageModel::sentChanged);
    EXPECT_EQ(run(rig.page->gesture(QStringLiteral("pat"))).value, true);
    EXPECT_EQ(rig.page->sent(), "You patted Tom.");
    EXPECT_GE(sentChanges.count(), 1);

    rig.page->select(QStringLiteral("user-cy"));
    EXPECT_EQ(rig.page->sent(), "");
    rig.page->select(QStringLiteral("user-bo"));
    EXPECT_EQ(rig.page->sent(), "") << "a detail shown anew starts without a sentence";

    // Cy's treat is answered after Bo is shown again.
    rig.page->select(QStringLiteral("user-cy"));
    auto treat = start(rig.page->gesture(QStringLiteral("treat")));
    rig.page->select(QStringLiteral("user-bo"));
    ASSERT_TRUE(spinUntil([&] { return treat->finished; }));
    EXPECT_EQ(treat->value, true);
    EXPECT_EQ(rig.page->sent(), "");
    rig.page->select(QStringLiteral("user-cy"));
    EXPECT_EQ(rig.page->sent(), "");
}

// The column's litter requests: the friends' requests waiting for the user, and a click on one
// shows the friend of that name, or the first friend when nobody has it.
TEST(FriendsPageModel, LitterRequestsShowTheirFriend)
{
    FriendsPageRig rig;
    rig.social.social.befriend(rig.me, QStringLiteral("user-bo"));
    rig.social.social.befriend(rig.me, QStringLiteral("user-cy"));
    run(rig.social.store->loadFriends());
    ASSERT_EQ(userIds(rig.social.store->friends()).first(), "user-bo");
    const auto litter = [](const char* id, const char* friendName, const char* status, bool askedByMe) {
        CloudLitter l;
        l.id = QString::fromLatin1(id);
        l.friendName = QString::fromLatin1(friendName);
        l.status = QString::fromLatin1(status);
        l.askedByMe = askedByMe;
        CloudPetCard mine, theirs;
        mine.name = QStringLiteral("Nori");
        theirs.name = QStringLiteral("Tom");
        l.parents = {mine, theirs};
        return l;
    };
    rig.litters = {litter("w1", "Cy", "requested", false), litter("w2", "Cy", "requested", true),
                   litter("w3", "Bo", "born", false), litter("w4", "Zed", "requested", false)};

    const QVariantList requests = rig.page->litterRequestsForQml();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].toMap().value("id"), "w1");
    EXPECT_EQ(requests[0].toMap().value("text"), "Cy: Nori & Tom");
    EXPECT_EQ(requests[1].toMap().value("id"), "w4");

    rig.page->selectLitterRequest(QStringLiteral("w1"));
    EXPECT_EQ(rig.page->selectedId(), "user-cy");
    rig.page->selectLitterRequest(QStringLiteral("w4"));
    EXPECT_EQ(rig.page->selectedId(), "user-bo") << "nobody is called Zed: the first friend";
}

// The waiting line names everybody who has not answered yet and follows the requests.
TEST(FriendsPageModel, TheWaitingLineNamesThePeople)
{
    FriendsPageRig rig;
    QSignalSpy changes(rig.page.get(), &FriendsPageModel::waitingLineChanged);
    EXPECT_EQ(rig.page->waitingLine(), "");
    rig.social.social.addRequest(rig.me, QStringLiteral("user-bo"));
    rig.social.social.addRequest(rig.me, QStringLiteral("user-cy"));
    run(rig.social.store->loadFriends());
    EXPECT_EQ(rig.page->waitingLine(), "Waiting for Bo, Cy to answer.");
    EXPECT_GE(changes.count(), 1);
}
