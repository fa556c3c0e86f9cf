// The publish sheet's state over the fake backend: which packages are refused and in which order,
// the display-name step, the form prepared from the user's earlier work (its tags too) or from
// the backend's suggestion and an adaptation's licence, a sign-in inside the sheet finding the
// earlier work, what the typed texts turn into, publishing with its result and failure, and taking
// a listed work down only closing the sheet once it came down.

#include "SheetRig.h"

#include "market/AdaptedFrom.h"
#include "market/CloudMarket.h"
#include "market/view/ShareSheetModel.h"

#include "life/InstalledWorks.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString petSentence = QStringLiteral("A pet stays yours. To show it to friends, send it to them or give it a visit.");
const QString toolSentence = QStringLiteral("Sharing tools that run code isn't open yet.");
const QString signedOutSentence = QStringLiteral("Sign in to your account.");

struct ShareRig {
    SheetRig sheet;
    QString folder;
    TarvelKit::ObjectPackage package;
    std::unique_ptr<ShareSheetModel> model;

    explicit ShareRig(const QStringList& tags = {}, bool ui = false)
        : folder(writeTestPackage(sheet.market.home.file(QStringLiteral("pieces/cushion")), QStringLiteral("me/cushion"),
                                  QStringLiteral("Cushion"), tags, ui))
        , package(TarvelKit::ObjectPackage::load(folder))
    {
        model = std::make_unique<ShareSheetModel>(sheet.services());
        model->setPackage(package);
    }

    CloudAccount& account() { return *sheet.market.account.account; }
    FakeCloud& cloud() { return sheet.cloud(); }
    Settings& settings() { return sheet.market.account.settings; }
    CloudMarket& market() { return *sheet.market.store; }

    // Signed in, with a display name when `named`.
    void signIn(bool named = true)
    {
        sheet.market.signIn();
        if (named) {
            sheet.market.account.user().displayName = QStringLiteral("Cat");
            sheet.market.account.refresh();
        }
    }

    // A work of the signed-in user's, recorded as shared from the cushion.
    void giveEarlierWork(const QString& status = QStringLiteral("listed"))
    {
        FakeMarketBackend::Work work;
        work.id = QStringLiteral("w-cushion");
        work.name = QStringLiteral("Old cushion");
        work.description = QStringLiteral("Soft and round.");
        work.tags = {QStringLiteral("soft"), QStringLiteral("round")};
        work.status = status;
        work.authorId = sheet.market.account.userId();
        work.authorName = QStringLiteral("Cat");
        work.versionId = QStringLiteral("w-cushion-v1");
        work.license = QStringLiteral("no_adapt");
        sheet.market.market.addWork(work);
        InstalledWorks::remember(settings(), TarvelKit::ObjectID("me/cushion"), work.id, QString(), true);
    }

    bool prepared()
    {
        model->prepare();
        return waitFor([&] { return !model->writing(); });
    }

    int describeCalls() { return cloud().count(QStringLiteral("functions/v1/api/market/describe")); }
};

} // namespace

// The first rule that holds wins: a pet, then a tool while tools are closed, then the account.
TEST(ShareSheetModel, RefusalOrder)
{
    struct Case {
        const char* name;
        QStringList tags;
        bool ui;
        bool signIn;
        bool named;
        bool openTools;
        QString refusal;
        bool offersSignIn;
        const char* view;
    };
    const Case cases[] = {
        {"pet signed out", {"pet"}, false, false, false, false, petSentence, false, "refusal"},
        {"pet signed in", {"pet"}, false, true, true, false, petSentence, false, "refusal"},
        {"web tool signed out", {}, true, false, false, false, toolSentence, false, "refusal"},
        {"local tool signed in", {"local-tool"}, false, true, true, false, toolSentence, false, "refusal"},
        {"tool once tools open", {"local-tool"}, false, true, true, true, QString(), false, "form"},
        {"ornament signed out", {}, false, false, false, false, signedOutSentence, true, "refusal"},
        {"ornament without a name", {}, false, true, false, false, QString(), false, "name"},
        {"ornament", {}, false, true, true, false, QString(), false, "form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareRig rig(c.tags, c.ui);
        if (c.openTools)
            rig.sheet.market.toolsOpen = true;
        if (c.signIn)
            rig.signIn(c.named);
        EXPECT_EQ(rig.model->refusal().value_or(QString()), c.refusal);
        EXPECT_EQ(rig.model->offersSignIn(), c.offersSignIn);
        EXPECT_EQ(rig.model->view(), c.view);
        EXPECT_EQ(rig.model->showsFooter(), QString(c.view) == "form");
        ASSERT_TRUE(rig.prepared());
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(rig.model->name(), "Cushion");
        } else {
            // A refused package asks the backend for nothing.
            EXPECT_EQ(rig.model->name(), "");
            EXPECT_EQ(rig.describeCalls(), 0);
        }
    }
}

// A package the user shared before: the form starts from that work, tags included, without a
// suggestion, and publishing names it as the work to update unless the switch is turned off.
TEST(ShareSheetModel, PreparesFromTheEarlierWork)
{
    ShareRig rig;
    rig.signIn();
    rig.giveEarlierWork();
    ASSERT_TRUE(rig.prepared());
    EXPECT_EQ(rig.model->name(), "Old cushion");
    EXPECT_EQ(rig.model->details(), "Soft and round.");
    EXPECT_EQ(rig.model->license(), "no_adapt");
    EXPECT_EQ(rig.model->tags(), "soft, round");
    EXPECT_EQ(rig.describeCalls(), 0);
    EXPECT_TRUE(rig.model->hasExistingWork());
    EXPECT_TRUE(rig.model->existingListed());
    EXPECT_EQ(rig.model->existingLink(), rig.market().shareURL(*rig.model->existingWork()).toString());
    EXPECT_TRUE(rig.model->canPublish());

    ShareSheetModel::Inputs inputs = rig.model->publishInputs();
    EXPECT_EQ(inputs.workId, std::optional<QString>("w-cushion"));
    EXPECT_EQ(inputs.tags, QStringList({"soft", "round"}));
    rig.model->setAsNewVersion(false);
    EXPECT_EQ(rig.model->publishInputs().workId, std::nullopt);
}

// A piece downloaded from another author's work is not the user's to share: the sheet refuses it,
// points to making one's own, asks the backend for nothing, and publishing sends nothing and
// leaves the record another author's. Installed from the user's own listing it is theirs.
TEST(ShareSheetModel, SomeoneElsesDownloadIsRefused)
{
    struct Case {
        const char* name;
        bool usersOwn; // the work is among the signed-in user's works
    };
    for (const Case c : {Case{"Bo's work", false}, Case{"the user's own, installed from the market", true}}) {
        SCOPED_TRACE(c.name);
        ShareRig rig;
        rig.signIn();
        FakeMarketBackend::Work work;
        work.id = QStringLiteral("w-bo");
        work.name = QStringLiteral("Bo's cushion");
        work.versionId = QStringLiteral("w-bo-v1");
        if (c.usersOwn)
            work.authorId = rig.sheet.market.account.userId();
        rig.sheet.market.market.addWork(work);
        InstalledWorks::remember(rig.settings(), TarvelKit::ObjectID("me/cushion"), work.id, QStringLiteral("w-bo-v1"),
                                 false);
        ASSERT_TRUE(rig.prepared());
        if (c.usersOwn) {
            EXPECT_EQ(rig.model->view(), "form");
            EXPECT_TRUE(rig.model->hasExistingWork());
            continue;
        }
        EXPECT_EQ(rig.model->view(), "refusal");
        EXPECT_EQ(rig.model->refusal(), CloudMarket::notYoursSentence());
        EXPECT_FALSE(rig.model->offersSignIn());
        EXPECT_FALSE(rig.model->showsFooter());
        EXPECT_EQ(rig.describeCalls(), 0);
        rig.model->publish();
        EXPECT_FALSE(rig.model->sharing());
        EXPECT_EQ(rig.cloud().count(QStringLiteral("functions/v1/api/market/publish")), 0);
        const auto record = InstalledWorks::record(rig.settings(), TarvelKit::ObjectID("me/cushion"));
        ASSERT_TRUE(record);
        EXPECT_NE(record->mine, true);
    }
}

// Touching one field while the texts are prepared keeps what the user typed there and still fills
// the others: an update never goes out with its tags wiped because the licence was chosen early.
TEST(ShareSheetModel, ATouchedFieldKeepsItsTextAndTheOthersAreStillFilled)
{
    struct Case {
        const char* name;
        bool earlierWork;
        std::function<void(ShareSheetModel&)> touch;
        QString name_, details, tags, license;
    };
    const Case cases[] = {
        {"licence chosen while suggesting", false, [](ShareSheetModel& m) { m.setLicense(QStringLiteral("open")); },
         "Cushion", "A piece called Cushion.", "fake", "open"},
        {"name typed while suggesting", false, [](ShareSheetModel& m) { m.setName(QStringLiteral("Mine")); },
         "Mine", "A piece called Cushion.", "fake", "attribution"},
        {"description typed before the earlier work is in", true,
         [](ShareSheetModel& m) { m.setDetails(QStringLiteral("New words.")); }, "Old cushion", "New words.",
         "soft, round", "no_adapt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareRig rig;
        rig.signIn();
        if (c.earlierWork)
            rig.giveEarlierWork();
        const QString held = c.earlierWork ? QStringLiteral("rest/v1/rpc/my_works") : QStringLiteral("functions/v1/api/market/describe");
        const int before = rig.cloud().count(held);
        rig.cloud().script(held, {.hold = true, .times = 1});
        rig.model->prepare();
        ASSERT_TRUE(waitFor([&] { return rig.cloud().count(held) > before; }));
        ASSERT_TRUE(rig.model->writing());
        c.touch(*rig.model);
        rig.cloud().releaseHeld();
        ASSERT_TRUE(waitFor([&] { return !rig.model->writing(); }));
        EXPECT_EQ(rig.model->name(), c.name_);
        EXPECT_EQ(rig.model->details(), c.details);
        EXPECT_EQ(rig.model->tags(), c.tags);
        EXPECT_EQ(rig.model->license(), c.license);
    }
}

// A first share takes the backend's texts; a copy of someone's work takes that work's licence and
// credits it.
TEST(ShareSheetModel, PreparesFromTheSuggestionAndTheOriginal)
{
    for (const bool adapted : {false, true}) {
        SCOPED_TRACE(adapted ? "adapted" : "own");
        ShareRig rig;
        rig.signIn();
        if (adapted) {
            CloudWork original;
            original.id = QStringLiteral("w-orig");
            original.name = QStringLiteral("Round pillow");
            original.version = CloudWorkVersion{};
            original.version->id = QStringLiteral("v-orig");
            original.version->license = QStringLiteral("share_alike");
            AdaptedFrom::remember(rig.settings(), TarvelKit::ObjectID("me/cushion"), original);
        }
        ASSERT_TRUE(rig.prepared());
        EXPECT_EQ(rig.model->name(), "Cushion");
        EXPECT_EQ(rig.model->details(), "A piece called Cushion.");
        EXPECT_EQ(rig.model->tags(), "fake");
        EXPECT_EQ(rig.model->license(), adapted ? "share_alike" : "attribution");
        EXPECT_EQ(rig.model->adaptationCredit(),
                  adapted ? QStringLiteral("Made from “Round pillow”. It will credit the original.") : QString());
        EXPECT_EQ(rig.model->publishInputs().adaptedFrom, adapted ? std::optional<QString>("v-orig") : std::nullopt);
        EXPECT_EQ(rig.model->publishInputs().workId, std::nullopt);
    }
}

// Signing in inside the sheet looks for the earlier work as the opening would have; once the user
// typed, what they typed stays and nothing is asked again.
TEST(ShareSheetModel, SignInMidwayFindsTheEarlierWork)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed first" : "untouched");
        ShareRig rig;
        ASSERT_TRUE(rig.prepared());
        EXPECT_EQ(rig.model->view(), "refusal");
        if (typed)
            rig.model->setName(QStringLiteral("My own words"));
        // The work was shared from this computer before, by the user who now signs in.
        rig.giveEarlierWork();
        rig.sheet.market.account.user().displayName = QStringLiteral("Cat");
        rig.sheet.market.signIn();
        if (typed) {
            EXPECT_FALSE(rig.model->writing());
            EXPECT_EQ(rig.model->name(), "My own words");
            EXPECT_EQ(rig.model->tags(), "");
        } else {
            ASSERT_TRUE(waitFor([&] { return !rig.model->writing() && rig.model->hasExistingWork(); }));
            EXPECT_EQ(rig.model->name(), "Old cushion");
            EXPECT_EQ(rig.model->tags(), "soft, round");
            EXPECT_EQ(rig.model->publishInputs().workId, std::optional<QString>("w-cushion"));
        }
        EXPECT_EQ(rig.model->view(), "form");
    }
}

// What the typed texts become when they are sent.
TEST(ShareSheetModel, PublishInputs)
{
    TarvelKit::ObjectManifest plant;
    plant.tags = {QStringLiteral("plant")};
    TarvelKit::ObjectManifest tool;
    tool.tags = {QStringLiteral("local-tool")};
    CloudWork earlier;
    earlier.id = QStringLiteral("w-1");
    const AdaptedFrom::Record origin{QStringLiteral("v-9"), QStringLiteral("Fern"), QStringLiteral("open")};
    struct Case {
        const char* name;
        TarvelKit::ObjectManifest manifest;
        QString typedName;
        QString details;
        QString tags;
        std::optional<CloudWork> existing;
        bool asNewVersion;
        std::optional<AdaptedFrom::Record> adaptation;
        ShareSheetModel::Inputs expected;
    };
    const Case cases[] = {
        {"trims and splits", plant, " \tFern\t ", "  Green.\n\n", "a, ,b,a,", std::nullopt, true, std::nullopt,
         {"object", "plant", "Fern", "Green.", "open", {"a", "b", "a"}, std::nullopt, std::nullopt}},
        {"name keeps a line break", plant, "Fern\nTwo ", "", "", std::nullopt, true, std::nullopt,
         {"object", "plant", "Fern\nTwo", "", "open", {}, std::nullopt, std::nullopt}},
        {"tags of spaces and tabs", plant, "Fern", "x", " \t , ,", std::nullopt, true, std::nullopt,
         {"object", "plant", "Fern", "x", "open", {}, std::nullopt, std::nullopt}},
        {"new version of the earlier work", tool, "Clock", "", "time", earlier, true, std::nullopt,
         {"tool", "widget", "Clock", "", "open", {"time"}, QString("w-1"), std::nullopt}},
        {"a new work beside the earlier one", tool, "Clock", "", "", earlier, false, origin,
         {"tool", "widget", "Clock", "", "open", {}, std::nullopt, QString("v-9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShareSheetModel::publishInputs(c.manifest, c.typedName, c.details, QStringLiteral("open"), c.tags,
                                                 c.existing, c.asNewVersion, c.adaptation),
                  c.expected);
    }
}

// Publish is possible only with a name that is more than spaces and tabs, once prepared.
TEST(ShareSheetModel, PublishNeedsAName)
{
    ShareRig rig;
    rig.signIn();
    EXPECT_FALSE(rig.model->canPublish()); // still writing
    ASSERT_TRUE(rig.prepared());
    const std::pair<const char*, bool> names[] = {{"Cushion", true}, {" \t ", false}, {"", false}, {"  x  ", true}};
    for (const auto& [name, allowed] : names) {
        rig.model->setName(QString::fromUtf8(name));
        EXPECT_EQ(rig.model->canPublish(), allowed) << name;
    }
}

// A refused publish keeps the form with the sentence, and pressing again clears it at once; a
// published work becomes the result with its link, and the event is reported.
TEST(ShareSheetModel, PublishFailsThenSucceeds)
{
    ShareRig rig;
    rig.signIn();
    ASSERT_TRUE(rig.prepared());
    rig.cloud().script("functions/v1/api/market/publish",
                       {.status = 400, .body = R"({"error":"share_alike_required"})", .times = 1});
    rig.model->publish();
    EXPECT_TRUE(rig.model->sharing());
    EXPECT_FALSE(rig.model->canPublish());
    ASSERT_TRUE(waitFor([&] { return !rig.model->sharing(); }));
    EXPECT_EQ(rig.model->view(), "form");
    EXPECT_EQ(rig.model->problem(),
              "What this was made from asks that changes are shared the same way. Pick the same licence.");
    EXPECT_TRUE(rig.sheet.market.events.empty());

    rig.model->setLicense(QStringLiteral("share_alike"));
    rig.model->publish();
    EXPECT_EQ(rig.model->problem(), "");
    ASSERT_TRUE(waitFor([&] { return !rig.model->sharing(); }));
    ASSERT_EQ(rig.model->view(), "result") << rig.model->problem().toStdString();
    EXPECT_EQ(rig.model->sharedName(), "Cushion");
    EXPECT_EQ(rig.model->sharedLink(), rig.market().shareURL(*rig.model->shared()).toString());
    EXPECT_EQ(rig.sheet.market.market.lastPublish.value("license").toString(), "share_alike");
    EXPECT_FALSE(rig.model->showsFooter());

    const QString link = QStringLiteral("https://tarvel.example/w/") + rig.model->shared()->id;
    rig.model->copyLink(link);
    EXPECT_TRUE(rig.model->copied());
    EXPECT_EQ(rig.sheet.copied, std::vector<QString>{link});
}

// The publish task outlives the sheet: the work is recorded as the user's even when the sheet is
// gone before the answer.
TEST(ShareSheetModel, PublishOutlivesTheSheet)
{
    ShareRig rig;
    std::vector<std::pair<QString, QVariantMap>> captured;
    MarketSheetEnvironment services = rig.sheet.services();
    services.capture = [&](const QString& e, const QVariantMap& p) { captured.emplace_back(e, p); };
    rig.model = std::make_unique<ShareSheetModel>(services);
    rig.model->setPackage(rig.package);
    rig.signIn();
    ASSERT_TRUE(rig.prepared());
    rig.model->publish();
    rig.model->cancel();
    rig.model.reset();
    ASSERT_TRUE(waitFor([&] { return !captured.empty(); }));
    EXPECT_EQ(captured.front().first, "work_shared");
    EXPECT_EQ(captured.front().second.value("kind").toString(), "object");
    EXPECT_TRUE(captured.front().second.value("new_version").toBool());
    const auto record = InstalledWorks::record(rig.settings(), TarvelKit::ObjectID("me/cushion"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mine, std::optional<bool>(true));
}

// "Unpublish" closes the sheet only once the work came down; a refusal keeps it open with the
// sentence.
TEST(ShareSheetModel, UnpublishClosesOnlyWhenDown)
{
    ShareRig rig;
    rig.signIn();
    rig.giveEarlierWork();
    ASSERT_TRUE(rig.prepared());
    ASSERT_TRUE(rig.model->existingListed());
    QSignalSpy finished(rig.model.get(), &ShareSheetModel::finished);
    rig.cloud().script("rest/v1/rpc/set_work_listed", {.status = 500, .body = "{}", .times = 1});
    rig.model->unpublish();
    ASSERT_TRUE(waitFor([&] { return !rig.model->unpublishing(); }));
    EXPECT_FALSE(rig.model->problem().isEmpty());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(rig.sheet.market.market.work("w-cushion").status, "listed");

    rig.model->unpublish();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(rig.sheet.market.market.work("w-cushion").status, "hidden");
    EXPECT_EQ(rig.model->problem(), "");
}

// The display-name step saves the name exactly as typed and then shows the form.
TEST(ShareSheetModel, DisplayNameStep)
{
    ShareRig rig;
    rig.signIn(false);
    ASSERT_TRUE(rig.prepared());
    EXPECT_EQ(rig.model->view(), "name");
    rig.model->setDisplayName(QStringLiteral(" \t "));
    EXPECT_FALSE(rig.model->canSaveName());
    rig.model->setDisplayName(QStringLiteral(" Cat "));
    ASSERT_TRUE(rig.model->canSaveName());
    rig.model->saveDisplayName();
    ASSERT_TRUE(waitFor([&] { return rig.model->view() == "form"; }));
    EXPECT_EQ(rig.sheet.market.account.user().displayName, std::optional<QString>(" Cat "));
}

// The category row follows the piece kind; "Change it" turns to the workbench of the piece.
TEST(ShareSheetModel, CategoryAndChangeIt)
{
    struct Case {
        QStringList tags;
        const char* icon;
        const char* title;
    };
    const Case cases[] = {{{"pet"}, "paw-print", "Animals"},   {{"plant"}, "sprout", "Plants"},
                          {{}, "package", "Ornaments"},        {{"abstract"}, "shapes", "Abstract"},
                          {{"clock"}, "monitor-cog", "Widgets"}};
    for (const Case& c : cases) {
        ShareRig rig(c.tags);
        EXPECT_EQ(rig.model->categoryIcon(), c.icon);
        EXPECT_EQ(rig.model->categoryTitle(), c.title);
        rig.model->changeCategory();
        EXPECT_EQ(rig.sheet.workbenches, std::vector<QString>{"me/cushion"});
    }
}

// Closing the sheet while it prepares drops what the opening task would still write.
TEST(ShareSheetModel, ClosingStopsThePreparation)
{
    ShareRig rig;
    rig.signIn();
    rig.cloud().script("rest/v1/rpc/my_works", {.hold = true, .times = 1});
    rig.model->prepare();
    rig.model->cancel();
    rig.cloud().releaseHeld();
    ASSERT_TRUE(waitFor([&] { return rig.cloud().count("rest/v1/rpc/my_works") >= 1; }));
    // A later load of the works answers after the held one.
    run(rig.market().loadMine());
    EXPECT_TRUE(rig.model->writing());
    EXPECT_EQ(rig.model->name(), "");
    EXPECT_EQ(rig.describeCalls(), 0);
}
