// The main window's logic without the view: which page shows for what is stored, the rail's
// lower group, the screen events, the one-shot "openStudio" request, drops and the preview size.
#include "TempFolder.h"
#include "platform/Settings.h"
#include "shell/FileIntake.h"
#include "shell/MainWindowModel.h"
#include "base/PageRegistry.h"
#include "shell/PreviewSize.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test gets its own settings file. `folder` is declared before `settings` because the file's
// path comes from it, and so it also outlives it. The lists and the counter add up over the models
// a test makes.
struct ModelFixture : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    QStringList screens;
    int petFlows = 0;
    QList<QUrl> taken;

    // The hooks write into the fixture through `this`; the intake ignores its `Say`, so with it no
    // note comes from a file handed in.
    MainWindowEnvironment hooks()
    {
        MainWindowEnvironment h;
        h.screen = [this](const QString& page) { screens.append(page); };
        h.openPetFlow = [this] { ++petFlows; };
        h.intake = [this](const QUrl& url, FileIntake::Say) { taken.append(url); };
        return h;
    }
};

TEST_F(ModelFixture, ShowsTheStoredPageOnlyWhenTheRailOffersIt)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool admin;
        QString shown;
    };
    const Case cases[] = {
        {.name = "nothing stored", .stored = std::nullopt, .admin = false, .shown = "ledge"},
        {.name = "unknown name", .stored = "home", .admin = false, .shown = "ledge"},
        {.name = "wrong case", .stored = "Ledge", .admin = true, .shown = "ledge"},
        {.name = "a rail page", .stored = "market", .admin = false, .shown = "market"},
        {.name = "lower group", .stored = "settings", .admin = false, .shown = "settings"},
        {.name = "review, not an administrator", .stored = "review", .admin = false, .shown = "ledge"},
        {.name = "review, administrator", .stored = "review", .admin = true, .shown = "review"},
    };
    // The rows share one settings file, so each writes or removes the key itself; otherwise a row
    // with nothing stored would inherit the page of the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            settings.setValue(QStringLiteral("page"), *c.stored);
        else
            settings.remove(QStringLiteral("page"));
        MainWindowModel model(settings, hooks());
        model.setAdmin(c.admin);
        EXPECT_EQ(model.page(), c.shown);
        EXPECT_EQ(model.storedPage(), c.stored.value_or(QString())); // the stored text is left alone
    }
}

// The stored page is `review` throughout and just the flag changes. Its two turns add `review` and
// `ledge` to the `ledge` event of the opening.
TEST_F(ModelFixture, ReviewComesAndGoesWithTheAdminFlag)
{
    settings.setValue(QStringLiteral("page"), QStringLiteral("review"));
    MainWindowModel model(settings, hooks());
    model.opened();
    EXPECT_EQ(model.lowerPages(), (QStringList{"inbox", "account", "settings"}));
    EXPECT_EQ(model.page(), QStringLiteral("ledge"));

    model.setAdmin(true);
    EXPECT_EQ(model.lowerPages(), (QStringList{"review", "inbox", "account", "settings"}));
    EXPECT_EQ(model.page(), QStringLiteral("review"));

    model.setAdmin(false); // signed out
    EXPECT_EQ(model.page(), QStringLiteral("ledge"));
    EXPECT_EQ(screens, (QStringList{"ledge", "review", "ledge"}));
}

TEST_F(ModelFixture, OneScreenEventOnOpenAndOnePerPageShown)
{
    settings.setValue(QStringLiteral("page"), QStringLiteral("market"));
    MainWindowModel model(settings, hooks());
    // Replaces `market` before `opened`, so the first event must name the page stored at that
    // moment, not the one stored when the model was made.
    settings.setValue(QStringLiteral("page"), QStringLiteral("friends")); // before the window is on screen
    EXPECT_TRUE(screens.isEmpty());

    model.opened();
    model.opened(); // a second call is no second opening
    model.showPage(QStringLiteral("studio"));
    model.showPage(QStringLiteral("studio"));          // the same page again
    settings.setValue(QStringLiteral("page"), "home");  // shows ledge
    settings.setValue(QStringLiteral("page"), "bogus"); // still ledge: nothing new shown
    model.showPage(QStringLiteral("nowhere"));          // not a page: not stored
    // An event follows a change of the page shown, not of the text stored: `friends` on opening,
    // `studio` once for two calls, `ledge` for `home`, and none for `bogus`, which falls back to
    // the same page.
    EXPECT_EQ(screens, (QStringList{"friends", "studio", "ledge"}));
    EXPECT_EQ(model.storedPage(), QStringLiteral("bogus"));
}

TEST_F(ModelFixture, OpenStudioIsConsumedOnce)
{
    settings.setValue(QStringLiteral("openStudio"), true);
    MainWindowModel model(settings, hooks());
    EXPECT_EQ(petFlows, 0); // nothing before the window is on screen

    model.opened();
    EXPECT_EQ(petFlows, 1);
    EXPECT_EQ(model.page(), QStringLiteral("studio"));
    // The fallback is true, so a key merely absent would not pass; false must be stored.
    EXPECT_FALSE(settings.boolean(QStringLiteral("openStudio"), true));

    {
        // The window closed and opened again finds it consumed.
        MainWindowModel reopened(settings, hooks());
        // Both models share the settings, and the counter runs on across them. `reopened` ends
        // with this block, so the request raised below meets just `model`.
        reopened.opened();
        EXPECT_EQ(petFlows, 1);
    }

    // Asked again while the window is open: handled at once, still once.
    settings.setValue(QStringLiteral("page"), QStringLiteral("market"));
    // `market` was stored first, so `studio` afterwards must come from this request; no further
    // `opened` call is needed.
    settings.setValue(QStringLiteral("openStudio"), true);
    EXPECT_EQ(petFlows, 2);
    EXPECT_EQ(model.page(), QStringLiteral("studio"));
    EXPECT_FALSE(settings.boolean(QStringLiteral("openStudio"), true));
}

TEST_F(ModelFixture, WithoutAHookNothingHappens)
{
    settings.setValue(QStringLiteral("openStudio"), true);
    // No hook is set here, so the model must check for one before calling it.
    MainWindowModel model(settings, MainWindowEnvironment{});
    model.opened(); // no analytics, no pet flow: no crash, the request is still consumed
    EXPECT_EQ(model.page(), QStringLiteral("studio"));
    EXPECT_FALSE(settings.boolean(QStringLiteral("openStudio"), true));
}

// Two pieces must remain after the split, each a positive number that fits a pixel count.
// `x800xx600x` splits into five pieces, three of them empty, and leaves 800 and 600; `640.4x480.6`
// is rounded, not cut, to 640 and 481.
TEST(PreviewSize, ParsesTwoPositiveNumbersSplitAtX)
{
    struct Case {
        QString text;
        std::optional<QSize> size;
    };
    const Case cases[] = {
        {"800x600", QSize(800, 600)},
        {"800", std::nullopt},
        {"800x600x2", std::nullopt},
        {"wide", std::nullopt},
        {"x800xx600x", QSize(800, 600)}, // empty pieces are dropped
        {"640.4x480.6", QSize(640, 481)},
        {"", std::nullopt},
        {"0x600", std::nullopt},
        {"-800x600", std::nullopt},
        {"800X600", std::nullopt}, // the separator is a lower-case x
        {"nanx600", std::nullopt},
        {"1e300x600", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parsePreviewSize(c.text), c.size);
    }
}

// The scheme decides, not the ending: a web address ending in `.png` is refused. One local file
// among the URLs is enough.
TEST(FileIntake, AcceptsDragsThatCarryAFileURL)
{
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
    };
    const Case cases[] = {
        {"one file", {QUrl::fromLocalFile("/tmp/cat.png")}, true},
        {"a web link", {QUrl("https://example.org/cat.png")}, false},
        {"nothing", {}, false},
        {"a link and a file", {QUrl("https://example.org/a"), QUrl::fromLocalFile("/tmp/b.tarvel")}, true},
        {"text that is no URL", {QUrl("just some words")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileIntake::accepts(c.urls), c.accepted);
    }
}

TEST_F(ModelFixture, ADropTurnsToTheStudioAndHandsInEveryFileOnce)
{
    settings.setValue(QStringLiteral("page"), QStringLiteral("market"));
    MainWindowModel model(settings, hooks());
    model.opened();
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/B.TARVEL")};
    model.dropFiles(files);
    // Comparing whole lists checks order and count too, so a file handed in twice would fail.
    EXPECT_EQ(taken, files);
    EXPECT_EQ(model.page(), QStringLiteral("studio"));
    EXPECT_FALSE(model.notes()->showing());
}

// A web link is not handed to the intake: the model raises the note itself and leaves the page as
// it was, whereas a drop of files turns to `studio`.
TEST_F(ModelFixture, AnUnreadableItemSaysSoAndLeavesThePage)
{
    settings.setValue(QStringLiteral("page"), QStringLiteral("market"));
    MainWindowModel model(settings, hooks());
    model.dropFiles({QUrl("https://example.org/cat.png")});
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(model.page(), QStringLiteral("market"));
    ASSERT_TRUE(model.notes()->showing());
    EXPECT_EQ(model.notes()->note(),
              (Note{QStringLiteral("Could not read the dropped file. Try choosing it from a file picker."), true}));
}

TEST_F(ModelFixture, TheIntakeReportsThroughTheWindowsBanner)
{
    MainWindowEnvironment h = hooks();
    // Reports at once through `say`, once per file. `fileName` takes the last part of the path, so
    // `/tmp/second.png` gives `second.png`.
    h.intake = [](const QUrl& url, FileIntake::Say say) { say(Note{url.fileName() + " is on the Tarvel.", false}); };
    MainWindowModel model(settings, h);
    model.dropFiles({QUrl::fromLocalFile("/tmp/first.png"), QUrl::fromLocalFile("/tmp/second.png")});
    // The later note replaces the earlier one.
    EXPECT_EQ(model.notes()->note().text, QStringLiteral("second.png is on the Tarvel."));
}

// Uses a registry of its own, apart from `PageRegistry::shared`, so pages registered there do not
// show up here.
TEST(PageRegistry, RegisteredPagesAreFoundAndCanBeTakenBack)
{
    PageRegistry registry(nullptr);
    QSignalSpy changed(&registry, &PageRegistry::pagesChanged);
    EXPECT_TRUE(registry.pageFor("market").isEmpty());
    registry.registerPage("market", QUrl("qrc:/qt/qml/TarvelPet/Market/View/MarketPage.qml"));
    registry.registerPage("market", QUrl("qrc:/qt/qml/TarvelPet/Market/View/MarketPage.qml")); // the same again
    EXPECT_EQ(registry.pageFor("market"), QUrl("qrc:/qt/qml/TarvelPet/Market/View/MarketPage.qml"));
    EXPECT_TRUE(registry.pageFor("Market").isEmpty());
    registry.registerPage("market", QUrl());
    EXPECT_TRUE(registry.pageFor("market").isEmpty());
    // Three calls, two signals: the first registration and the removal by an empty URL; repeating
    // the same URL changes nothing and stays silent.
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
