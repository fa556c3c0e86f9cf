#pragma once

// The app's main window over models of a test's own (its settings, world, onboarding) in a QML
// harness, offscreen unless the test runs under a display. load() shows it as the harness's
// window; MainScene makes it as the app does, by the window scenes that keep its frame.
#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "services/view/OnboardingModel.h"
#include "shell/MainWindowModel.h"
#include "shell/StorageWarningModel.h"
#include "shell/WindowScenes.h"
#include "ui/TarvelIconProvider.h"
#include "world/Shelf.h"

#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

struct WindowRig {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    Shelf shelf{folder.file(QStringLiteral("data")), QString(), clock, settings};
    QList<QUrl> taken;
    QStringList revealed;
    MainWindowModel model{settings, [this] {
                              MainWindowEnvironment h;
                              h.intake = [this](const QUrl& url, FileIntake::Say) { taken.append(url); };
                              return h;
                          }()};
    StorageWarningModel storage{shelf, [this](const QString& path) { revealed.append(path); }};
    bool trusted = true;
    QList<QUrl> helpOpened;
    std::unique_ptr<OnboardingModel> onboarding;
    QmlHarness harness;

    explicit WindowRig(bool onboarded = true, bool trust = true) : trusted(trust)
    {
        settings.setValue(OnboardingModel::onboardedKey, onboarded);
        OnboardingEnvironment env;
        env.settings = &settings;
        env.isTrusted = [this] { return trusted; };
        env.previewGate = [] { return true; };
        env.pollWithTimer = false;
        env.openUrl = [this](const QUrl& url) { helpOpened.append(url); };
        onboarding = std::make_unique<OnboardingModel>(env);
    }

    // The window's text over the rig's models, set into the engine's root context.
    QByteArray prepare(const QByteArray& properties = {})
    {
        registerIconProvider(harness.engine());
        QQmlContext* context = harness.engine().rootContext();
        context->setContextProperty(QStringLiteral("testModel"), &model);
        context->setContextProperty(QStringLiteral("testStorage"), &storage);
        context->setContextProperty(QStringLiteral("testOnboarding"), onboarding.get());
        return "import QtQuick\nimport TarvelPet\nMainWindow {\n model: testModel\n storage: testStorage\n"
               " onboarding: testOnboarding\n"
               + properties + "\n}\n";
    }

    bool load(const QByteArray& properties = {})
    {
        const bool loaded = harness.loadText(prepare(properties));
        if (!loaded)
            ADD_FAILURE() << harness.errors().toStdString();
        return loaded;
    }

    QQuickItem* item(const QString& name) const { return UiProbes::findItem(harness.window()->contentItem(), name); }
    // Clicks the middle of a drawn item; false when there is none or it is hidden.
    bool click(const QString& name)
    {
        QQuickItem* target = item(name);
        if (!target || !target->isVisible())
            return false;
        QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
        return true;
    }
};

// The main window made as the app makes it: by window scenes over a rig's engine, which keep its
// frame in the rig's settings; `kept`, when valid, is a frame kept from an earlier run.
struct MainScene {
    WindowRig rig;
    WindowScenes scenes{rig.harness.engine()};

    explicit MainScene(const QRect& kept = {})
    {
        if (kept.isValid())
            rig.settings.setValue(QStringLiteral("window.main.frame"), kept);
        scenes.registerScene(QStringLiteral("main"),
                             QUrl::fromLocalFile(rig.folder.write(QStringLiteral("Main.qml"), rig.prepare())));
        scenes.rememberFrame(QStringLiteral("main"), rig.settings);
    }

    // Opens the window and waits until it is on screen; null when it does not come.
    QQuickWindow* open()
    {
        QQuickWindow* window = scenes.open(QStringLiteral("main"));
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
    // Closes it as its close button would, and waits until it is gone.
    bool close()
    {
        QQuickWindow* window = scenes.window(QStringLiteral("main"));
        if (!window)
            return false;
        window->close();
        return QTest::qWaitFor([&] { return scenes.window(QStringLiteral("main")) == nullptr; }, 60000);
    }
};
