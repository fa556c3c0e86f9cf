// tarvel-fake-cloud: the fake backend as a program, for trying the app or curl against it.
//
//   tarvel-fake-cloud [--port N] [--key KEY] [--token-lifetime SECONDS]
//
// Prints the base URL and project key, then every sign-in code it would have mailed. Seeded
// with the buckets "pet-vault" (private), "pet-media" and "works" (public) and the account's
// procedures (FakeAccountBackend): a catalog in dollars and pounds, two adoptable pets, and for
// every new user an active account with 250 paw coins and one voucher; "admin@example.com" is an
// administrator (its record's "admin" is true), "me@example.com" a plain account ("admin" false). The
// market (FakeMarketBackend) offers one work by "Bo" per starter piece, packed from the starter art,
// and greets every user with two unread notices. In the Adoption Hall Bo lists the kitten Tiko. Socially (FakeSocialBackend), "me@example.com" is
// friends with Bo and has a pending request from Cy (also a notice in their messages), Di is
// nobody's friend, and Bo's otter Otto (whose birthday is today) visits them for the
// first half hour (its archive packed from the starter otter); every user's friend code is "TP-"
// and their id in upper case. The hosted model of the tool lab ("ai/v1/chat/completions") writes
// the tool "Tally" (a counting button, a note field, a quick action) for any words. Its checkout answers
// https://pay.example.com/… and settles the purchase five seconds later (unless a road asked it to
// hold purchases: "fake_hold_purchases", settled by "fake_settle_purchases"; the downloads of the
// visiting pets' files are held by "fake_hold_visits", the next answer to one path by
// "fake_hold_next", and both let go by "fake_release_held", or lost on the way back by "fake_drop_held"). Every training step the app starts
// succeeds at its second status request, drawn from the step's own pictures: a pose as the pet's
// base plate, a move as a short video of the pet (each printed as "training step <id>: <kind>
// <name> drawn"). Ana (ana@example.com) is Me's friend too and shares her cat Tom (his birthday
// five days away) for litters ("second@example.com" is Ana's friend as well); Otto and Tom show
// their portraits (the starter otter's and black cat's stills); kittens' pictures (and the
// training steps' results) come over https from 127.0.0.1 under the fake's own certificate authority, whose file it prints ("results
// authority: <path>"). Point the app at it with TARVEL_CLOUD_URL, TARVEL_CLOUD_KEY,
// TARVEL_CHECKOUT_DOMAIN=pay.example.com and TARVEL_EXTRA_CA_FILE=<that path>.
//
// Signing in by hand (URL and KEY as printed):
//   curl -H "apikey: KEY" -H "Authorization: Bearer KEY" -d '{"email":"me@example.com","create_user":true}' URLauth/v1/otp
//   curl -H "apikey: KEY" -H "Authorization: Bearer KEY"
//        -d '{"type":"email","email":"me@example.com","token":"<printed code>"}' URLauth/v1/verify
//   curl -H "apikey: KEY" -H "Authorization: Bearer <access_token>" -d '{}' URLrest/v1/rpc/me

#include "FakeAccountBackend.h"
#include "FakeBackupBackend.h"
#include "FakeGenerationBackend.h"
#include "FakeLitterBackend.h"
#include "FakeHallBackend.h"
#include "FakeCloud.h"
#include "FakeMarketBackend.h"
#include "FakeSocialBackend.h"
#include "FakeTrainingResults.h"

#include "Error.h"
#include "Files.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-fake-cloud"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local stand-in for TarvelPet's backend, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("The project key clients must send."),
                                 QStringLiteral("KEY"), QStringLiteral("fake-project-key"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("Seconds an access token lasts."),
                                      QStringLiteral("SECONDS"), QStringLiteral("3600"));
    const QCommandLineOption starters(QStringLiteral("starter-folder"),
                                      QStringLiteral("The starter pieces the market's seeded works are made from."),
                                      QStringLiteral("FOLDER"), QStringLiteral(TARVEL_STARTER_FOLDER));
    parser.addOptions({port, key, lifetime, starters});
    parser.process(app);

    FakeCloud cloud;
    cloud.setApiKey(parser.value(key));
    cloud.setTokenLifetime(parser.value(lifetime).toDouble());
    cloud.addBucket(QStringLiteral("pet-vault"), false);
    cloud.addBucket(QStringLiteral("pet-media"), true);
    cloud.addBucket(QStringLiteral("works"), true);
    FakeAccountBackend account(cloud);
    account.newUser.coins = 250;
    account.newUser.vouchers = 1;
    account.settleDelay = std::chrono::seconds(5);
    // A road can hold every purchase until it settles them ("fake_hold_purchases", then
    // "fake_settle_purchases"), with the project key.
    cloud.addRPC(QStringLiteral("fake_hold_purchases"), [&account](const FakeCloud::Request&, const FakeCloud::Caller&) {
        account.settleDelay.reset();
        return FakeCloud::Reply::json(QJsonObject{{"held", true}});
    }, FakeCloud::Access::anyone);
    cloud.addRPC(QStringLiteral("fake_settle_purchases"), [&account](const FakeCloud::Request&, const FakeCloud::Caller&) {
        const auto waiting = qint64(account.held().size());
        account.settle();
        return FakeCloud::Reply::json(QJsonObject{{"settled", waiting}});
    }, FakeCloud::Access::anyone);
    // … and give a person a gift plan bought elsewhere ("fake_gift_arrives", {"email": …, "tier": …}):
    // evidence of another purchase than the one the app waits for.
    cloud.addRPC(QStringLiteral("fake_gift_arrives"), [&cloud, &account](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QJsonObject asked = request.json();
        FakeAccountBackend::User& user = account.user(cloud.userId(asked.value("email").toString()));
        const QString code = QStringLiteral("GIFT-ELSEWHERE-") + QString::number(user.gifts.size() + 1);
        user.gifts.push_back(QJsonObject{{"code", code}, {"tier", asked.value("tier").toString()}, {"status", "open"},
                                         {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
        return FakeCloud::Reply::json(QJsonObject{{"gift", code}});
    }, FakeCloud::Access::anyone);
    // A road can hold back the downloads of the visiting pets' files ("fake_hold_visits") until
    // it lets every held answer go ("fake_release_held"), with the project key.
    QStringList visitorFiles;
    cloud.addRPC(QStringLiteral("fake_hold_visits"), [&cloud, &visitorFiles](const FakeCloud::Request&, const FakeCloud::Caller&) {
        for (const QString& path : visitorFiles)
            cloud.script(path, FakeCloud::Script{.hold = true});
        return FakeCloud::Reply::json(QJsonObject{{"holding", QJsonArray::fromStringList(visitorFiles)}});
    }, FakeCloud::Access::anyone);
    // … and can make the next call to one path fail ("fake_fail_next", {"path": …, "status": …,
    // "code": …}; the path as the app asks it, e.g. "rest/v1/rpc/react"), also as a gateway in
    // front of the backend fails it after passing it on ("pass_on": true, and "body": the text it
    // answers in place of the code's).
    cloud.addRPC(QStringLiteral("fake_fail_next"), [&cloud](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QJsonObject asked = request.json();
        const QByteArray body =
            asked.value("body").isString()
                ? asked.value("body").toString().toUtf8()
                : QJsonDocument(QJsonObject{{"code", "P0001"}, {"message", asked.value("code").toString()}}).toJson();
        cloud.script(asked.value("path").toString(),
                     FakeCloud::Script{.status = asked.value("status").toInt(500), .body = body, .times = 1,
                                       .afterWork = asked.value("pass_on").toBool(false)});
        return FakeCloud::Reply::json(QJsonObject{{"failing", asked.value("path")}});
    }, FakeCloud::Access::anyone);
    // … or hold back the next answer to one path ("fake_hold_next", {"path": …}) until then.
    cloud.addRPC(QStringLiteral("fake_hold_next"), [&cloud](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QString path = request.json().value("path").toString();
        cloud.script(path, FakeCloud::Script{.hold = true, .times = 1});
        return FakeCloud::Reply::json(QJsonObject{{"holding", path}});
    }, FakeCloud::Access::anyone);
    // … or lose the answers held so far ("fake_drop_held"): the work they asked for stays done,
    // and their connections close without a word, as when the way back from the backend breaks.
    cloud.addRPC(QStringLiteral("fake_drop_held"), [&cloud](const FakeCloud::Request&, const FakeCloud::Caller&) {
        const int held = cloud.heldCount();
        cloud.dropHeld();
        return FakeCloud::Reply::json(QJsonObject{{"dropped", held}});
    }, FakeCloud::Access::anyone);
    cloud.addRPC(QStringLiteral("fake_release_held"), [&cloud](const FakeCloud::Request&, const FakeCloud::Caller&) {
        const int held = cloud.heldCount();
        cloud.clearScripts();
        cloud.releaseHeld();
        return FakeCloud::Reply::json(QJsonObject{{"released", held}});
    }, FakeCloud::Access::anyone);
    account.addInviteCode(QStringLiteral("FRIEND1"));
    account.user(cloud.userId(QStringLiteral("admin@example.com"))).admin = true;
    account.user(cloud.userId(QStringLiteral("me@example.com"))).admin = false;
    account.install();
    // Saved copies of pets: every stored file is printed as it is registered, every change to a
    // pet's record as it is made.
    FakeGenerationBackend generation(cloud); // "register_pet", which a first backup may need
    generation.install();
    FakeBackupBackend backup(cloud, &account);
    backup.install();
    QObject::connect(&backup, &FakeBackupBackend::fileRegistered,
                     [](const QString&, const QString& pet, const FakeBackupBackend::File& file) {
                         std::printf("pet %s: %s %s (%lld bytes)\n", qPrintable(pet), qPrintable(file.kind),
                                     qPrintable(file.path), static_cast<long long>(file.bytes));
                         std::fflush(stdout);
                     });
    // Changes to a pet's record (its name, status, the visibility of its public page) as they come.
    QObject::connect(&backup, &FakeBackupBackend::petUpdated,
                     [](const QString&, const QString& pet, const QJsonObject& patch) {
                         std::printf("pet %s updated: %s\n", qPrintable(pet),
                                     QJsonDocument(patch).toJson(QJsonDocument::Compact).constData());
                         std::fflush(stdout);
                     });
    FakeMarketBackend market(cloud);
    market.install();
    QObject::connect(&market, &FakeMarketBackend::installRecorded, [](const QString& version, const QString& work) {
        std::printf("install recorded: %s of %s\n", qPrintable(version), qPrintable(work));
        std::fflush(stdout);
    });
    QObject::connect(&market, &FakeMarketBackend::workPublished, [](const QString& work, const QString& name) {
        std::printf("work published: %s %s\n", qPrintable(work), qPrintable(name));
        std::fflush(stdout);
    });
    try {
        const QStringList seeded = market.seedFromStarters(parser.value(starters), TarvelKit::temporaryFolder());
        for (const QString& work : seeded)
            std::printf("market work: %s\n", qPrintable(work));
        // One pack of Bo's: two of the seeded works (the duck first, whatever else the starters
        // hold) and a starter piece.
        FakeMarketBackend::Series pack;
        pack.id = QStringLiteral("seed-pack");
        pack.name = QStringLiteral("Bo's Pond");
        pack.description = QStringLiteral("Things that like water.");
        pack.authorId = QStringLiteral("user-bo");
        if (seeded.contains(QStringLiteral("seed-duck")))
            pack.workIds.append(QStringLiteral("seed-duck"));
        for (const QString& work : seeded) {
            if (pack.workIds.size() < 2 && !pack.workIds.contains(work))
                pack.workIds.append(work);
        }
        pack.workIds.append(QStringLiteral("tarvel/duck"));
        if (!pack.workIds.isEmpty())
            pack.coverWork = pack.workIds.front();
        market.addSeries(pack);
    } catch (const TarvelKit::Error& error) {
        std::fprintf(stderr, "tarvel-fake-cloud: no market works: %s\n", qPrintable(error.describe()));
    }
    // The hosted model the local tool service asks when a signed-in user authors a tool: every
    // request, whatever its words, gets "Tally", a card whose button counts its presses by its
    // setting "step" (1; its quick action "Count by Ten" sets it to 10) and keeps the count as its
    // state, with a note field beside it. The card fills whatever frame shows it (the button its left half, top to bottom), on
    // light paper, or dark paper (and dark controls) in the dark colour scheme.
    cloud.addFunction(QStringLiteral("ai/v1/chat/completions"), [](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QJsonArray messages = request.json().value(QStringLiteral("messages")).toArray();
        std::printf("tool model asked: %s\n", qPrintable(messages.isEmpty() ? QString() : messages.last()
                                                              .toObject().value(QStringLiteral("content")).toString()));
        std::fflush(stdout);
        const QJsonObject tool{
            {QStringLiteral("name"), QStringLiteral("Tally")},
            {QStringLiteral("html"),
             QStringLiteral("<!doctype html><html><head><style>"
                            ":root { color-scheme: light dark; } html, body { margin: 0; height: 100%; }"
                            "body { display: flex; align-items: flex-start; gap: 4%; font: 14px sans-serif;"
                            " background: #fff4d6; color: #3a2e12; }"
                            "#add { width: 50%; height: 100%; font: inherit; } #note { width: 40%; }"
                            "@media (prefers-color-scheme: dark) { body { background: #3a3226; color: #f4ead2; } }"
                            "</style></head><body>"
                            "<button id=\"add\">0</button><input id=\"note\" aria-label=\"Note\">"
                            "<script>const add = document.getElementById('add');"
                            "let n = Number((window.toolState || {}).count) || 0; add.textContent = n;"
                            "add.onclick = () => { n += Number((window.toolSettings || {}).step) || 1;"
                            " add.textContent = n; window.toolSaveState?.({count: n}); };</script></body></html>")},
            {QStringLiteral("width"), 200},
            {QStringLiteral("height"), 80},
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("step"), 1}}},
            {QStringLiteral("actions"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("count-by-ten")},
                                    {QStringLiteral("label"), QStringLiteral("Count by Ten")},
                                    {QStringLiteral("set"), QJsonObject{{QStringLiteral("step"), 10}}}}}}};
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"),
                                   QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact))}};
        return FakeCloud::Reply::json(
            QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
    });
    FakeSocialBackend social(cloud);
    social.install();
    // A pet saved under a user (adopted ones too) may visit that user's friends.
    social.knowSavedPets(&backup);
    social.addUser(QStringLiteral("user-bo"), QStringLiteral("Bo"));
    social.addUser(QStringLiteral("user-cy"), QStringLiteral("Cy"));
    const QString me = cloud.userId(QStringLiteral("me@example.com"));
    social.addUser(me, QStringLiteral("Me"));
    social.befriend(me, QStringLiteral("user-bo"));
    // A shared pet's portrait as its owner's backup leaves it: a picture in "pet-media" at
    // "<owner>/<pet>/portrait.png" (here a starter's still), named on the pet's card.
    const auto portrait = [&](const QString& owner, const QString& pet, const QString& starter, QJsonObject card) {
        const QString still = parser.value(starters) + u'/' + starter + QStringLiteral("/still.png");
        if (!QFileInfo::exists(still))
            return card;
        const QByteArray bytes = TarvelKit::readFile(still);
        const QString path = owner + u'/' + pet + QStringLiteral("/portrait.png");
        cloud.putObject(QStringLiteral("pet-media"), path, bytes);
        card.insert(QStringLiteral("portrait"),
                    QJsonObject{{"store", "supabase:pet-media"}, {"path", path}, {"bytes", qint64(bytes.size())}});
        return card;
    };
    // Bo shares his otter Otto, whose birthday is today: Bo's detail offers a cake.
    social.sharePet(QStringLiteral("user-bo"),
                    portrait(QStringLiteral("user-bo"), QStringLiteral("pet-otto"), QStringLiteral("tarvel__otter"),
                             QJsonObject{{"id", "pet-otto"}, {"code", "TP-OTTO"}, {"name", "Otto"}, {"species", "otter"},
                                         {"sex", "male"},
                                         {"birthday", QDate::currentDate().addYears(-4).toString(Qt::ISODate)}}));
    social.addRequest(QStringLiteral("user-cy"), me);
    // Cy's request also waits in Me's messages; Di is nobody's friend yet (code "TP-USER-DI").
    market.addNotice(me, QStringLiteral("friend.request"),
                     QJsonObject{{QStringLiteral("user"), QStringLiteral("user-cy")}, {QStringLiteral("name"), QStringLiteral("Cy")}});
    social.addUser(QStringLiteral("user-di"), QStringLiteral("Di"));
    // Bo's otter comes to stay with Me for half an hour from now.
    try {
        const QJsonObject visit = social.seedVisitor(
            QStringLiteral("user-bo"), me, QStringLiteral("pet-otto"), QStringLiteral("Otto"),
            parser.value(starters) + QStringLiteral("/tarvel__otter"), TarvelKit::temporaryFolder(),
            QDateTime::currentDateTimeUtc().addSecs(30 * 60));
        std::printf("visit %lld: Otto until %s\n", visit.value("id").toInteger(), qPrintable(visit.value("until").toString()));
        visitorFiles.append(QStringLiteral("storage/v1/object/public/pet-media/")
                            + visit.value("pet").toObject().value("visitor").toObject().value("path").toString());
    } catch (const TarvelKit::Error& error) {
        std::fprintf(stderr, "tarvel-fake-cloud: no visiting pet: %s\n", qPrintable(error.describe()));
    }
    // The Adoption Hall: Bo lists a kitten, Tiko, for 120 paw coins; its saved copy is packed from
    // the starter black cat.
    FakeHallBackend hall(cloud, account, backup);
    hall.install();
    hall.setName(QStringLiteral("user-bo"), QStringLiteral("Bo"));
    try {
        // Its card, as Bo's computer keeps it: a female cat.
        hall.seedSavedPet(QStringLiteral("user-bo"), QStringLiteral("pet-tiko"), QStringLiteral("Tiko"),
                          parser.value(starters) + QStringLiteral("/tarvel__black-cat"), TarvelKit::temporaryFolder(),
                          TarvelKit::PetCard(QStringLiteral("cat"), std::nullopt, {}, TarvelKit::PetCard::Sex::female,
                                             std::nullopt, false, std::nullopt));
    } catch (const TarvelKit::Error& error) {
        std::fprintf(stderr, "tarvel-fake-cloud: no saved Tiko: %s\n", qPrintable(error.describe()));
        backup.pet(QStringLiteral("user-bo"), QStringLiteral("pet-tiko")).name = QStringLiteral("Tiko");
    }
    hall.addListing(QStringLiteral("user-bo"), QStringLiteral("pet-tiko"), 120, QStringLiteral("Loves the window."),
                    QJsonObject{{"code", "TP-TIKO"}, {"species", "cat"}, {"sex", "female"},
                                {"parents", QJsonArray{"pet-tom", "pet-momo"}}});
    QObject::connect(&hall, &FakeHallBackend::adopted, [](const QString&, const QString& pet) {
        std::printf("hall: %s adopted\n", qPrintable(pet));
        std::fflush(stdout);
    });
    // Litters: Ana (ana@example.com) is Me's friend and shares her cat Tom; a kitten is drawn as
    // soon as the app asks about its drawing.
    FakeLitterBackend litters(cloud, &generation);
    litters.install();
    litters.drawOnStatus = true;
    {
        const QString ana = cloud.userId(QStringLiteral("ana@example.com"));
        social.addUser(ana, QStringLiteral("Ana"));
        social.befriend(me, ana);
        litters.setName(ana, QStringLiteral("Ana"));
        litters.setName(me, QStringLiteral("Me"));
        // Tom's birthday is five days from today, so Ana's detail counts down to it.
        const QJsonObject tom = portrait(
            ana, QStringLiteral("pet-tom"), QStringLiteral("tarvel__black-cat"),
            QJsonObject{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"}, {"species", "cat"}, {"sex", "male"},
                        {"birthday", QDate::currentDate().addDays(5).addYears(-3).toString(Qt::ISODate)}});
        social.sharePet(ana, tom);
        litters.addPet(ana, tom);
        // "second@example.com" is Ana's friend too (and nobody else's).
        const QString second = cloud.userId(QStringLiteral("second@example.com"));
        social.addUser(second, QStringLiteral("Second"));
        social.befriend(second, ana);
        litters.setName(second, QStringLiteral("Second"));
    }
    // Kittens are drawn as the black cat's still picture, served over https on 127.0.0.1 under a
    // certificate authority of the fake's own: its certificate is in the file printed as
    // "results authority: <path>" (before the base URL), which the app trusts when
    // TARVEL_EXTRA_CA_FILE names it. The folder is the session's runtime folder when there is one.
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString certificates = TarvelKit::makeWorkFolder(
            !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : TarvelKit::temporaryFolder(),
            QStringLiteral("tarvel-fake-results-"));
        const QString kitten = parser.value(starters) + QStringLiteral("/tarvel__black-cat/still.png");
        auto trainingResults = std::make_shared<FakeTrainingResults>(QStringLiteral(TARVEL_GENERATION_PROFILE), certificates);
        if (generation.serveResults(certificates) && QFileInfo::exists(kitten)) {
            // Only the authority's certificate stays on disk; the keys are in memory.
            for (const char* secret : {"ca.key", "server.key"})
                TarvelKit::removeQuietly(certificates + u'/' + QLatin1String(secret));
            generation.putResult(QStringLiteral("kitten.png"), TarvelKit::readFile(kitten));
            litters.drawnURL = generation.resultURL(QStringLiteral("kitten.png")).toString();
            litters.kittenScript = [&generation](const QString&) {
                return std::deque<QJsonObject>{generation.succeeded(QStringLiteral("kitten.png"))};
            };
            std::printf("results authority: %s\n", qPrintable(certificates + QStringLiteral("/ca.pem")));
            // Every training step the app starts is drawn from its own pictures (FakeTrainingResults)
            // and succeeds at its second status request; a step whose pictures cannot be read fails.
            generation.stepScript = [&generation, trainingResults](const QString& step, const QJsonObject& body) {
                const QString what = body.value("kind").toString() + u' ' + body.value("name").toString();
                const std::optional<FakeTrainingResults::Result> made = trainingResults->make(body);
                std::printf("training step %s: %s %s\n", qPrintable(step), qPrintable(what), made ? "drawn" : "failed");
                std::fflush(stdout);
                if (!made)
                    return std::deque<QJsonObject>{QJsonObject{{"status", "failed"}}};
                const QString name = step + u'.' + made->extension;
                generation.putResult(name, made->bytes);
                return std::deque<QJsonObject>{QJsonObject{{"status", "pending"}, {"queue_position", 1}},
                                               generation.succeeded(name)};
            };
        } else {
            std::fprintf(stderr, "tarvel-fake-cloud: no kitten pictures over https (is openssl installed?)\n");
        }
    }
    // Tiko, once adopted, is a cat of its new owner's that litters know.
    QObject::connect(&hall, &FakeHallBackend::adopted, [&litters](const QString& buyer, const QString& pet) {
        if (pet == u"pet-tiko")
            litters.addPet(buyer, QJsonObject{{"id", "pet-tiko"}, {"code", "TP-TIKO"}, {"name", "Tiko"},
                                              {"species", "cat"}, {"sex", "female"}});
    });
    QObject::connect(&litters, &FakeLitterBackend::kittenHome, [](const QString& kitten, const QString& pet, const QString& name) {
        std::printf("kitten home: %s as %s (%s)\n", qPrintable(kitten), qPrintable(pet), qPrintable(name));
        std::fflush(stdout);
    });
    QObject::connect(&account, &FakeAccountBackend::settled, [](const QString&, const QString& sku) {
        std::printf("purchase settled: %s\n", qPrintable(sku));
        std::fflush(stdout);
    });
    QObject::connect(&cloud, &FakeCloud::codeIssued, [](const QString& email, const QString& code) {
        std::printf("code for %s: %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    });
    // Every request, so that a road can tell that none came.
    QObject::connect(&cloud, &FakeCloud::requested, [](const FakeCloud::Request& request) {
        std::printf("request: %s /%s\n", request.method.constData(), qPrintable(request.path));
        std::fflush(stdout);
    });
    if (!cloud.listen(quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "tarvel-fake-cloud: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(port)));
        return 1;
    }
    std::printf("base URL: %s\nkey: %s\ncheckout domain: %s\n", qPrintable(cloud.baseURL().toString()),
                qPrintable(cloud.apiKey()), qPrintable(account.checkoutDomain));
    std::fflush(stdout);
    return app.exec();
}
