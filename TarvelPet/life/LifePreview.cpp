#include "life/LifePreview.h"

#include "platform/Clock.h"
#include "world/PowerGuard.h"

namespace LifePreview {

LifeEnvironment appServices()
{
    LifeEnvironment services;
    services.clock = &Clock::system();
    services.powerGuard = &PowerGuard::shared();
    return services;
}

Life* make(const TarvelKit::ObjectPackage& package, QObject* parent, LifeEnvironment services)
{
    Life::Setup setup;
    setup.look = package.manifest.look;
    setup.temperament = 0.45;
    setup.x = 0.5;
    setup.animal = false;
    setup.instantReactions = false;
    setup.strolls = false;
    // The constructor sets the rest of the table: the choreographer and its frame at the media
    // time, the walker at x facing right, lastTick, the first bout and fidget, the power watcher.
    auto* life = new Life(setup, std::move(services), parent);
    life->shelfUnits = 10;
    life->heightUnits = 1;
    life->facingLeft = false;
    life->running = false;
    return life;
}

} // namespace LifePreview
