// The Friends page's state against the fake backend: adding by code, the selection, removal,
// sending a pet and the litter watch.

#include "SocialRig.h"

#include "social/FriendsPageModel.h"

#include <QSignalSpy>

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
    std::unique_ptr<FriendsPageModel> page;

    FriendsPageRig()
    {
        FriendsPageServices services;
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
        page = std::make_unique<FriendsPageModel>(services);
    }

    // An installed pet package of the user, with its cloud record when `cloudId` is given.
    void addPet(const QString& name, const QString& cloudId)
    {
        const QString root = social.home.file(QStringLiteral("pets/") + name);
        QDir().mkpath(root);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + name.toLower()),
                                                      LocalizedText{{QStringLiteral("en"), name}},
                                                      QStringLiteral("sit"), 1.0, 0);
        if (!cloudId.isEmpty())
            CloudPet::write({cloudId, name.toUpper(), std::nullopt}, root);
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
    rig.addPet(QStringLiteral("Tofu"), QStringLiteral("pet-tofu"));
    rig.addPet(QStringLiteral("Bean"), QStringLiteral("pet-bean"));

    const QVariantList pets = rig.page->accountPets();
    ASSERT_EQ(pets.size(), 2);
    EXPECT_EQ(pets[0].toMap()["name"].toString(), "Tofu");

    run(rig.page->send(0));
    const auto* sent = rig.social.lastTo(QStringLiteral("visit_send"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->json(), (QJsonObject{{"p_pet", "pet-tofu"}, {"p_friend", "user-bo"}, {"p_hours", 6}}));
    EXPECT_EQ(rig.page->visited(), "Tofu is on its way to Bo.");

    // Bean is not packed yet: the sentence goes, the problem tells why.
    run(rig.page->send(1));
    EXPECT_EQ(rig.page->visited(), QString());
    EXPECT_EQ(rig.social.store->problem(),
              QStringLiteral("This pet is still being packed for the trip. Try again in a minute."));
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
