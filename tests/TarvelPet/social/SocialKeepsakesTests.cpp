// Gestures, sending a pet on a visit, the street, the keepsakes and saving a postcard: what is
// sent, what a failure leaves in `problem`, what is loaded again, and that a postcard's picture
// never outlives its saving.

#include "SocialRig.h"

#include "../generation/PetsLogLines.h"

#include "ui/PrivateFiles.h"

#include <gtest/gtest.h>

namespace {

// The sentences come from CloudError, so the table checks which error is shown and not its exact
// wording.
QString keepsakesOffline() { return CloudError(CloudError::Kind::offline).message(); }
QString keepsakesRefused(const QString& code) { return CloudError::server(code).message(); }

// The postcard pictures waiting in the private folder.
QStringList postcardFiles()
{
    // Without a private folder the list is empty. QDir sorts entries by name by default, so the
    // results of two calls can be compared directly.
    const std::optional<QString> folder = PrivateFiles::folder();
    return folder ? QDir(*folder).entryList({QStringLiteral("tarvel-postcard-*")}, QDir::Files) : QStringList();
}

} // namespace

// A gesture and a visit request, made to succeed and fail: the parameters sent, the sentence
// left, whether the friends lists are loaded again, the usage event (before that reload) and the
// answer.
TEST(SocialKeepsakes, GesturesAndVisitRequestsReportAsTheyShould)
{
    // With `none` the fake backend answers by its own rules; a refusal lasts one call, a drop
    // lasts for every attempt.
    enum class Fault { none, refused, dropped };
    struct Case {
        const char* name;
        const char* procedure;
        std::function<QCoro::Task<bool>(CloudSocial&)> act;
        Fault fault;
        QString code;
        // The whole request body, so an extra parameter fails the case as well: a gesture without
        // a pet must leave `p_pet` out and not send it empty.
        QJsonObject sent;
        std::optional<QString> problem;
        bool reloaded;
        bool event;
        bool result;
    };
    const CloudFriend bo{.userId = "user-bo"};
    CloudPetCard tom;
    tom.id = QStringLiteral("pet-tom");
    // `already_today` is the odd one: it answers false and sends no event, yet leaves no sentence
    // and reloads the lists as a success does. `pet_not_ready` has a sentence of its own in place
    // of the general one. Visit requests neither reload the friends nor send an event, even when
    // they succeed.
    const Case cases[] = {
        {"pat without a pet", "friend_interact", [&](CloudSocial& s) { return s.interact("pat", bo, std::nullopt); },
         Fault::none, {}, {{"p_friend", "user-bo"}, {"p_kind", "pat"}}, std::nullopt, true, true, true},
        {"treat for a pet", "friend_interact", [&](CloudSocial& s) { return s.interact("treat", bo, tom); },
         Fault::none, {}, {{"p_friend", "user-bo"}, {"p_kind", "treat"}, {"p_pet", "pet-tom"}}, std::nullopt, true,
         true, true},
        {"already today", "friend_interact", [&](CloudSocial& s) { return s.interact("pat", bo, std::nullopt); },
         Fault::refused, "already_today", {{"p_friend", "user-bo"}, {"p_kind", "pat"}}, std::nullopt, true, false,
         false},
        {"gesture refused", "friend_interact", [&](CloudSocial& s) { return s.interact("pat", bo, std::nullopt); },
         Fault::refused, "not_friends", {{"p_friend", "user-bo"}, {"p_kind", "pat"}}, keepsakesRefused("not_friends"),
         false, false, false},
        {"gesture offline", "friend_interact", [&](CloudSocial& s) { return s.interact("cake", bo, std::nullopt); },
         Fault::dropped, {}, {{"p_friend", "user-bo"}, {"p_kind", "cake"}}, keepsakesOffline(), false, false, false},
        {"visit sent", "visit_send", [&](CloudSocial& s) { return s.sendVisit("pet-tom", "user-bo", 6); },
         Fault::none, {}, {{"p_pet", "pet-tom"}, {"p_friend", "user-bo"}, {"p_hours", 6}}, std::nullopt, false, false,
         true},
        {"pet not packed yet", "visit_send", [&](CloudSocial& s) { return s.sendVisit("pet-tom", "user-bo", 6); },
         Fault::refused, "pet_not_ready", {{"p_pet", "pet-tom"}, {"p_friend", "user-bo"}, {"p_hours", 6}},
         QStringLiteral("This pet is still being packed for the trip. Try again in a minute."), false, false, false},
        {"visit refused", "visit_send", [&](CloudSocial& s) { return s.sendVisit("pet-tom", "user-bo", 6); },
         Fault::refused, "not_friends", {{"p_pet", "pet-tom"}, {"p_friend", "user-bo"}, {"p_hours", 6}},
         keepsakesRefused("not_friends"), false, false, false},
        {"visit offline", "visit_send", [&](CloudSocial& s) { return s.sendVisit("pet-tom", "user-bo", 6); },
         Fault::dropped, {}, {{"p_pet", "pet-tom"}, {"p_friend", "user-bo"}, {"p_hours", 6}}, keepsakesOffline(), false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocialRig rig;
        const QString me = rig.signIn();
        rig.social.befriend(me, "user-bo");
        rig.social.addPetCard(me, QJsonObject{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"},
                                              {"visitor", QJsonObject{{"store", "supabase:pet-media"}, {"path", "x.zip"}}}});
        // An earlier failure's sentence, cleared by every one of these.
        rig.refuse("friend_request_user", "user_not_found");
        run(rig.store->requestFriend("user-zz"));
        ASSERT_TRUE(rig.store->problem());
        if (c.fault == Fault::refused)
            rig.refuse(c.procedure, c.code);
        else if (c.fault == Fault::dropped)
            rig.drop(c.procedure);
        // Holds how many events were recorded when the reload request reached the backend. It
        // stays 0 when there is no reload, and is read only in the cases that expect an event.
        size_t eventsAtReload = 0;
        QObject::connect(&rig.cloud(), &FakeCloud::requested, [&](const FakeCloud::Request& r) {
            if (r.path.endsWith(QLatin1String("/friends_list")))
                eventsAtReload = rig.events.size();
        });
        // Signing in may already have loaded the lists, so a reload shows as a rise in this count
        // and not as a fixed number.
        const int listsBefore = rig.requestsTo("friends_list");

        EXPECT_EQ(run(c.act(*rig.store)).value, c.result);
        // `lastTo` answers null when the procedure was never called, and the next line
        // dereferences it.
        ASSERT_NE(rig.lastTo(c.procedure), nullptr);
        EXPECT_EQ(rig.lastTo(c.procedure)->json(), c.sent);
        EXPECT_EQ(rig.store->problem(), c.problem);
        EXPECT_EQ(rig.requestsTo("friends_list") > listsBefore, c.reloaded);
        if (c.event) {
            ASSERT_EQ(rig.events.size(), 1u);
            EXPECT_EQ(rig.events[0].first, "friend_interacted");
            EXPECT_EQ(rig.events[0].second, (QVariantMap{{"kind", c.sent.value("p_kind").toString()}}));
            // The count is 1 when the event was recorded before the request arrived, and 0 if the
            // reload had gone first.
            EXPECT_EQ(eventsAtReload, 1u) << "the event goes out before the lists are loaded again";
        } else {
            EXPECT_TRUE(rig.events.empty());
        }
    }
}

// The street and the keepsakes load only while the account is active; a failed postcards list
// never stops the guestbook; a failure keeps what was there.
TEST(SocialKeepsakes, StreetAndKeepsakesLoadWhileActiveEachOnItsOwn)
{
    SocialRig rig;
    run(rig.store->loadStreet());
    run(rig.store->loadKeepsakes());
    // Signed out, both loads finish without asking anything.
    EXPECT_EQ(rig.procedures(), QStringList());

    const QString me = rig.signIn();
    rig.social.befriend(me, "user-bo");
    // The guestbook expected below comes from this one visit: Bo as the owner, with a count of 1.
    rig.social.addVisit(me, QJsonObject{{"id", 5},
                                        {"from", QJsonObject{{"user_id", "user-bo"}, {"name", "Bo"}}},
                                        {"until", "2025-03-02T08:30:00Z"},
                                        {"pet", QJsonObject{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"}}}});
    rig.cloud().clearLog();
    rig.drop("my_postcards");
    run(rig.store->loadKeepsakes());
    // `my_guestbook` is asked although every attempt at `my_postcards` was dropped. Repeated
    // attempts in a row are listed once, hence two names.
    EXPECT_EQ(rig.procedures(), (QStringList{"my_postcards", "my_guestbook"}));
    EXPECT_EQ(rig.lastTo("my_postcards")->json(), (QJsonObject{{"p_limit", 100}}));
    ASSERT_EQ(rig.store->guestbook().size(), 1u);
    EXPECT_EQ(rig.store->guestbook()[0].owner, "Bo");
    EXPECT_EQ(rig.store->guestbook()[0].visits, 1);

    run(rig.store->loadStreet());
    ASSERT_EQ(rig.store->street().size(), 1u);
    EXPECT_EQ(rig.store->street()[0].userId, "user-bo");
    rig.drop("street");
    run(rig.store->loadStreet());
    EXPECT_EQ(rig.store->street().size(), 1u);
    // An object where a list is expected. The street survives such a reply, whereas `loadVisits`
    // empties its list for one, so the two loads must not be made to share that handling.
    rig.cloud().script("rest/v1/rpc/street", {.status = 200, .body = "{\"houses\":[]}", .times = 1});
    run(rig.store->loadStreet());
    EXPECT_EQ(rig.store->street().size(), 1u) << "a reply that does not decode keeps the street";
}

// Saving a postcard: nothing without a session; a failed upload or record logs, removes the
// picture and sends no event; a saved one is uploaded where the record says, reported once and
// shows in the keepsakes. The picture is gone on every path.
TEST(SocialKeepsakes, APostcardIsSavedOrLoggedAndItsPictureNeverStays)
{
    // The private folder may already hold pictures from elsewhere, so each round is compared with
    // this list and not with an empty one.
    const QStringList before = postcardFiles();
    // The unequal sides serve as a mark: the stored object must decode to 40 by 30 again.
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const QJsonObject visit{{"id", 42},
                            {"from", QJsonObject{{"user_id", "user-bo"}, {"name", "Bo"}}},
                            {"until", "2025-03-02T08:30:00Z"},
                            {"pet", QJsonObject{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"}}}};
    enum class Fault { signedOut, upload, record, none };
    for (const Fault fault : {Fault::signedOut, Fault::upload, Fault::record, Fault::none}) {
        SCOPED_TRACE(int(fault));
        SocialRig rig;
        // Stays empty in the signed-out round, where `path` becomes "/postcards/42.png" and is
        // used only to count that no upload was made.
        QString me;
        if (fault != Fault::signedOut) {
            me = rig.signIn();
            rig.social.addVisit(me, visit);
        }
        const QString path = me + QStringLiteral("/postcards/42.png");
        // The upload and the record are made to fail separately because they are two steps: after
        // a failed upload `postcard_save` must not be called at all, while a failed record comes
        // after a picture that was already stored.
        if (fault == Fault::upload)
            rig.cloud().script(QStringLiteral("storage/v1/object/pet-media/") + path, {.status = 500, .body = "{}"});
        if (fault == Fault::record)
            rig.refuse("postcard_save", "not_found");
        rig.cloud().clearLog();
        // Created after signing in and directly before the save, to keep the lines it is asked
        // about to those of the saving.
        LogLines log;
        run(rig.store->savePostcard(picture, 42));
        // A failure is one critical line starting with "postcard: ". Being signed out is not a
        // failure and logs nothing.
        EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^postcard: .+")).size(),
                  fault == Fault::upload || fault == Fault::record ? 1 : 0);

        EXPECT_EQ(postcardFiles(), before);
        // Holds for the failed rounds too: a postcard that could not be saved is written to the
        // log and never shown to the user as a problem.
        EXPECT_EQ(rig.store->problem(), std::nullopt);
        const bool uploaded = fault == Fault::record || fault == Fault::none;
        // One request even when the storage answers 500, so a refused upload is not tried again.
        EXPECT_EQ(rig.cloud().count(QStringLiteral("storage/v1/object/pet-media/") + path), fault == Fault::signedOut ? 0 : 1);
        EXPECT_EQ(rig.requestsTo("postcard_save"), uploaded ? 1 : 0);
        if (uploaded) {
            // The record must name the same path the picture was uploaded to, built from the
            // user's id and the visit: visit 42 gives "/postcards/42.png" after the id.
            EXPECT_EQ(rig.lastTo("postcard_save")->json(), (QJsonObject{{"p_visit", 42}, {"p_path", path}}));
        }
        if (fault == Fault::none) {
            const std::optional<QByteArray> stored = rig.cloud().object("pet-media", path);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(QImage::fromData(*stored).size(), QSize(40, 30));
            // Comparing the whole list checks three things at once: one event, its name, and that
            // it carries no properties.
            EXPECT_EQ(rig.events, (std::vector<std::pair<QString, QVariantMap>>{{"postcard_saved", {}}}));
            // The test never calls `loadKeepsakes`, so the new postcard can be here only because
            // saving brings the list up to date itself.
            ASSERT_EQ(rig.store->postcards().size(), 1u);
            EXPECT_EQ(rig.store->postcards()[0].path, path);
        } else {
            EXPECT_TRUE(rig.events.empty());
            EXPECT_TRUE(rig.store->postcards().empty());
        }
    }
}
