#pragma once

// A free-standing behaviour engine for a piece shown alive outside the ledge (live thumbnails,
// the workbench's preview, the arrived and moves-coming-soon screens). It rests in its look's
// rest loop in the middle of its view and plays what it is told; it never strolls, never counts
// as an animal and never reacts at once, whatever the manifest's tags say, and its temperament is
// 0.45 whatever the species. Unlike the lives of placed pieces it is not registered with `Lives`:
// nothing on the ledge finds it, and it goes with the view that made it. Like them it holds still
// while the power guard pauses motion (its own queued subscription, which ends with it).
//
// It starts stopped: not running and not live; the view that shows it starts it. Main thread.

#include "life/Life.h"

#include "ObjectPackage.h"

namespace LifePreview {

// The services of a preview in the app: the system clock and the shared power guard.
LifeEnvironment appServices();

// A new stopped life for the package, owned by `parent` (or the caller when null).
Life* make(const TarvelKit::ObjectPackage& package, QObject* parent = nullptr, LifeEnvironment services = appServices());

} // namespace LifePreview
