/*
 * Forwards the launch's service steps to the shared Heartbeat and Analytics instances and keeps no
 * state of its own; starting the loop also makes the heartbeat follow the system's sleep.
 */
#include "shell/AppServices.h"

#include "platform/SystemSource.h"
#include "base/Analytics.h"
#include "services/Heartbeat.h"

void AppServices::registerHeartbeatDefaults()
{
    Heartbeat::shared().registerDefaults();
}

void AppServices::sendHeartbeat()
{
    Heartbeat::shared().send();
}

void AppServices::startHeartbeatLoop()
{
    Heartbeat& heartbeat = Heartbeat::shared();
    heartbeat.startLoop();
    // The hourly timer stands still while the machine sleeps.
    heartbeat.followSleep(SystemSource::shared());
}

void AppServices::startAnalytics()
{
    Analytics::shared().start();
}
