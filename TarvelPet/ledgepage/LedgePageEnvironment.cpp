/*
 * Picks each store at the moment it is asked for: the pointer set in the environment, else the
 * shared instance, which is not touched while a replacement is set.
 */
#include "ledgepage/LedgePageEnvironment.h"

#include "platform/Settings.h"
#include "world/MaterialLibrary.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/SystemHooks.h"
#include "world/World.h"

LedgePageEnvironment& LedgePageEnvironment::app()
{
    // Built on the first call and handed out mutable, so hooks filled later are seen by callers
    // that ask again.
    static LedgePageEnvironment environment;
    return environment;
}

Shelf& LedgePageEnvironment::shelfOrShared() const { return shelf ? *shelf : Shelf::shared(); }
World& LedgePageEnvironment::worldOrShared() const { return world ? *world : World::shared(); }
MaterialLibrary& LedgePageEnvironment::materialsOrShared() const
{
    return materials ? *materials : MaterialLibrary::shared();
}
PowerGuard& LedgePageEnvironment::guardOrShared() const { return guard ? *guard : PowerGuard::shared(); }
SystemHooks& LedgePageEnvironment::hooksOrShared() const { return hooks ? *hooks : SystemHooks::shared(); }
Settings& LedgePageEnvironment::settingsOrShared() const { return settings ? *settings : Settings::shared(); }
