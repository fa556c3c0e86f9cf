// The keepsakes sheet's lists over the social store, loaded from the fake backend: postcard tiles
// (picture address, caption, date), guestbook lines (separators, visits), the tab, and sharing a
// postcard's address through the share menu.

#include "SocialRig.h"

#include "social/view/KeepsakesModel.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

// Runs the real social store against canned replies and records what the model asks of its
// surroundings: loads counts the loads, shared keeps what went to the share menu. The model comes
// last, so it is destroyed before the store and client it points to.
struct KeepsakesRig {
    SocialRig social;
    std::vector<std::pair<SharePicker::Items, QPoint>> shared;
    int loads = 0;
    std::unique_ptr<KeepsakesModel> model;

    KeepsakesRig()
    {
        social.signIn();
        KeepsakesEnvironment services;
        services.social = social.store.get();
        services.client = social.account.rig.client.get();
        // A coroutine lambda reads its captures from the closure object, so that object has to
        // live until the load has finished. The count goes up before the wait and so includes
        // loads that have not come back yet.
        services.load = [this]() -> QCoro::Task<> {
            ++loads;
            co_await social.store->loadKeepsakes();
        };
        // Reports success each time, so a false from the model's share() is the model's own
        // refusal.
        services.share = [this](const SharePicker::Items& items, QPoint at) {
            shared.emplace_back(items, at);
            return true;
        };
        // Locale and time zone are fixed, so that a text such as "Mar 5, 2027" comes out the same
        // on every machine.
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.zone = QTimeZone::utc();
        model = std::make_unique<KeepsakesModel>(services);
    }

    // To be called before open(), which fetches the lists. The handlers keep their own copies of
    // the arrays, because they are called long after serve() has returned.
    void serve(const QJsonArray& postcards, const QJsonArray& guestbook)
    {
        social.cloud().addRPC(QStringLiteral("my_postcards"),
                              [postcards](const FakeCloud::Request&, const FakeCloud::Caller&) {
                                  return FakeCloud::Reply::json(postcards);
                              });
        social.cloud().addRPC(QStringLiteral("my_guestbook"),
                              [guestbook](const FakeCloud::Request&, const FakeCloud::Caller&) {
                                  return FakeCloud::Reply::json(guestbook);
                              });
    }
};

// One postcard as the backend sends it. Passing QJsonValue::Undefined leaves "pet_name" out
// altogether, which is not the same as sending a null.
QJsonObject keepsakesCard(int id, bool hosted, const QJsonValue& petName)
{
    QJsonObject card{{"id", id},
                     {"path", QStringLiteral("user-x/postcards/%1.png").arg(id)},
                     {"at", "2027-03-05T10:00:00Z"},
                     {"hosted", hosted},
                     {"host", "Cy"},
                     {"guest", "Bo"}};
    if (!petName.isUndefined())
        card.insert("pet_name", petName);
    return card;
}

// One guestbook entry. The owner is always "Bo", which the line's expected beginning, "Bo's",
// relies on.
QJsonObject keepsakesGuest(const QString& petId, const QString& name, int visits)
{
    return {{"pet", QJsonObject{{"id", petId}, {"code", petId.toUpper()}, {"name", name}}},
            {"owner", "Bo"},
            {"visits", visits},
            {"first", "2027-01-02T09:00:00Z"},
            {"last", "2027-02-02T09:00:00Z"}};
}

// Past the end it gives an empty map, so a list that is too short fails a comparison instead of
// crashing. The index must not be negative.
QVariantMap keepsakesAt(const QVariantList& list, int i)
{
    return i < list.size() ? list[i].toMap() : QVariantMap{};
}

} // namespace

// The five cards cover both sides of a visit, each with and without a pet's name, and a name full
// of markup and a placeholder.
TEST(Keepsakes, PostcardTilesFromTheStore)
{
    KeepsakesRig rig;
    rig.serve(QJsonArray{keepsakesCard(1, true, "Mochi"), keepsakesCard(2, true, QJsonValue::Undefined),
                         keepsakesCard(3, false, "Bean"), keepsakesCard(4, false, QJsonValue::Undefined),
                         keepsakesCard(5, true, "<b>%1</b>")},
              QJsonArray{});
    // Connected before open(), so a change signalled early in the load is counted too.
    QSignalSpy changed(rig.model.get(), &KeepsakesModel::postcardsChanged);
    rig.model->open();
    // open() does not wait for the replies, so the test spins the event loop until all five tiles
    // are there, for a minute at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.model->postcards().size() == 5; }, 60000));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(rig.loads, 1);

    const QVariantList tiles = rig.model->postcards();
    // The visitor is the pet if it has a name. Card 2 has none and was hosted by the user, so the
    // guest's name steps in: "Bo visited you". Card 4 has none and was hosted by Cy, where nothing
    // steps in, and the caption begins with a space.
    const QString captions[] = {"Mochi visited you", "Bo visited you", "Bean visited Cy", " visited Cy",
                                "<b>%1</b> visited you"};
    // Ids and paths were numbered from 1 in the order served, so tile i has to carry i + 1 in
    // both.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap tile = keepsakesAt(tiles, i);
        EXPECT_EQ(tile.value("id").toLongLong(), i + 1);
        EXPECT_EQ(tile.value("caption").toString(), captions[i]);
        EXPECT_EQ(tile.value("date").toString(), QStringLiteral("Mar 5, 2027"));
        EXPECT_EQ(tile.value("picture").toUrl(),
                  rig.social.account.rig.client->publicURL(QStringLiteral("pet-media"),
                                                           QStringLiteral("user-x/postcards/%1.png").arg(i + 1)));
    }

    // Sharing hands the picture's public address to the share menu, nothing else.
    EXPECT_TRUE(rig.model->share(2, QPoint(40, 50)));
    // Index 2 is the third tile. The size is checked first because the next lines read shared[0].
    ASSERT_EQ(rig.shared.size(), 1u);
    EXPECT_TRUE(rig.shared[0].first.files.isEmpty());
    EXPECT_EQ(rig.shared[0].first.text, keepsakesAt(tiles, 2).value("picture").toUrl().toString());
    EXPECT_EQ(rig.shared[0].second, QPoint(40, 50));
    // Valid places are 0 to 4 here. One past the end and a negative place are both refused before
    // the menu is reached, so the count below stays at 1.
    EXPECT_FALSE(rig.model->share(5, QPoint()));
    EXPECT_FALSE(rig.model->share(-1, QPoint()));
    EXPECT_EQ(rig.shared.size(), 1u);
}

// A postcard path the address builder refuses gives no address and nothing to share.
TEST(Keepsakes, AnUnsafePathIsNeitherShownNorShared)
{
    KeepsakesRig rig;
    QJsonObject bad = keepsakesCard(9, true, "Mochi");
    // The ".." would lead out of the user's folder, and publicURL() gives no address for such a
    // path.
    bad["path"] = "user-x/../secret.png";
    rig.serve(QJsonArray{bad}, QJsonArray{});
    rig.model->open();
    // The tile itself is still listed; only its picture is empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.model->postcards().size() == 1; }, 60000));
    EXPECT_TRUE(keepsakesAt(rig.model->postcards(), 0).value("picture").toUrl().isEmpty());
    EXPECT_FALSE(rig.model->share(0, QPoint()));
    EXPECT_TRUE(rig.shared.empty());
}

// The first line has no separator and each later one has. The name "%1" must come through
// untouched beside the number of visits.
TEST(Keepsakes, GuestbookLinesAndSeparators)
{
    KeepsakesRig rig;
    rig.serve(QJsonArray{}, QJsonArray{keepsakesGuest("p1", "Mochi", 1), keepsakesGuest("p2", "Bean", 3),
                                       keepsakesGuest("p3", "%1", 12)});
    rig.model->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.model->guests().size() == 3; }, 60000));
    const QVariantList lines = rig.model->guests();
    const bool separated[] = {false, true, true};
    const QString names[] = {"Mochi", "Bean", "%1"};
    const QString visits[] = {"1 visits", "3 visits", "12 visits"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap line = keepsakesAt(lines, i);
        EXPECT_EQ(line.value("separated").toBool(), separated[i]);
        EXPECT_EQ(line.value("name").toString(), names[i]);
        EXPECT_EQ(line.value("visits").toString(), visits[i]);
        // Only the beginning is compared, so the wording of the date that follows is left open.
        EXPECT_TRUE(line.value("line").toString().startsWith(QStringLiteral("Bo's · first came ")));
    }
}

// Three calls but one signal: the second sets the value already there, and "litters" is not one of
// the two tabs, so both leave the tab alone and stay silent.
TEST(Keepsakes, TabStartsOnPostcardsAndTakesOnlyItsTwoValues)
{
    KeepsakesRig rig;
    EXPECT_EQ(rig.model->tab(), QStringLiteral("postcards"));
    QSignalSpy changed(rig.model.get(), &KeepsakesModel::tabChanged);
    rig.model->setTab(QStringLiteral("guestbook"));
    rig.model->setTab(QStringLiteral("guestbook"));
    rig.model->setTab(QStringLiteral("litters"));
    EXPECT_EQ(rig.model->tab(), QStringLiteral("guestbook"));
    EXPECT_EQ(changed.count(), 1);
}
