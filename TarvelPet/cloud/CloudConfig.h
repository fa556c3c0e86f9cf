#pragma once

// Where the backend is and which project key it wants, read afresh for every request from any
// thread, so that a changed setting counts from the next request on.
//
// Layers, from the build up:
//  - the compiled values (CMake options TARVEL_CLOUD_URL, TARVEL_CLOUD_KEY, TARVEL_WEB_DOMAIN,
//    TARVEL_CHECKOUT_DOMAIN); empty ones turn their service off;
//  - for developers only, environment variables of the same names replace a compiled value when
//    they are not empty. The URL must be https, or http to a loopback address (the fake backend);
//    anything else is ignored;
//  - the settings "cloudURL" and "cloudKey". "cloudURL" counts only when it is https and its host
//    is exactly the web domain or ends with "." and the domain (case-sensitive, no message
//    otherwise); "cloudKey" counts whenever it is stored as text, even empty.
// An empty base URL means the cloud is off: the client then sends nothing and every call fails
// as offline, while the rest of the app works locally.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class CloudConfig {
public:
    // The values compiled into the app.
    struct Info {
        QString cloudURL;
        QString cloudKey;
        QString webDomain;
        QString checkoutDomain;
    };
    // A named text, or none when it is not there.
    using Lookup = std::function<std::optional<QString>(const QString& name)>;

    // `settings` answers "cloudURL"/"cloudKey"; `environment` answers the variables (an empty
    // variable counts as missing). Both are called from any thread.
    CloudConfig(Info info, Lookup settings, Lookup environment);

    // The compiled values, the settings file of Settings::defaultFilePath() and the process
    // environment.
    static const CloudConfig& shared();

    QUrl baseURL() const;
    QString apiKey() const;
    // The product's web domain (bounds "cloudURL"; names the support address); may be empty.
    QString webDomain() const;
    // The domain of the payment provider's checkout pages; may be empty.
    QString checkoutDomain() const;
    // Whether a base URL is configured at all.
    bool isOn() const { return !baseURL().isEmpty(); }

    // An absolute URL with a scheme and a host.
    static bool isAbsolute(const QUrl& url);
    // http to 127.0.0.0/8, ::1 or "localhost".
    static bool isLoopbackHTTP(const QUrl& url);

private:
    QString compiledOrEnvironment(const QString& variable, const QString& compiled) const;

    Info m_info;
    Lookup m_settings;
    Lookup m_environment;
};
