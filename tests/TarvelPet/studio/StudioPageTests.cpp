// The Studio page over a Studio and Shelf on a temporary folder: the page each route shows (the
// workbench by the piece's tags), a fresh page for every route, the fade and Reduce Motion, the
// landing page's doors, drops and unfinished creation, and the landing page drawn in light and dark
// (PNGs under studio-page-shots/ in the build folder, to look at).
#include "StudioPageFixture.h"
#include "studio/view/FlowStepsModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;
using namespace UiProbes;
using TarvelKit::ObjectID;

// Checks the Studio page at three levels: the function that maps a route to a page name, the live
// QML page with its landing page, and the small step-marker control. The StudioPageView tests
// arrange state on the rig, load the page, then change the route, click or drop. They call
// settle() or poll with qWaitFor before reading the shown item, the Studio's state and the notes
// it gave. Theme, reduced motion and the page registry are shared objects that outlive a window,
// so tests that switch to dark set light again at the end.
TEST(StudioRouterTable, ChoosesThePageForEachRoute)
{
    StudioRig rig;
    // Namespace and tags vary independently in these pieces. This one has the "local/" namespace
    // and both tags, and its expected page is the tools page, so the tool rule must be tried
    // before the pet rule.
    const ObjectID both = installTagged(rig, QStringLiteral("local/both"), {QStringLiteral("pet"), QStringLiteral("local-tool")});
    // The pet tag stands second, behind "cat", so looking at the first tag alone would send this
    // piece to the generic workbench.
    const ObjectID pet = installTagged(rig, QStringLiteral("me/pet"), {QStringLiteral("cat"), QStringLiteral("pet")});
    const ObjectID plain = installTagged(rig, QStringLiteral("me/plain"), {QStringLiteral("plant")});
    const ObjectID tool = installTagged(rig, QStringLiteral("local/tool"), {QStringLiteral("local-tool")});
    // The tag alone, on pieces from elsewhere: no tool, whatever their name.
    const ObjectID tagged = installTagged(rig, QStringLiteral("evil0/tally"), {QStringLiteral("local-tool")});
    // Same two tags as the first piece, only the namespace differs: the tool rule no longer
    // applies and the pet tag decides, giving "studio/petHome".
    const ObjectID taggedPet = installTagged(rig, QStringLiteral("evil0/cat"), {QStringLiteral("pet"), QStringLiteral("local-tool")});
    // The mirror case: the "local/" namespace without the tag is no tool either, so both
    // conditions are needed.
    const ObjectID untagged = installTagged(rig, QStringLiteral("local/plain"), {QStringLiteral("plant")});
    // The last row uses an id that was not installed, so there are no tags to read; the generic
    // workbench is the expected answer, not a failure.
    const struct {
        StudioRoute route;
        const char* page;
    } cases[] = {
        {StudioRoute::home(), "studio/home"},
        {StudioRoute::petStart(), "studio/petStart"},
        {StudioRoute::onTheWay(), "studio/onTheWay"},
        {StudioRoute::arrived(pet), "studio/arrived"},
        {StudioRoute::teach(pet), "studio/teach"},
        {StudioRoute::tools(std::nullopt, std::nullopt), "studio/tools"},
        {StudioRoute::toolDraft(QStringLiteral("d1")), "studio/tools"},
        {StudioRoute::workbench(both), "studio/tools"},
        {StudioRoute::workbench(tool), "studio/tools"},
        {StudioRoute::workbench(tagged), "studio/workbench"},
        {StudioRoute::workbench(taggedPet), "studio/petHome"},
        {StudioRoute::workbench(untagged), "studio/workbench"},
        {StudioRoute::workbench(pet), "studio/petHome"},
        {StudioRoute::workbench(plain), "studio/workbench"},
        {StudioRoute::workbench(ObjectID(QStringLiteral("me/missing"))), "studio/workbench"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioRouter::pageNameFor(c.route, *rig.shelf), QString::fromLatin1(c.page))
            << c.page << " " << c.route.idText().toStdString();
}

TEST_F(StudioPageView, ShowsTheLandingPageAndABarForPagesStillToCome)
{
    load();
    // Fatal on null because the next line dereferences the shown item.
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->objectName(), QStringLiteral("studioHome"));

    // The route needs only an id, so the piece does not have to be installed for the placeholder
    // to appear.
    rig.studio->setRoute(StudioRoute::teach(ObjectID(QStringLiteral("me/cat"))));
    settle();
    EXPECT_EQ(shown()->objectName(), QStringLiteral("studioUnbuilt"));
    click(QStringLiteral("studioBack"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::home());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("studioHome"));
}

// Points the workbench route at a throwaway QML page, types into it for one piece, then opens the
// same page for another piece and looks for leftovers of the first.
TEST_F(StudioPageView, BuildsAFreshPageForEveryRoute)
{
    // Stays in scope until the test ends, because the registered URL points into this folder.
    TempFolder pages;
    const QString file = pages.file(QStringLiteral("Bench.qml"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The page declares pieceId to receive the id from the route, and holds a text field whose
    // content would survive if the item were reused.
    out.write("import QtQuick\nItem { objectName: \"testBench\"; property string pieceId\n"
              "  TextInput { objectName: \"typed\"; width: 100; height: 20 } }\n");
    // Closing flushes the buffered text; the engine reads the file by its URL, and could otherwise
    // find it empty or cut short.
    out.close();
    PageRegistry::shared().registerPage(QStringLiteral("studio/workbench"), QUrl::fromLocalFile(file));
    load();

    // Neither me/a nor me/b is installed, so both routes resolve to "studio/workbench". The page
    // name stays the same between them and only the id changes, which is the case where reuse
    // would be tempting.
    rig.studio->setRoute(StudioRoute::workbench(ObjectID(QStringLiteral("me/a"))));
    settle();
    ASSERT_NE(shown(), nullptr) << "the page from its folder is built";
    ASSERT_EQ(shown()->objectName(), QStringLiteral("testBench"));
    EXPECT_EQ(shown()->property("pieceId").toString(), QStringLiteral("me/a"));
    item(QStringLiteral("typed"))->setProperty("text", QStringLiteral("Biscuit"));

    rig.studio->setRoute(StudioRoute::workbench(ObjectID(QStringLiteral("me/b"))));
    settle();
    EXPECT_EQ(shown()->property("pieceId").toString(), QStringLiteral("me/b"));
    // An updated pieceId alone could come from the old item with a new property value; the empty
    // field shows that the item itself is new, since "Biscuit" would otherwise remain.
    EXPECT_EQ(item(QStringLiteral("typed"))->property("text").toString(), QString());
}

TEST_F(StudioPageView, FadesInANewPageUnlessMotionIsReduced)
{
    load();
    // The first pass goes from home to petStart and the second back to home, so each pass is a
    // real route change that could start a fade.
    for (const bool reduced : {false, true}) {
        DS::shared().motion()->setReduced(reduced);
        rig.studio->setRoute(reduced ? StudioRoute::home() : StudioRoute::petStart());
        // One round of events instead of settle(), so that the fade is caught while it is still
        // under way.
        QCoreApplication::processEvents();
        const QQuickItem* routed = harness.item(QStringLiteral("studioRouted"));
        if (reduced) {
            EXPECT_EQ(routed->opacity(), 1.0);
            // Full opacity could also mean a fade that had already finished, so the animation must
            // not be running either.
            EXPECT_FALSE(harness.find(QStringLiteral("studioFade"))->property("running").toBool());
        } else {
            EXPECT_LT(routed->opacity(), 1.0);
            // The 60000 ms is only a ceiling for slow machines; the wait ends as soon as the
            // opacity reaches exactly 1.
            ASSERT_TRUE(QTest::qWaitFor([&] { return routed->opacity() == 1.0; }, 60000));
        }
    }
}

TEST_F(StudioPageView, DoorsLeadIntoTheFlowAndTheToolWorkbench)
{
    load();
    EXPECT_EQ(item(QStringLiteral("toolDoor"))->property("badge").toString(), QStringLiteral("Preview"));
    EXPECT_TRUE(item(QStringLiteral("toolDoor"))->isEnabled());
    click(QStringLiteral("toolDoor"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::tools(std::nullopt, std::nullopt));

    // The first click left the landing page, and the other door can only be clicked there.
    rig.studio->setRoute(StudioRoute::home());
    settle();
    click(QStringLiteral("petDoor"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::petStart());
}

TEST_F(StudioPageView, ADropOnThePetDoorTakesInTheFirstFileOnly)
{
    load();
    const QList<QUrl> files{QUrl::fromLocalFile(rig.photo(QStringLiteral("first.jpg"))),
                            QUrl::fromLocalFile(writePicture(rig.folder.file(QStringLiteral("cut.png")), true)),
                            QUrl::fromLocalFile(rig.photo(QStringLiteral("third.jpg")))};
    // An empty list is refused at once by the return value, and the drop that follows starts from
    // an untouched Studio.
    EXPECT_FALSE(home()->acceptDrop({}, say()));
    EXPECT_TRUE(home()->acceptDrop(files, say()));
    EXPECT_TRUE(rig.studio->photos().empty()) << "taken in on the next turn, not during the drop";
    // Polls for the deferred intake; only after it can the counts below tell one accepted file
    // from three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.studio->photos().empty(); }, 60000));
    settle();
    EXPECT_EQ(rig.studio->photos().size(), 1u);
    EXPECT_EQ(rig.studio->orderedPhotos().size(), 1);
    EXPECT_TRUE(rig.shelf->userTemplates().empty()) << "the cut-out after it made no sticker";
    EXPECT_EQ(rig.studio->route(), StudioRoute::petStart());
    EXPECT_TRUE(notes().isEmpty()) << notes().join(u'|').toStdString();
}

TEST_F(StudioPageView, ADropWithoutAFileSaysSoAndChangesNothing)
{
    load();
    // True here means the drop was accepted for handling, not that it held a usable file; the
    // complaint comes later through the callback.
    EXPECT_TRUE(home()->acceptDrop({QUrl(QStringLiteral("https://example.com/cat.jpg"))}, say()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes().isEmpty(); }, 60000));
    // The " (problem)" ending is not part of the model's sentence; it marks the kind of note in
    // the recorded list.
    EXPECT_EQ(notes(), QStringList{StudioHomeModel::unreadableDropSentence() + QStringLiteral(" (problem)")});
    EXPECT_TRUE(rig.studio->photos().empty());
    EXPECT_EQ(rig.studio->route(), StudioRoute::home());
}

TEST_F(StudioPageView, OnlyThePetDoorTakesDrops)
{
    load();
    EXPECT_NE(findItem(item(QStringLiteral("petDoor")), QStringLiteral("petDrop")), nullptr);
    for (const char* door : {"toolDoor", "uploadDoor"})
        EXPECT_EQ(findItem(item(QString::fromLatin1(door)), QStringLiteral("petDrop")), nullptr) << door;
    int dropAreas = 0;
    // Walks the visual tree from the window's content item, so a drop area anywhere below it
    // counts, whatever its object name. It is a std::function because a lambda cannot call itself
    // by its own auto name.
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        // Compares only the start of the class name, since QML can append a suffix to the names of
        // types it extends; the bool adds 0 or 1.
        dropAreas += QByteArray(item->metaObject()->className()).startsWith("QQuickDropArea");
        for (QQuickItem* child : item->childItems())
            count(child);
    };
    count(harness.window()->contentItem());
    EXPECT_EQ(dropAreas, 1);
}

TEST_F(StudioPageView, TheUnfinishedCreationShowsWhileItHasPhotosAndCanBeDiscarded)
{
    load();
    EXPECT_FALSE(item(QStringLiteral("creationCard"))->isVisible());
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(), StudioSlot::face));
    // The card belongs to the landing page, so the route is set explicitly rather than relying on
    // where setting a photo leaves it.
    rig.studio->setRoute(StudioRoute::home());
    settle();
    ASSERT_TRUE(item(QStringLiteral("creationCard"))->isVisible());

    click(QStringLiteral("continueCreation"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::petStart());
    rig.studio->setRoute(StudioRoute::home());
    settle();

    // The folder cannot be deleted: the reason is said, the card stays.
    rig.removeFails = true;
    click(QStringLiteral("discardCreation"));
    // The confirm button may not exist until the dialog opens, so the pointer is tested before its
    // visibility on each poll.
    ASSERT_TRUE(QTest::qWaitFor([&] { auto* b = item(QStringLiteral("confirmButton")); return b && b->isVisible(); }, 60000));
    click(QStringLiteral("confirmButton"));
    ASSERT_EQ(notes().size(), 1);
    EXPECT_TRUE(notes().first().endsWith(QStringLiteral(" (problem)"))) << notes().first().toStdString();
    // The note must carry the Studio's own problem text, so the user reads the actual reason
    // rather than a general one.
    EXPECT_EQ(notes().first(), rig.studio->problemText() + QStringLiteral(" (problem)"));
    EXPECT_TRUE(item(QStringLiteral("creationCard"))->isVisible());

    rig.removeFails = false;
    click(QStringLiteral("discardCreation"));
    ASSERT_TRUE(QTest::qWaitFor([&] { auto* b = item(QStringLiteral("confirmButton")); return b && b->isVisible(); }, 60000));
    click(QStringLiteral("confirmButton"));
    // The one note is left from the failed attempt above; a second would mean that success had
    // spoken.
    EXPECT_EQ(notes().size(), 1) << "a discard that worked says nothing";
    EXPECT_TRUE(rig.studio->photos().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item(QStringLiteral("creationCard"))->isVisible(); }, 60000));
}

// A dropped piece with the identity of the user's pet asks over the page, naming both, as plain
// text; "Cancel" keeps the pet, and a second drop asked again takes "Replace".
TEST_F(StudioPageView, ADroppedPieceThatWouldReplaceAPetAsksFirst)
{
    const ObjectID pet = installTagged(rig, QStringLiteral("me/kit-0a1b2c"), {QStringLiteral("pet")});
    // Built with the id of the installed pet, which is what makes the drop a replacement; the
    // markup in its name tests the plain-text display.
    TarvelKit::ObjectPackage lamp =
        writePackage(rig.folder.file(QStringLiteral("drop")), pet, QStringLiteral("<b>Lamp</b>"));
    // The differing tag is the marker used below: "pet" on the shelf means the old piece was kept,
    // "ornament" that the new one took its place.
    lamp.manifest.tags = {QStringLiteral("ornament")};
    // acceptFile gets only the folder path, so the changed tags must be on disk before the drop.
    lamp.save();
    load();
    // Looked up in the QObject tree, because a Qt Quick Controls popup is not itself a visual
    // item.
    QObject* dialog = harness.root()->findChild<QObject*>(QStringLiteral("replaceDroppedDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->property("visible").toBool());

    const auto drop = [&] {
        // Stores the bare note text in the property behind notes(), so the final comparison has no
        // kind suffix.
        rig.studio->acceptFile(lamp.root(), [this](const Note& note) {
            harness.root()->setProperty("notes", notes() << note.text);
        });
        settle();
        // "opened" turns true only once the enter transition is over, so the clicks and pictures
        // that follow do not meet a half-shown dialog.
        return QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000);
    };
    ASSERT_TRUE(drop());
    auto* header = dialog->property("header").value<QQuickItem*>();
    auto* footer = dialog->property("footer").value<QQuickItem*>();
    ASSERT_NE(header, nullptr);
    // U+2068 and U+2069 isolate the inserted name, so a right-to-left name cannot reorder the
    // quotes and question mark around it.
    EXPECT_EQ(header->property("text").toString(), QStringLiteral("Replace “\u2068me/kit-0a1b2c\u2069”?"));
    QQuickItem* message = findItem(dialog->property("contentItem").value<QQuickItem*>(), QStringLiteral("dialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("“\u2068<b>Lamp</b>\u2069”")));
    // With automatic or rich text the tags would be rendered as bold type instead of being shown
    // literally.
    EXPECT_EQ(message->property("textFormat").toInt(), int(Qt::PlainText));
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        settle();
        harness.grab(shotPath(QStringLiteral("studio-page-shots"), dark ? QStringLiteral("replace-dark") : QStringLiteral("replace-light")));
    }
    DS::shared().setDark(false);

    // Searched below this dialog's footer, because the discard confirmation also uses the name
    // confirmButton and a window-wide search could find another dialog's button.
    click(findItem(footer, QStringLiteral("cancelConfirm")), QStringLiteral("cancelConfirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
    EXPECT_FALSE(rig.studio->asksToReplace());
    EXPECT_EQ(rig.shelf->installed().package(pet)->manifest.tags, std::vector<QString>{QStringLiteral("pet")});
    EXPECT_TRUE(notes().isEmpty());

    // Cancelling is not remembered: the same folder dropped again must ask again.
    ASSERT_TRUE(drop());
    click(findItem(footer, QStringLiteral("confirmButton")), QStringLiteral("confirmButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
    EXPECT_EQ(rig.shelf->installed().package(pet)->manifest.tags, std::vector<QString>{QStringLiteral("ornament")});
    EXPECT_EQ(notes(), QStringList{QStringLiteral("\u2068<b>Lamp</b>\u2069 is on the Tarvel.")});
}

TEST_F(StudioPageView, TheLandingPageInLightAndDark)
{
    // The piece brings up the search field and the photo the creation card; both are prepared
    // before loading so the page starts with them.
    installTagged(rig, QStringLiteral("me/fern"), {QStringLiteral("plant")});
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(), StudioSlot::face));
    load();
    ASSERT_TRUE(item(QStringLiteral("studioSearch"))->isVisible()) << "the user has a piece of their own";
    ASSERT_TRUE(item(QStringLiteral("creationCard"))->isVisible());
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        // Lets the colour bindings and repaint catch up with the theme before the picture is
        // taken.
        settle();
        const QImage shot = harness.grab(shotPath(QStringLiteral("studio-page-shots"),
                                                  dark ? QStringLiteral("home-dark") : QStringLiteral("home-light")));
        // Turns a point local to an item into a pixel of the screenshot, which holds as long as
        // the picture has one pixel per scene unit.
        const auto at = [&](const QString& name, QPointF local) {
            const QPointF p = item(name)->mapToScene(local);
            return shot.pixelColor(p.toPoint());
        };
        const QString side = dark ? QStringLiteral(" dark") : QStringLiteral(" light");
        // The page's ground, a door's card, its artwork well and the card of the unfinished creation.
        EXPECT_TRUE(near(shot.pixelColor(4, shot.height() - 4), token(ds::ColorToken::background, dark))) << side.toStdString();
        EXPECT_TRUE(near(at(QStringLiteral("petDoor"), {12, 200}), token(ds::ColorToken::surface, dark))) << side.toStdString();
        QQuickItem* symbol = findItem(item(QStringLiteral("uploadDoor")), QStringLiteral("doorUploadSymbol"));
        EXPECT_TRUE(near(shot.pixelColor(symbol->mapToScene({6, 30}).toPoint()), token(ds::ColorToken::accentSoft, dark))) << side.toStdString();
        EXPECT_TRUE(near(at(QStringLiteral("creationCard"), {8, 8}), token(ds::ColorToken::surface, dark))) << side.toStdString();
        // The upload door is enabled like the other two: its card is not dimmed.
        EXPECT_TRUE(near(at(QStringLiteral("uploadDoor"), {12, 200}), token(ds::ColorToken::surface, dark)))
            << side.toStdString();
    }
    DS::shared().setDark(false);
}

TEST(FlowStepsMarks, ReadsAsOneSentence)
{
    FlowStepsModel marks;
    // The index counts from zero, so 2 reads as step 3.
    marks.setCurrent(2);
    EXPECT_EQ(marks.label(), QStringLiteral("Step 3 of 4: Joined"));
    marks.setTitles({QStringLiteral("A"), QStringLiteral("B")});
    // Index 5 lies beyond the two titles, so the title part is empty while the number still
    // becomes 6 and the total stays 4.
    marks.setCurrent(5);
    EXPECT_EQ(marks.label(), QStringLiteral("Step 6 of 4: ")) << "the total is the flow's, whatever the titles";
}

TEST(FlowStepsView, MarkersAndConnectorsAtTheFirstAndLastStep)
{
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        // The two ends of the four steps: at 0 no step is done and the connectors are all pending,
        // at 3 three steps are done and the connectors are all filled.
        for (const int current : {0, 3}) {
            QmlHarness harness;
            // Registered before the QML loads, so that icon sources find their provider when the
            // check marks are created.
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
                import QtQuick
                import TarvelPet
                Rectangle {
                    width: 620; height: 40
                    color: DS.color.background
                    FlowSteps { objectName: "steps"; x: 10; y: 10; current: %1 }
                }
            )").arg(current).toUtf8())) << harness.errors().toStdString();
            for (int i = 0; i < 8; ++i)
                QCoreApplication::processEvents();
            const QImage shot = harness.grab(shotPath(QStringLiteral("studio-page-shots"),
                                                      QStringLiteral("flow-steps-%1-%2").arg(current).arg(dark ? "dark" : "light")));
            const QColor ground = token(ds::ColorToken::background, dark);
            QQuickItem* root = harness.window()->contentItem();
            // A missing item is reported and yields an invalid colour, so the remaining probes
            // still run; a fatal assertion cannot be used in a lambda that returns a value.
            const auto probe = [&](const QString& name, QPointF local) {
                QQuickItem* found = findItem(root, name);
                EXPECT_NE(found, nullptr) << name.toStdString();
                return found ? shot.pixelColor(found->mapToScene(local).toPoint()) : QColor();
            };
            for (int step = 0; step < 4; ++step) {
                // Strictly less: the current step is not done yet and still shows its number, not
                // a check.
                const bool done = step < current;
                const QString where = QStringLiteral("step %1 at %2%3").arg(step).arg(current).arg(dark ? " dark" : "");
                EXPECT_EQ(findItem(root, QStringLiteral("check_%1").arg(step))->isVisible(), done) << where.toStdString();
                EXPECT_EQ(findItem(root, QStringLiteral("number_%1").arg(step))->isVisible(), !done) << where.toStdString();
                // With current 3, steps 0 to 2 take accentFill and step 3 accentSoft; with current
                // 0, step 0 takes accentSoft and steps 1 to 3 surfaceSunken.
                const QColor fill = done ? token(ds::ColorToken::accentFill, dark)
                                  : step == current ? token(ds::ColorToken::accentSoft, dark)
                                                    : token(ds::ColorToken::surfaceSunken, dark);
                EXPECT_TRUE(near(probe(QStringLiteral("marker_%1").arg(step), {10, 2}), fill, 6)) << where.toStdString();
                // Connector n leads into step n, so the first step has none.
                if (step >= 1) {
                    // Includes the current step, because the line leading into it has already been
                    // travelled. The pending colour is blended over the ground first, as the
                    // screenshot holds the mixed result and not the token itself.
                    const QColor line = step <= current ? token(ds::ColorToken::accentFill, dark)
                                                        : over(token(ds::ColorToken::pressed, dark), ground);
                    EXPECT_TRUE(near(probe(QStringLiteral("connector_%1").arg(step), {22, 1}), line, 6)) << where.toStdString();
                }
            }
        }
    }
    DS::shared().setDark(false);
}
