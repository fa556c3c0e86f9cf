// Sharing a package over the fake backend: signed out nothing happens; the archive and the preview
// go to the user's folder of "works" and the work comes back recorded as the user's own; the
// preview is shrunk to 512 and is left out for a missing or unreadable still; the market's refusal
// codes become their sentences; the category is set when the reply lacks it or differs, and a
// failure there still records the work; the body's optional keys; changing texts and listing.
#include "MarketRig.h"

#include "market/TextLanguage.h"

#include "base/CloudAccountSupport.h"
#include "base/CloudError.h"
#include "../cloud/CloudTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The cushion piece written into `folder`, loaded.
TarvelKit::ObjectPackage writeCushion(const QString& folder)
{
    writeTestPackage(folder, QStringLiteral("me/cushion"), QStringLiteral("Cushion"));
    return TarvelKit::ObjectPackage::load(folder);
}

struct PublishRig : MarketRig {
    QString folder = home.file(QStringLiteral("pieces/cushion"));
    TarvelKit::ObjectPackage package = writeCushion(folder);

    explicit PublishRig(QSize still = QSize(8, 8))
    {
        if (still.isValid()) {
            QImage image(still, QImage::Format_ARGB32);
            image.fill(Qt::darkRed);
            writeTestFile(folder + QStringLiteral("/still.png"), pngBytes(image));
        }
        package = TarvelKit::ObjectPackage::load(folder);
    }

    std::optional<CloudWork> publish(std::optional<QString> workId = std::nullopt,
                                     std::optional<QString> adaptedFrom = std::nullopt,
                                     QString name = QStringLiteral("Your small cushion"),
                                     QString category = QStringLiteral("ornament"))
    {
        auto outcome = run(store->publish(package, QStringLiteral("object"), category, name,
                                          QStringLiteral("Soft."), QStringLiteral("open"),
                                          {QStringLiteral("soft"), QStringLiteral("home")}, workId, adaptedFrom));
        EXPECT_TRUE(outcome.finished);
        return outcome.value ? *outcome.value : std::nullopt;
    }

    QString problem() const { return store->problem().value_or(QString()); }
    std::optional<InstalledWorks::Record> record() const
    {
        return InstalledWorks::record(account.settings, TarvelKit::ObjectID("me/cushion"));
    }
    QStringList shareFolders() const
    {
        return QDir(installs).entryList({QStringLiteral("tarvel-share-*")}, QDir::AllEntries | QDir::Hidden);
    }
    int functionCalls() const { return account.rig.cloud.count(QStringLiteral("functions/v1/api/market/publish")); }
};

// A package downloaded from another author's work is not shared as the user's: nothing is packed
// or sent and its record stays another author's. The user's own work installed from the market
// (found among their works) is shared again as a new version of it.
TEST(MarketPublish, AnotherAuthorsDownloadIsNotPublishedAsTheUsers)
{
    PublishRig rig;
    rig.signIn();
    InstalledWorks::remember(rig.account.settings, TarvelKit::ObjectID("me/cushion"), "w-bo", "w-bo-v1", false);
    const qsizetype before = rig.account.rig.cloud.requests().size();
    EXPECT_EQ(rig.publish(), std::nullopt);
    EXPECT_EQ(rig.problem(), CloudMarket::notYoursSentence());
    EXPECT_EQ(rig.account.rig.cloud.requests().size(), before) << "nothing uploaded, nothing asked";
    EXPECT_TRUE(rig.shareFolders().isEmpty());
    const auto record = rig.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->work, "w-bo");
    EXPECT_NE(record->mine, true);

}

TEST(MarketPublish, TheUsersOwnWorkInstalledFromTheMarketIsSharedAgain)
{
    PublishRig rig;
    rig.signIn();
    const auto first = rig.publish();
    ASSERT_TRUE(first) << rig.problem().toStdString();
    // As installed from the user's own listing: a record without "mine", the work among theirs.
    InstalledWorks::setRecord(rig.account.settings, TarvelKit::ObjectID("me/cushion"),
                              InstalledWorks::Record{first->id, first->version->id, std::nullopt});
    ASSERT_EQ(rig.store->mine().size(), 1u);
    const auto again = rig.publish(first->id);
    ASSERT_TRUE(again) << rig.problem().toStdString();
    EXPECT_EQ(again->id, first->id);
}

TEST(MarketPublish, SignedOutMakesNothing)
{
    PublishRig rig;
    const qsizetype before = rig.account.rig.cloud.requests().size();
    EXPECT_EQ(rig.publish(), std::nullopt);
    EXPECT_EQ(rig.problem(), "Sign in to continue.");
    EXPECT_TRUE(rig.leftInInstalls().isEmpty());
    EXPECT_EQ(rig.functionCalls(), 0);
    EXPECT_EQ(rig.account.rig.cloud.requests().size(), before);
}

TEST(MarketPublish, PublishesRecordsAndListsTheWork)
{
    PublishRig rig;
    rig.signIn();
    const std::optional<CloudWork> work = rig.publish();
    ASSERT_TRUE(work) << rig.problem().toStdString();
    EXPECT_EQ(rig.problem(), "");
    EXPECT_TRUE(rig.shareFolders().isEmpty());
    EXPECT_EQ(work->category, "ornament");
    ASSERT_TRUE(work->version);
    // The work carries its author's name, the one everybody else reads ("by Cat").
    EXPECT_EQ(work->authorName(), "Cat");

    // The body, with the guessed language and no optional keys.
    const QJsonObject body = rig.market.lastPublish;
    EXPECT_EQ(body.value("lang").toString(), "en");
    EXPECT_EQ(body.value("license").toString(), "open");
    EXPECT_EQ(body.value("tags").toArray(), (QJsonArray{"soft", "home"}));
    const QString user = rig.account.userId();
    const QString packagePath = body.value("package_path").toString();
    EXPECT_TRUE(packagePath.startsWith(user + u'/') && packagePath.endsWith("/package.tarvel")) << packagePath.toStdString();
    EXPECT_EQ(body.value("preview_path").toString(), packagePath.section(u'/', 0, -2) + "/preview.png");
    EXPECT_FALSE(body.contains("work_id"));
    EXPECT_FALSE(body.contains("adapted_from"));

    // The uploaded archive unpacks to the same piece; the fake stored its digest.
    const std::optional<QByteArray> archive = rig.account.rig.cloud.object("works", packagePath);
    ASSERT_TRUE(archive);
    EXPECT_EQ(work->version->package.sha256,
              QString::fromLatin1(QCryptographicHash::hash(*archive, QCryptographicHash::Sha256).toHex()));
    const QString unpackTo = rig.home.file("unpacked");
    writeTestFile(rig.home.file("got.tarvel"), *archive);
    const QString root = TarvelKit::ObjectArchive::unpack(rig.home.file("got.tarvel"), unpackTo);
    EXPECT_EQ(TarvelKit::ObjectPackage::load(root).manifest.id.rawValue, "me/cushion");

    const auto record = rig.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->work, work->id);
    EXPECT_EQ(record->version, work->version->id);
    EXPECT_EQ(record->mine, true);
    ASSERT_EQ(rig.store->mine().size(), 1u);
    EXPECT_EQ(rig.store->mine().front().id, work->id);
    EXPECT_EQ(rig.requestsTo("set_work_category"), 0);
}

TEST(MarketPublish, PreviewSizes)
{
    struct Case {
        const char* why;
        QSize still; // invalid: the still file is garbage
        std::optional<QSize> preview;
    };
    const Case cases[] = {
        {"small stays", QSize(40, 30), QSize(40, 30)},
        {"wide shrinks", QSize(2000, 1000), QSize(512, 256)},
        {"tall shrinks", QSize(600, 1200), QSize(256, 512)},
        {"unreadable", QSize(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PublishRig rig(c.still);
        if (!c.still.isValid()) {
            writeTestFile(rig.folder + QStringLiteral("/still.png"), "not a picture");
            rig.package = TarvelKit::ObjectPackage::load(rig.folder);
        }
        rig.signIn();
        ASSERT_TRUE(rig.publish()) << rig.problem().toStdString();
        const QString path = rig.market.lastPublish.value("preview_path").toString();
        EXPECT_EQ(!path.isEmpty(), c.preview.has_value());
        if (c.preview) {
            const std::optional<QByteArray> bytes = rig.account.rig.cloud.object("works", path);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(QImage::fromData(*bytes, "PNG").size(), *c.preview);
        }
        EXPECT_TRUE(rig.shareFolders().isEmpty());
    }
}

TEST(MarketPublish, RefusalsBecomeSentences)
{
    struct Case {
        const char* code;
        QString sentence;
    };
    const Case cases[] = {
        {"package_rejected", "Something in this can't be shared: it holds files that are private or not allowed."},
        {"text_rejected", "The name or description doesn't fit this market. Please change it."},
        {"display_name_required", "Choose the name other people see you by before you share anything."},
        {"share_alike_required", "What this was made from asks that changes are shared the same way. Pick the same licence."},
        {"adaptation_not_allowed", "The author of the original doesn't allow changed versions to be shared."},
        {"tools_not_open", "Sharing tools that run code isn't open yet."},
        {"something_new", describeFailure(std::make_exception_ptr(CloudError::server("something_new")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PublishRig rig;
        rig.signIn();
        rig.account.rig.cloud.script("functions/v1/api/market/publish",
                                     {.status = 400, .body = QJsonDocument(QJsonObject{{"error", c.code}}).toJson()});
        EXPECT_EQ(rig.publish(), std::nullopt);
        EXPECT_EQ(rig.problem(), c.sentence);
        EXPECT_FALSE(rig.record());
        EXPECT_TRUE(rig.shareFolders().isEmpty());
    }
}

TEST(MarketPublish, CategoryIsSetWhenMissingOrDifferent)
{
    struct Case {
        const char* why;
        QString replied;   // "" : the reply has none
        QString asked;
        int calls;
    };
    const Case cases[] = {
        {"equal", "ornament", "ornament", 0},
        {"absent", "", "ornament", 1},
        {"different", "ornament", "plant", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PublishRig rig;
        rig.market.publishedCategory = c.replied;
        rig.signIn();
        const auto work = rig.publish(std::nullopt, std::nullopt, QStringLiteral("Cushion"), c.asked);
        ASSERT_TRUE(work) << rig.problem().toStdString();
        EXPECT_EQ(work->category, c.asked);
        EXPECT_EQ(rig.requestsTo("set_work_category"), c.calls);
        EXPECT_EQ(rig.market.work(work->id).category, c.asked);
    }
}

// The work exists once its reply decodes: a failed category still records it, so pressing
// Publish again makes a new version of it rather than a second work.
TEST(MarketPublish, FailedCategoryStillRecordsTheWork)
{
    PublishRig rig;
    rig.market.publishedCategory = "";
    rig.signIn();
    rig.account.rig.cloud.script("rest/v1/rpc/set_work_category", {.status = 500, .body = "{}", .times = 1});
    EXPECT_EQ(rig.publish(), std::nullopt);
    const QString sentence = rig.problem();
    EXPECT_FALSE(sentence.isEmpty());
    ASSERT_EQ(rig.market.published.size(), 1u);
    const auto record = rig.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->work, rig.market.published.front());
    EXPECT_EQ(record->mine, true);
    ASSERT_EQ(rig.store->mine().size(), 1u);

    // The retry, as the sheet makes it from the record: the same work, a new version.
    const auto again = rig.publish(record->work);
    ASSERT_TRUE(again) << rig.problem().toStdString();
    EXPECT_EQ(again->id, record->work);
    EXPECT_EQ(rig.market.lastPublish.value("work_id").toString(), record->work);
    EXPECT_EQ(rig.store->mine().size(), 1u);
    // An earlier failure's sentence stays after a success.
    EXPECT_EQ(rig.problem(), sentence);
}

TEST(MarketPublish, OptionalKeysAndFallbackLanguage)
{
    PublishRig rig;
    rig.signIn();
    const auto first = rig.publish();
    ASSERT_TRUE(first);
    // A name and description with no guess: the app's language, "_" made "-".
    rig.store.reset();
    CloudMarket::Environment environment;
    environment.isPreview = [] { return false; };
    environment.languageTag = [] { return QStringLiteral("pt_BR"); };
    environment.temporaryFolder = rig.installs;
    rig.store = std::make_unique<CloudMarket>(*rig.account.rig.client, rig.account.account.get(), rig.account.settings,
                                              *rig.shelf, std::move(environment));
    const auto second = rig.publish(first->id, QStringLiteral("ver-origin"), QStringLiteral("Zzz"));
    ASSERT_TRUE(second) << rig.problem().toStdString();
    const QJsonObject body = rig.market.lastPublish;
    EXPECT_EQ(body.value("work_id").toString(), first->id);
    EXPECT_EQ(body.value("adapted_from").toString(), "ver-origin");
    EXPECT_EQ(body.value("lang").toString(), "pt-BR");
    EXPECT_EQ(rig.market.work(first->id).versionNumber, 2);
}

TEST(MarketPublish, UpdateTextAndListing)
{
    PublishRig rig;
    rig.signIn();
    const auto work = rig.publish();
    ASSERT_TRUE(work);

    struct Case {
        const char* why;
        QString name;
        std::optional<QString> sent; // none: the key is left out
        QString kept;                // the work's language afterwards
    };
    const Case cases[] = {
        {"guessed", "Le petit coussin", QStringLiteral("fr"), "fr"},
        {"no guess", "Zzz", std::nullopt, "fr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto saved = run(rig.store->updateText(*work, c.name, QStringLiteral("")));
        ASSERT_TRUE(saved.value && *saved.value) << rig.problem().toStdString();
        QJsonObject sent;
        for (const auto& request : rig.account.rig.cloud.requests())
            if (request.path == "rest/v1/rpc/update_work_text")
                sent = request.json();
        EXPECT_EQ(sent.value("p_name").toString(), c.name);
        EXPECT_EQ(sent.contains("p_source_lang"), c.sent.has_value());
        EXPECT_EQ(sent.value("p_source_lang").toString(), c.sent.value_or(QString()));
        EXPECT_EQ(rig.market.work(work->id).sourceLang, c.kept);
        EXPECT_EQ(rig.store->mine().front().name, c.name);
    }
    EXPECT_EQ(rig.market.translated, (std::vector<QString>{work->id, work->id}));

    // A failed translation is ignored; a failed save keeps the texts and says why.
    rig.account.rig.cloud.script("functions/v1/api/market/translate-work", {.status = 500, .body = "{}", .times = 1});
    auto translatedFailing = run(rig.store->updateText(*work, QStringLiteral("Cushion two"), QString()));
    EXPECT_TRUE(translatedFailing.value && *translatedFailing.value);
    rig.account.rig.cloud.script("rest/v1/rpc/update_work_text", {.status = 500, .body = "{}", .times = 1});
    auto failed = run(rig.store->updateText(*work, QStringLiteral("Cushion three"), QString()));
    EXPECT_TRUE(failed.value && !*failed.value);
    EXPECT_FALSE(rig.problem().isEmpty());
    EXPECT_EQ(rig.market.work(work->id).name, "Cushion two");

    // Listing: true when it came down; false with the sentence when it did not.
    auto hidden = run(rig.store->setListed(*work, false));
    EXPECT_TRUE(hidden.value && *hidden.value);
    EXPECT_EQ(rig.store->mine().front().status, "hidden");
    rig.account.rig.cloud.script("rest/v1/rpc/set_work_listed", {.status = 500, .body = "{}", .times = 1});
    auto refused = run(rig.store->setListed(*work, true));
    EXPECT_TRUE(refused.value && !*refused.value);
    EXPECT_FALSE(rig.problem().isEmpty());
    EXPECT_EQ(rig.store->mine().front().status, "hidden");
}

} // namespace
