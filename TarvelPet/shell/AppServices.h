#pragma once

class QQmlEngine;

// The app's background services, one function per launch step (the launch's hooks call them):
// the usage-statistics default, today's heartbeat, the hourly heartbeat (and a try on waking),
// usage analytics, and the updater's automatic checks with "Check for Updates…" answering in a
// dialog made in an engine. A service that the build has no address for stays off. Main thread.
namespace AppServices {
void registerHeartbeatDefaults();
void sendHeartbeat();
void startHeartbeatLoop();
void startAnalytics();
// Automatic update checks now and daily; "Check for Updates…" shows its dialog in `engine`.
void startUpdater(QQmlEngine& engine);
} // namespace AppServices

// All of the above in launch order; for a launch that does not run the steps one by one.
void startAppServices(QQmlEngine& engine);
