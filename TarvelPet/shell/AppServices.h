#pragma once

// The app's background services, one function per launch step (the launch's hooks call them):
// the usage-statistics default, today's heartbeat, the hourly heartbeat (and a try on waking) and
// usage analytics. A service that the build has no address for stays off. Main thread.
namespace AppServices {
void registerHeartbeatDefaults();
void sendHeartbeat();
void startHeartbeatLoop();
void startAnalytics();
} // namespace AppServices
