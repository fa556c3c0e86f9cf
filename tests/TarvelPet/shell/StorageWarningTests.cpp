// The storage warning over a real Shelf in a temporary folder: what it says and offers for an
// unreadable world (read-only), a failed save and a failed uninstall, which file "Show in Folder"
// selects, and the "Start a new Tarvel?" confirmation. Pictures go to storage-warning-shots/.
#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "shell/StorageWarningModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"
#include "world/Shelf.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

// Member order matters: `data` and `settings` take their paths from `folder`, and `model` works on
// `*shelf`, so it is declared last and destroyed first. Nothing reads the data folder until
// make(), which lets a test put a world file in place beforehand. The reveal callback captures
// `this`, so a rig has to stay where it was made.
struct WarningRig {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // The fixed time ends up in the name of the copy kept of an unreadable world: 1'700'000'000
    // seconds gives world.corrupt-1700000000.json, which the tests below look for.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    std::unique_ptr<Shelf> shelf;
    // Each path handed to the model's reveal callback, in order; no file manager is started.
    QStringList revealed;
    std::unique_ptr<StorageWarningModel> model;

    QString world() const { return data + QStringLiteral("/world.json"); }

    // Has to run before `shelf` or `model` is used, since both are null until then. What lies at
    // world() at this moment decides whether the model comes up read-only.
    void make()
    {
        shelf = std::make_unique<Shelf>(data, QString(), clock, settings);
        model = std::make_unique<StorageWarningModel>(*shelf, [this](const QString& path) { revealed.append(path); });
    }
};

enum class Trouble { unreadableWorld, failedSave, failedUninstall };

// Brings the Shelf into the trouble the way the app meets it.
void cause(WarningRig& rig, Trouble trouble)
{
    switch (trouble) {
    case Trouble::unreadableWorld:
        // Written before make(), because the Shelf has to meet the broken file when it starts.
        writeTestFile(rig.world(), "not json");
        rig.make();
        break;
    case Trouble::failedSave:
        rig.make();
        // The world file's place is taken by a folder: the next save cannot replace it.
        QFile::remove(rig.world());
        QDir().mkpath(rig.world() + QStringLiteral("/blocked"));
        rig.shelf->place(TarvelKit::ObjectID(QStringLiteral("a/b")));
        rig.shelf->setInstances(rig.shelf->instances());
        // Saved explicitly, so the failure is already there when cause() returns and the tests can
        // check shown() without waiting.
        rig.shelf->save();
        break;
    case Trouble::failedUninstall:
        rig.make();
        // No uninstall is run: the problem is set directly, and no mia.cat is created here, so the
        // tests compare its path only.
        rig.shelf->setProblem(rig.data + QStringLiteral("/Objects/mia.cat"),
                              QStringLiteral("The piece could not be moved to the Trash."));
        break;
    }
}

// Texts of the buttons the user can see, in child order, so comparing the list checks the order as
// well as the choice. isVisible() also takes the parents into account: with the whole warning
// hidden the list is empty.
QStringList visibleButtons(QmlHarness& harness)
{
    QStringList names;
    for (QQuickItem* button : harness.item(QStringLiteral("storageWarningButtons"))->childItems())
        if (button->isVisible())
            names.append(button->property("text").toString());
    return names;
}

// The icon provider and `testWarning` have to be in the engine before the text is loaded, as the
// bindings are evaluated while loading. The context property keeps a bare pointer, so the model
// must outlive the harness; the tests declare the rig first for that reason.
bool load(QmlHarness& harness, StorageWarningModel& model)
{
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("testWarning"), &model);
    const bool loaded = harness.loadText("import QtQuick\nimport TarvelPet\nRectangle {\n width: 720; height: 360\n"
                                         " color: DS.color.background\n"
                                         " StorageWarning { width: parent.width; model: testWarning }\n}\n");
    // Records the QML errors here and leaves stopping to the caller's ASSERT_TRUE, since a gtest
    // ASSERT cannot be used in a function that returns a value.
    if (!loaded)
        ADD_FAILURE() << harness.errors().toStdString();
    return loaded;
}

} // namespace

TEST(StorageWarning, SaysAndOffersWhatFitsTheTrouble)
{
    struct Case {
        const char* name;
        Trouble trouble;
        QString title;
        QStringList buttons;
        // A function and not a plain string, because the temporary folder's path is known only
        // once the case's rig exists.
        std::function<QString(const WarningRig&)> revealed;
    };
    // Only the unreadable world offers a new start, and it alone has no Dismiss. The failed
    // uninstall has no Try Again.
    const Case cases[] = {
        {"unreadable world", Trouble::unreadableWorld, "Your saved Tarvel could not be opened",
         {"Try Again", "Show in Folder", "Start New Tarvel…"},
         [](const WarningRig& r) { return r.data + "/world.corrupt-1700000000.json"; }},
        {"failed save", Trouble::failedSave, "A saved file needs attention", {"Try Again", "Show in Folder", "Dismiss"},
         [](const WarningRig& r) { return r.world(); }},
        {"failed uninstall", Trouble::failedUninstall, "A saved file needs attention", {"Show in Folder", "Dismiss"},
         [](const WarningRig& r) { return r.data + "/Objects/mia.cat"; }},
    };
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            WarningRig rig;
            cause(rig, c.trouble);
            ASSERT_TRUE(rig.model->shown());
            QmlHarness harness;
            ASSERT_TRUE(load(harness, *rig.model));
            EXPECT_EQ(harness.item("storageWarningTitle")->property("text").toString(), c.title);
            EXPECT_EQ(harness.item("storageWarningMessage")->property("text").toString(), *rig.shelf->storageError());
            EXPECT_EQ(visibleButtons(harness), c.buttons);
            // The spaces are replaced after the name is put together: "failed save" in dark
            // becomes "failed save-dark" and then "failed-save-dark".
            const QImage shot = harness.grab(shotPath("storage-warning-shots",
                                                      QString("%1-%2").arg(c.name, dark ? "dark" : "light").replace(' ', '-')));
            // A point just inside the top left corner, where the warning's own background shows;
            // the colour has to follow the theme of this pass.
            EXPECT_TRUE(near(shot.pixelColor(2, 2), token(ds::ColorToken::warningSoft, dark)));
            ASSERT_TRUE(harness.click(QStringLiteral("storageReveal")));
            // The whole list is compared, so one click must reveal exactly one path.
            EXPECT_EQ(rig.revealed, QStringList{c.revealed(rig)});
        }
    }
    // DS::shared() lives on after this test, so the light theme is put back for the tests that run
    // later in the same process.
    DS::shared().setDark(false);
}

TEST(StorageWarning, RevealFallsBackToTheWorldFile)
{
    // Read-only without a backup copy (a world of a newer schema is left in place).
    WarningRig rig;
    writeTestFile(rig.world(), R"({"schema": 2, "instances": []})");
    rig.make();
    ASSERT_TRUE(rig.model->readOnly());
    rig.model->reveal();
    EXPECT_EQ(rig.revealed, QStringList{rig.world()});
}

// The first half goes through the real button. An unreadable world shows no such button, so the
// second half calls dismiss() itself to prove that the model refuses, whatever the view offers.
TEST(StorageWarning, DismissHidesItUnlessTheWorldIsReadOnly)
{
    WarningRig failed;
    cause(failed, Trouble::failedUninstall);
    QmlHarness harness;
    ASSERT_TRUE(load(harness, *failed.model));
    ASSERT_TRUE(harness.click(QStringLiteral("storageDismiss")));
    EXPECT_FALSE(failed.model->shown());
    EXPECT_FALSE(harness.item("storageWarning")->isVisible());

    WarningRig unreadable;
    cause(unreadable, Trouble::unreadableWorld);
    unreadable.model->dismiss();
    EXPECT_TRUE(unreadable.model->shown());
}

TEST(StorageWarning, StartNewAsksFirst)
{
    // Each answer gets its own rig, because confirming changes the world on disk and ends the
    // read-only state.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        WarningRig rig;
        cause(rig, Trouble::unreadableWorld);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, *rig.model));
        ASSERT_TRUE(harness.click(QStringLiteral("storageStartNew")));
        QQuickItem* title = findItem(harness.window()->contentItem(), QStringLiteral("startNewTitle"));
        ASSERT_TRUE(title);
        // The title may exist before its dialog is showing, so finding it is not enough. The wait
        // runs the event loop and returns as soon as the title is visible; 60000 ms is only the
        // upper limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisible(); }, 60000)) << "the question never showed";
        EXPECT_TRUE(namedDialogAround(title, QStringLiteral("Start a new Tarvel?")));
        EXPECT_TRUE(rig.model->readOnly()); // nothing happens before the answer
        harness.grab(shotPath("storage-warning-shots", "start-new-confirmation"));
        QQuickItem* button = findItem(harness.window()->contentItem(),
                                      confirm ? QStringLiteral("startNewConfirm") : QStringLiteral("startNewCancel"));
        ASSERT_TRUE(button);
        // The click needs window coordinates, so the button's middle is mapped to the scene: for a
        // button of 100 by 40 that is its local point (50, 20).
        QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        // Cancelling leaves the world read-only and the warning up; confirming ends both, without
        // any further waiting.
        EXPECT_EQ(rig.model->readOnly(), !confirm);
        EXPECT_EQ(rig.model->shown(), !confirm);
        if (confirm) { // the unreadable layout stays beside the new one
            EXPECT_TRUE(QFileInfo::exists(rig.data + "/world.corrupt-1700000000.json"));
        }
    }
}
