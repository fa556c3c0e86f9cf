// Opening the main window at a page: the page is stored, an existing main window comes to the
// front, and the window-making slot runs only when there is no main window.
#include "TempFolder.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs openMainWindow against real windows and a settings file in a temporary folder. The fixture
// puts a recorder in the shared window-making slot, so a test can tell a request for a new window
// from the reuse of an open one. Each test sets up windows under chosen object names, opens a
// page, then checks the stored page, the recorded ids and the windows' state.
class MainWindowOpenerTest : public ::testing::Test {
protected:
    void SetUp() override { openWindowSlot() = [this](const QString& id) { opened.push_back(id); }; }
    // The slot outlives the fixture and its lambda holds this, so a call after the test would
    // reach a destroyed object.
    void TearDown() override { openWindowSlot() = nullptr; }

    // The caller owns the window and must keep it in a local: once destroyed, it is no longer
    // among the application's windows for the opener to find.
    std::unique_ptr<QWindow> window(const QString& name, bool shown = true)
    {
        auto made = std::make_unique<QWindow>();
        made->setObjectName(name);
        made->resize(200, 150);
        if (shown) {
            made->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        }
        return made;
    }

    TempFolder folder;
    // Declared after folder, so it is built from a folder that exists and destroyed before it.
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    std::vector<QString> opened;
};

TEST_F(MainWindowOpenerTest, StoresEveryPageByItsName)
{
    const struct {
        MainWindowPage page;
        QString stored;
    } cases[] = {
        {MainWindowPage::ledge, "ledge"},   {MainWindowPage::market, "market"}, {MainWindowPage::friends, "friends"},
        {MainWindowPage::studio, "studio"}, {MainWindowPage::invite, "invite"}, {MainWindowPage::review, "review"},
        {MainWindowPage::inbox, "inbox"},   {MainWindowPage::account, "account"}, {MainWindowPage::settings, "settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        openMainWindow(c.page, settings);
        EXPECT_EQ(settings.string(QStringLiteral("page")), c.stored);
    }
}

TEST_F(MainWindowOpenerTest, NoWindowAndNoSlotStillStoresThePage)
{
    openWindowSlot() = nullptr;
    QStringList changed;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { changed << key; });
    openMainWindow(MainWindowPage::account, settings);
    EXPECT_EQ(changed, QStringList{QStringLiteral("page")});
    // A second Settings on the same path shows that the value can be read back without the object
    // that stored it.
    EXPECT_EQ(Settings(settings.filePath()).string(QStringLiteral("page")), QStringLiteral("account"));
}

TEST_F(MainWindowOpenerTest, WithoutAMainWindowTheSlotMakesOne)
{
    const auto about = window(QStringLiteral("aboutWindow"));
    const auto capitalised = window(QStringLiteral("MainWindow")); // "main" is matched case-sensitively
    openMainWindow(MainWindowPage::studio, settings);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("main")});
    EXPECT_EQ(settings.string(QStringLiteral("page")), QStringLiteral("studio"));
}

TEST_F(MainWindowOpenerTest, AnOpenMainWindowComesToTheFront)
{
    const auto main = window(QStringLiteral("mainWindow"));
    const auto other = window(QStringLiteral("otherWindow"));
    // The other window takes the focus first, so main can become active below only through
    // openMainWindow.
    other->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    const qsizetype windows = QGuiApplication::topLevelWindows().size();

    openMainWindow(MainWindowPage::market, settings);
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    EXPECT_EQ(QGuiApplication::focusWindow(), main.get());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windows); // no second main window
    EXPECT_EQ(settings.string(QStringLiteral("page")), QStringLiteral("market"));
}

TEST_F(MainWindowOpenerTest, AClosedMainWindowIsShownAgain)
{
    // The prefix shows that "main" need not start the object name.
    const auto main = window(QStringLiteral("tarvel.mainWindow"));
    main->hide(); // what closing a Qt Quick window does
    ASSERT_FALSE(main->isVisible());
    openMainWindow(MainWindowPage::inbox, settings);
    EXPECT_TRUE(main->isVisible());
    // A hidden window still counts as the main one, so no second is asked for.
    EXPECT_TRUE(opened.empty());
}

} // namespace
