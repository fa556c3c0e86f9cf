// What the app does for each accepted tool page message.

#include "platform/FakeKeychain.h"
#include "platform/Settings.h"
#include "toollab/ToolWebActions.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks that a tool page message handed to ToolWebActions::perform ends in the right effect. The
// fixture swaps the app's callbacks for lambdas that write a short word into `done`, and collects
// the scripts sent back to the page in `told`. Credentials are real ToolCredentials over a fake
// keychain, so secrets are followed through to the stored item. The tests build a message with
// actionMessage, perform it, then compare these records.
struct ActionsFixture {
    // Members are built in this order and destroyed in reverse: settings takes its path from dir,
    // and credentials points at keychain and settings, so it must come after both.
    QTemporaryDir dir;
    FakeKeychain keychain;
    Settings settings{dir.filePath("settings.conf")};
    ToolCredentials credentials{ToolCredentials::Environment{nullptr, &keychain, &settings, {}, {}}};
    QStringList done;
    QStringList told;
    ToolWebActions actions;

    ActionsFixture()
    {
        actions.goHome = [this] { done << "home"; };
        actions.copy = [this](const QString& text) { done << "copy " + text; };
        actions.openURL = [this](const QUrl& url) { done << "open " + url.toString(); };
        actions.credentials = &credentials;
        actions.refreshStatus = [this] { done << "status"; };
        actions.reloadProject = [this](const QString& id) { done << "reload " + id; };
    }
    // The returned answer captures the fixture, which must outlive any reply still to come.
    ToolCredentials::PageAnswer page()
    {
        return [this](const QString& script) { told << script; };
    }
};

ToolMessage actionMessage(ToolMessage::Kind kind, QString id = {})
{
    ToolMessage message;
    message.kind = kind;
    message.id = std::move(id);
    return message;
}

TEST(ToolWebActions, EachKindReachesItsAction)
{
    using Kind = ToolMessage::Kind;
    ToolMessage copy = actionMessage(Kind::Copy);
    copy.value = QStringLiteral("hello");
    ToolMessage open = actionMessage(Kind::OpenURL);
    open.url = QUrl(QStringLiteral("https://example.org/a"));
    const std::pair<ToolMessage, QString> rows[] = {
        {actionMessage(Kind::Back), "home"},
        {copy, "copy hello"},
        {open, "open https://example.org/a"},
        {actionMessage(Kind::Job, "clock"), "status"},
        {actionMessage(Kind::Changed, "clock"), "reload clock"},
    };
    for (const auto& [message, expected] : rows) {
        // A new fixture for each row keeps `done` empty at the start, so the exact comparison also
        // catches a second, unwanted action.
        ActionsFixture f;
        EXPECT_TRUE(f.actions.perform(message, f.page()));
        EXPECT_EQ(f.done, QStringList{expected});
    }
    // Ledge work is left to others.
    for (Kind kind : {Kind::Place, Kind::RemovePlacement, Kind::Controls, Kind::Focus}) {
        ActionsFixture f;
        EXPECT_FALSE(f.actions.perform(actionMessage(kind, "clock"), f.page()));
        EXPECT_TRUE(f.done.isEmpty());
    }
}

TEST(ToolWebActions, KeysGoToTheKeychainAndRefusalsToThePage)
{
    ActionsFixture f;
    ToolMessage key = actionMessage(ToolMessage::Kind::AuthoringSecret);
    key.provider = QStringLiteral("deepseek");
    key.value = QStringLiteral("sk-deep\n");
    f.actions.perform(key, f.page());
    // The item may appear only after events have run, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.keychain.items().contains("tool.authoring.deepseek"); }, 60000));
    // The trailing newline is stored as given, not trimmed.
    EXPECT_EQ(f.keychain.items().value("tool.authoring.deepseek"), u"sk-deep\n");

    // Leading spaces do not hide the "!": the value is refused and the key stored earlier stays.
    key.value = QStringLiteral("  !whoami");
    f.actions.perform(key, f.page());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.told.isEmpty(); }, 60000));
    // One entry exactly, so the accepted key before it had sent the page nothing.
    EXPECT_EQ(f.told, QStringList{ToolCredentials::authoringRefusedCommand});
    EXPECT_EQ(f.keychain.items().value("tool.authoring.deepseek"), u"sk-deep\n");

    ToolMessage secret = actionMessage(ToolMessage::Kind::Secret, "weather");
    secret.connection = QStringLiteral("db");
    secret.value = QStringLiteral("pw");
    f.actions.perform(secret, f.page());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.keychain.items().contains("tool.weather.db"); }, 60000));
}

} // namespace
