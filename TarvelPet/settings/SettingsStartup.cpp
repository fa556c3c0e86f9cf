/*
 * Connects the settings area to the running app, mostly by storing closures that run later, when a
 * setting changes or a button is pressed. The closures that need the stage look it up anew at each
 * call through one helper, so they can be set before the stage has started and do nothing until it
 * has.
 */
#include "settings/SettingsStartup.h"

#include "generation/PetGenerationSettingsModel.h"
#include "platform/Settings.h"
#include "settings/LanguageChoices.h"
#include "settings/SettingsPageModel.h"
#include "shell/Analytics.h"
#include "shell/PageRegistry.h"
#include "shell/SingleInstance.h"
#include "shell/WindowScenes.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"

#include <QApplication>
#include <QQuickWindow>

namespace {

// The stage exists on an X11 desktop only (elsewhere there is no dock to read), once started.
StageController* runningStage()
{
    // Tested before shared(), so that on another platform the stage controller is not even asked
    // for.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
    StageController& stage = StageController::shared();
    return stage.started() ? &stage : nullptr;
}

} // namespace

void startSettingsArea(QApplication& app, WindowScenes& scenes, SingleInstance& instance)
{
    languages::installTranslator(app, Settings::shared());
    // Captured by reference, as `scenes` is below: both objects must outlive the last call of
    // these hooks.
    Relauncher::app().closeInstance = [&instance] { instance.close(); };

    PageRegistry::shared().registerPage(QStringLiteral("settings"),
                                        QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/SettingsPage.qml")));
    scenes.registerScene(QStringLiteral("about"), QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/AboutWindow.qml")));
    scenes.registerScene(QStringLiteral("widget"),
                         QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/WidgetPreviewWindow.qml")));

    // A reference to the shared environment, not a copy. SettingsPageModel keeps its environment
    // by value, so a hook set after a model is made does not reach that model.
    SettingsEnvironment& env = SettingsEnvironment::app();
    env.applyStage = [] {
        if (StageController* stage = runningStage())
            stage->apply(stage->dock().snapshot(), false);
    };
    env.applyWindowLevel = [] {
        if (StageController* stage = runningStage())
            stage->applyWindowLevel();
    };
    env.capture = [](const QString& event, const QVariantMap& properties) {
        Analytics::shared().capture(event, properties);
    };
    env.applyConsent = [] { Analytics::shared().applyConsent(); };
    env.openWindow = [&scenes](const QString& id) { scenes.open(id); };
    env.generationSettings = PetGenerationSettingsModel::viewUrl();
    // Opening a window brings it forward already: no activation of its own.
}
