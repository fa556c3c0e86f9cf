#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

// What the analytics wrapper (Analytics) asks of a product-analytics client. The app's client is
// QueuedAnalyticsClient; tests use RecordingAnalyticsClient. Calls come from the main thread; a
// client may run the before-send hooks on a thread of its own.
class AnalyticsClient {
public:
    // One event about to be sent.
    struct Event {
        QString name;
        QVariantMap properties;
    };
    // Receives an event about to be sent; may change it; nothing drops it.
    using BeforeSend = std::function<std::optional<Event>(Event)>;

    struct Configuration {
        QString key;                      // the project key
        QUrl host;                        // the service's address
        bool captureLifecycleEvents = false; // the app opened, became active, went to the background
        bool captureExceptions = false;   // an uncaught exception is recorded before the process ends
        std::vector<BeforeSend> beforeSend;
    };

    virtual ~AnalyticsClient() = default;

    virtual void setup(const Configuration& configuration) = 0;
    // Properties added to every later event.
    virtual void registerSuperProperties(const QVariantMap& properties) = 0;
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
    virtual void screen(const QString& name) = 0;
    // Events from now on belong to `distinctId`; person properties are set on that person.
    virtual void identify(const QString& distinctId, const QVariantMap& personProperties) = 0;
    // Forgets the identified person: later events carry a fresh anonymous id.
    virtual void reset() = 0;
    virtual void optIn() = 0;
    virtual void optOut() = 0;
};
