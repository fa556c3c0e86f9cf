#pragma once

#include "base/AnalyticsClient.h"

#include <QStringList>

// An AnalyticsClient that records every call as one line of text, and the events it would send
// (after its before-send hooks) with their properties (tests).
class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    QStringList calls;                // "setup", "capture pets_stroked", "identify u1", "optOut", …
    std::vector<Event> captured;      // events and screens after the hooks ("$screen" for screens)
    std::vector<QVariantMap> identified; // person properties of each identify
    Configuration configuration;
    QVariantMap superProperties;
    std::optional<bool> optedIn;      // the last opt-in (true) or opt-out (false)

    void setup(const Configuration& c) override
    {
        configuration = c;
        calls << QStringLiteral("setup");
    }
    void registerSuperProperties(const QVariantMap& properties) override
    {
        superProperties.insert(properties);
        calls << QStringLiteral("register");
    }
    void capture(const QString& event, const QVariantMap& properties) override
    {
        calls << QStringLiteral("capture ") + event;
        deliver({event, properties});
    }
    void screen(const QString& name) override
    {
        calls << QStringLiteral("screen ") + name;
        deliver({QStringLiteral("$screen"), {{QStringLiteral("$screen_name"), name}}});
    }
    void identify(const QString& distinctId, const QVariantMap& personProperties) override
    {
        calls << QStringLiteral("identify ") + distinctId;
        identified.push_back(personProperties);
    }
    void reset() override { calls << QStringLiteral("reset"); }
    void optIn() override
    {
        optedIn = true;
        calls << QStringLiteral("optIn");
    }
    void optOut() override
    {
        optedIn = false;
        calls << QStringLiteral("optOut");
    }

    // The captured events' names, in order.
    QStringList capturedNames() const
    {
        QStringList names;
        for (const Event& e : captured)
            names << e.name;
        return names;
    }

private:
    void deliver(Event event)
    {
        for (const BeforeSend& hook : configuration.beforeSend) {
            std::optional<Event> passed = hook(std::move(event));
            if (!passed)
                return;
            event = std::move(*passed);
        }
        captured.push_back(std::move(event));
    }
};
