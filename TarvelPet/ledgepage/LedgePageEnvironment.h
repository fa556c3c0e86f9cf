#pragma once

// What the My Tarvel page works on and the ways out of it that other subsystems provide. The stores
// default to the app's shared ones; tests set their own. Each hook is filled by the subsystem that
// does the work (the app's composition fills them at start); while one is empty its item stays in
// place, disabled (the invite pill is absent). Main thread.

#include "ObjectID.h"

#include <QUrl>
#include <functional>

class MaterialLibrary;
class PowerGuard;
class Settings;
class Shelf;
class StageModel;
class SystemHooks;
class World;

struct LedgePageEnvironment {
    Shelf* shelf = nullptr;
    World* world = nullptr;
    MaterialLibrary* materials = nullptr;
    PowerGuard* guard = nullptr;
    SystemHooks* hooks = nullptr;
    Settings* settings = nullptr;

    // Has the power guard recompute its flags (the guard's own recompute when empty).
    std::function<void()> recomputeGuard;
    // The live stage the preview follows (none: the preview shows a default ledge).
    std::function<StageModel*()> stageModel;
    // Opens a piece in the Studio's workbench ("Change it"); the page then turns to the Studio.
    std::function<void(const TarvelKit::ObjectID&)> openInWorkbench;
    // Opens the make-a-pet flow on the Studio page ("Make One"); the page turns to the Studio first.
    std::function<void()> makePet;
    // The QML file of the invite pill shown at the end of the page header.
    QUrl invitePill;

    Shelf& shelfOrShared() const;
    World& worldOrShared() const;
    MaterialLibrary& materialsOrShared() const;
    PowerGuard& guardOrShared() const;
    SystemHooks& hooksOrShared() const;
    Settings& settingsOrShared() const;

    static LedgePageEnvironment& app();
};
