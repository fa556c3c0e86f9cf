// The app's windows by id, offscreen: the main window comes back at the size, place and
// maximized state it was closed with (never larger than the screen), and another window opens
// over the middle of the main window.
#include "TempFolder.h"
#include "platform/Settings.h"
#include "shell/WindowFrame.h"
#include "shell/WindowScenes.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

// One run of the app: an engine and its scenes over the same settings file.
struct AppRun {
    QQmlEngine engine;
    WindowScenes scenes{engine};

    AppRun(const TempFolder& folder, Settings& settings)
    {
        scenes.registerScene(QStringLiteral("main"),
                             QUrl::fromLocalFile(folder.write(QStringLiteral("Main.qml"),
                                                              "import QtQuick\nWindow { objectName: \"mainWindow\"; "
                                                              "width: 420; height: 300; visible: true }\n")));
        scenes.registerScene(QStringLiteral("widget"),
                             QUrl::fromLocalFile(folder.write(QStringLiteral("Widget.qml"),
                                                              "import QtQuick\nWindow { objectName: \"widgetWindow\"; "
                                                              "width: col.implicitWidth; height: col.implicitHeight; "
                                                              "visible: true\n Column { id: col; Rectangle { width: "
                                                              "200; height: 120 } } }\n")));
        scenes.rememberFrame(QStringLiteral("main"), settings);
    }

    // Closes a window as its close button would, and waits until it is gone.
    bool close(const QString& id)
    {
        QQuickWindow* window = scenes.window(id);
        if (!window)
            return false;
        window->close();
        return QTest::qWaitFor([&] { return scenes.window(id) == nullptr; }, 60000);
    }
};

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(WindowScenes, TheMainWindowComesBackAsItWasLeft)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    {
        AppRun first(folder, settings);
        QQuickWindow* window = first.scenes.open(QStringLiteral("main"));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), QSize(420, 300)) << "its own size the first time";
        window->resize(520, 360);
        window->setFramePosition(available().topLeft() + QPoint(30, 40));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(520, 360); }, 60000));
        ASSERT_TRUE(first.close(QStringLiteral("main")));
    }
    {
        AppRun next(folder, settings); // a restart
        QQuickWindow* window = next.scenes.open(QStringLiteral("main"));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), QSize(520, 360));
        EXPECT_EQ(window->framePosition(), available().topLeft() + QPoint(30, 40));
        EXPECT_FALSE(window->windowStates() & Qt::WindowMaximized);

        // Maximized when closed: maximized again, and un-maximizing gives the normal size back.
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowStates() & Qt::WindowMaximized; }, 60000));
        ASSERT_TRUE(next.close(QStringLiteral("main")));
    }
    AppRun last(folder, settings);
    QQuickWindow* window = last.scenes.open(QStringLiteral("main"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window->windowStates() & Qt::WindowMaximized); }, 60000));
    EXPECT_EQ(window->size(), QSize(520, 360));
}

TEST(WindowScenes, ASavedFrameNeverExceedsTheScreen)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    // Left on a larger screen, or one that is gone.
    settings.setValue(QStringLiteral("window.main.frame"), QRect(5000, 4000, 6000, 5000));
    AppRun run(folder, settings);
    QQuickWindow* window = run.scenes.open(QStringLiteral("main"));
    ASSERT_TRUE(window);
    EXPECT_LE(window->width(), available().width());
    EXPECT_LE(window->height(), available().height());
}

TEST(WindowFrame, FittedStaysInsideTheWorkArea)
{
    const QRect area(0, 30, 1280, 770);
    struct Case {
        const char* name;
        QRect saved;
        QRect fitted;
    } cases[] = {
        {"inside", QRect(100, 100, 900, 600), QRect(100, 100, 900, 600)},
        {"too large", QRect(0, 0, 2560, 1600), QRect(0, 30, 1280, 770)},
        {"hanging off the right", QRect(1000, 100, 900, 600), QRect(380, 100, 900, 600)},
        {"above the work area", QRect(100, 0, 900, 600), QRect(100, 30, 900, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFrame::fitted(c.saved, area), c.fitted);
    }
}

// A saved size is the content's: with its title bar on top, the window fitted by its content alone
// stood out of the work area by the bar, and its lowest row (the Account page's Sign Out and Delete
// Account) lay under the dock. Once the frame is known, the whole frame keeps to the work area.
TEST(WindowFrame, FittedInsideKeepsTheWholeFrameInTheWorkArea)
{
    const QRect area(0, 0, 1024, 724);
    const QMargins frame(1, 24, 1, 1);
    struct Case {
        const char* name;
        QRect content;
        QRect fitted;
    } cases[] = {
        {"inside with its bar", QRect(20, 44, 980, 600), QRect(20, 44, 980, 600)},
        {"as tall as the work area", QRect(0, 0, 1024, 724), QRect(1, 24, 1022, 699)},
        {"its bar above the screen", QRect(10, 0, 900, 600), QRect(10, 24, 900, 600)},
        {"its foot under the dock", QRect(10, 200, 900, 600), QRect(10, 123, 900, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect got = WindowFrame::fittedInside(c.content, frame, area);
        EXPECT_EQ(got, c.fitted);
        EXPECT_TRUE(area.contains(got.marginsAdded(frame)));
    }
    EXPECT_EQ(WindowFrame::fittedInside(QRect(5, 5, 50, 50), frame, QRect()), QRect(5, 5, 50, 50)) << "no work area known";
}

TEST(WindowScenes, AnotherWindowOpensOverTheMiddleOfTheMainWindow)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    AppRun run(folder, settings);
    QQuickWindow* main = run.scenes.open(QStringLiteral("main"));
    ASSERT_TRUE(main);
    main->setFramePosition(available().topLeft() + QPoint(200, 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->framePosition() == available().topLeft() + QPoint(200, 120); }, 60000));
    QQuickWindow* widget = run.scenes.open(QStringLiteral("widget"));
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->size(), QSize(200, 120));
    const QPoint mainCentre = main->frameGeometry().center();
    const QPoint widgetCentre = QRect(widget->framePosition(), widget->size()).center();
    EXPECT_LE((widgetCentre - mainCentre).manhattanLength(), 4)
        << widgetCentre.x() << "," << widgetCentre.y() << " vs " << mainCentre.x() << "," << mainCentre.y();
}

// A closed window costs nothing while the app runs on: the window and every item of its page are
// destroyed, not only hidden, and opening it again makes a new one.
TEST(WindowScenes, AClosedWindowIsDestroyedWithItsItems)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    AppRun run(folder, settings);
    QPointer<QQuickWindow> widget = run.scenes.open(QStringLiteral("widget"));
    ASSERT_TRUE(widget);
    ASSERT_FALSE(widget->contentItem()->childItems().isEmpty());
    QPointer<QQuickItem> column = widget->contentItem()->childItems().first();
    ASSERT_FALSE(column->childItems().isEmpty());
    QPointer<QQuickItem> rectangle = column->childItems().first();

    ASSERT_TRUE(run.close(QStringLiteral("widget")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget && !column && !rectangle; }, 60000))
        << "window " << bool(widget) << ", column " << bool(column) << ", rectangle " << bool(rectangle);

    QQuickWindow* again = run.scenes.open(QStringLiteral("widget"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isVisible());
}

namespace {

// A main window that needs a module only its preparation makes known ("Probe", in the folder's
// import path), and a plain widget window.
void registerProbeScenes(WindowScenes& scenes, const TempFolder& folder)
{
    folder.write(QStringLiteral("modules/Probe/qmldir"), "module Probe\nTag 1.0 Tag.qml\n");
    folder.write(QStringLiteral("modules/Probe/Tag.qml"),
                 "import QtQuick\nRectangle { objectName: \"tag\"; width: 20; height: 20 }\n");
    scenes.registerScene(QStringLiteral("main"),
                         QUrl::fromLocalFile(folder.write(QStringLiteral("Main.qml"),
                                                          "import QtQuick\nimport Probe\nWindow { objectName: "
                                                          "\"mainWindow\"; width: 200; height: 120; visible: true\n"
                                                          " Tag {} }\n")));
    scenes.registerScene(QStringLiteral("widget"),
                         QUrl::fromLocalFile(folder.write(QStringLiteral("Widget.qml"),
                                                          "import QtQuick\nWindow { objectName: \"widgetWindow\"; "
                                                          "width: 100; height: 80; visible: true }\n")));
}

} // namespace

// A window made in an engine of its own: the engine is set up as the shared one was (the scene's
// module resolves), and it ends once the window has closed; every open makes and sets up a new
// one, and the window works in it. Other windows stay in the shared engine.
TEST(WindowScenes, AWindowInItsOwnEngineTakesTheEngineAlongWhenItCloses)
{
    TempFolder folder;
    QQmlEngine shared;
    WindowScenes scenes{shared};
    registerProbeScenes(scenes, folder);
    int prepared = 0;
    scenes.ownEngine(QStringLiteral("main"), [&](QQmlEngine& engine) {
        ++prepared;
        engine.addImportPath(folder.file(QStringLiteral("modules")));
    });

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QPointer<QQuickWindow> window = scenes.open(QStringLiteral("main"));
        ASSERT_TRUE(window) << "the module of the window's own engine resolves";
        EXPECT_EQ(prepared, round);
        QPointer<QQmlEngine> engine = qmlEngine(window);
        ASSERT_TRUE(engine);
        EXPECT_NE(engine.data(), &shared);
        const QList<QQuickItem*> shown = window->contentItem()->childItems();
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(),
                                [](const QQuickItem* item) { return item->objectName() == QLatin1String("tag"); }));

        window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window && !engine; }, 60000))
            << "window " << bool(window) << ", engine " << bool(engine);
    }

    QQuickWindow* widget = scenes.open(QStringLiteral("widget"));
    ASSERT_TRUE(widget);
    EXPECT_EQ(qmlEngine(widget), &shared);
    EXPECT_EQ(prepared, 2);
}

// The app quitting with such a window open: the window goes, then its engine (never the other way
// round, which would leave the window's bindings without an engine).
TEST(WindowScenes, EndingTheScenesEndsAnOpenWindowAndThenItsEngine)
{
    TempFolder folder;
    QQmlEngine shared;
    QPointer<QQuickWindow> window;
    QPointer<QQmlEngine> engine;
    bool windowFirst = false;
    {
        WindowScenes scenes{shared};
        registerProbeScenes(scenes, folder);
        scenes.ownEngine(QStringLiteral("main"), [&](QQmlEngine& made) {
            made.addImportPath(folder.file(QStringLiteral("modules")));
        });
        window = scenes.open(QStringLiteral("main"));
        ASSERT_TRUE(window);
        engine = qmlEngine(window);
        ASSERT_TRUE(engine);
        QObject::connect(engine, &QObject::destroyed, [&] { windowFirst = !window; });
    }
    EXPECT_FALSE(window);
    EXPECT_FALSE(engine);
    EXPECT_TRUE(windowFirst);
}

// A window made anew (another person signed in): the old one goes with everything made in it,
// then its engine; the new one, in an engine of its own again, stands where and as large as the
// old one did. Nothing is said to be closing (the app is not losing its window), and a window that
// is not open is not made by it.
TEST(WindowScenes, AWindowMadeAnewStandsWhereTheOldOneStoodWithoutIt)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    QQmlEngine shared;
    WindowScenes scenes{shared};
    registerProbeScenes(scenes, folder);
    scenes.rememberFrame(QStringLiteral("main"), settings);
    scenes.ownEngine(QStringLiteral("main"), [&](QQmlEngine& engine) {
        engine.addImportPath(folder.file(QStringLiteral("modules")));
    });
    int closing = 0;
    int opened = 0;
    QObject::connect(&scenes, &WindowScenes::closing, [&] { ++closing; });
    QObject::connect(&scenes, &WindowScenes::opened, [&] { ++opened; });

    scenes.remake(QStringLiteral("main"));
    EXPECT_EQ(scenes.window(QStringLiteral("main")), nullptr);
    EXPECT_EQ(opened, 0);

    QPointer<QQuickWindow> old = scenes.open(QStringLiteral("main"));
    ASSERT_TRUE(old);
    const QRect frame(available().topLeft() + QPoint(40, 30), QSize(333, 222));
    old->setGeometry(frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return old->geometry().size() == frame.size(); }, 60000));
    QPointer<QQmlEngine> oldEngine = qmlEngine(old);
    ASSERT_TRUE(oldEngine);
    bool windowFirst = false;
    QObject::connect(oldEngine, &QObject::destroyed, [&] { windowFirst = !old; });

    scenes.remake(QStringLiteral("main"));
    QQuickWindow* made = scenes.window(QStringLiteral("main"));
    ASSERT_TRUE(made);
    EXPECT_NE(made, old.data());
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->geometry().size(), frame.size());
    EXPECT_NE(qmlEngine(made), oldEngine.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !old && !oldEngine; }, 60000))
        << "window " << bool(old) << ", engine " << bool(oldEngine);
    EXPECT_TRUE(windowFirst);
    EXPECT_EQ(closing, 0);
    EXPECT_EQ(opened, 2);

    // The new window is the id's own: closing it ends it as any other.
    made->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scenes.window(QStringLiteral("main")) == nullptr; }, 60000));
    EXPECT_EQ(closing, 1);
}
