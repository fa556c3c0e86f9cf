/*
 * Gates usage events behind one flag, m_started, which only a successful start() sets and which
 * the sending methods check first. start() sets up the client with a scrubbing hook, registers the
 * properties common to later events, applies the user's consent and then sends the first snapshot,
 * in that order. Afterwards an hourly timer and changes to the sharing setting drive it. The day
 * an event was last sent is kept in the settings, so the daily limit survives a restart, while the
 * last identified user is held only in memory.
 */
#include "base/Analytics.h"

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "platform/Clock.h"
#include "platform/DockAccess.h"
#include "platform/Settings.h"
#include "base/Preview.h"

#include <QDir>
#include <QLocale>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString sharesKey = QStringLiteral("sharesUsageStatistics");

// The two general patterns run first, so with the home "/home/ann" the text "/home/ann/a.png"
// becomes "/home/~/a.png" and the home step finds nothing left to replace. A home of one character
// or none is skipped, because replacing "/" would damage unrelated paths.
QString scrubText(QString text, const QString& home)
{
    static const QRegularExpression macHome(QStringLiteral("/Users/[^/\\s\"':]+"));
    static const QRegularExpression linuxHome(QStringLiteral("/home/[^/\\s\"':]+"));
    text.replace(macHome, QStringLiteral("/Users/~"));
    text.replace(linuxHome, QStringLiteral("/home/~"));
    // A home folder elsewhere (/var/lib/name, /srv/users/name): the whole folder becomes "~", where
    // the path goes on with "/" or ends.
    if (home.size() > 1 && text.contains(home)) {
        // Escaping makes characters such as "." in the folder name literal. The lookahead demands
        // an end to the name without consuming it: with the home "/srv/ann", "/srv/ann/x" becomes
        // "~/x", but "/srv/anna/x" stays whole.
        const QRegularExpression own(QRegularExpression::escape(home) + QStringLiteral("(?=/|$|[\\s\"':])"));
        text.replace(own, QStringLiteral("~"));
    }
    return text;
}

} // namespace

Analytics::Analytics(AnalyticsClient& client, Settings& settings, const Clock& clock, Environment environment,
                     QObject* parent)
    : QObject(parent), m_client(client), m_settings(settings), m_clock(clock), m_environment(std::move(environment))
{
    // The timer is only prepared here; start() sets it running. Ticking hourly under a daily limit
    // lets a long-running app report soon after the local day changes.
    m_snapshots.setInterval(snapshotIntervalMs);
    connect(&m_snapshots, &QTimer::timeout, this, &Analytics::dailySnapshot);
    // The settings page flips the switch; any other writer counts the same.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // A change made before start() has no effect here, since applyConsent returns early;
        // start() reads the setting itself.
        if (key == sharesKey)
            applyConsent();
    });
}

Analytics& Analytics::shared()
{
    return Composed<Analytics>::instance();
}

Analytics* Analytics::create(QQmlEngine*, QJSEngine*)
{
    Analytics* analytics = &shared();
    // Without this the QML engine would take ownership of the singleton and delete it, although
    // C++ code shares the same instance.
    QQmlEngine::setObjectOwnership(analytics, QQmlEngine::CppOwnership);
    return analytics;
}

void Analytics::start()
{
    // A repeated call must not set the client up twice. The refusals below leave m_started false,
    // so a later call can still succeed.
    if (m_started)
        return;
    if (m_environment.preview ? m_environment.preview() : isPreview())
        return;
    if (m_environment.key.isEmpty() || m_environment.host.isEmpty())
        return;

    AnalyticsClient::Configuration configuration;
    configuration.key = m_environment.key;
    configuration.host = m_environment.host;
    configuration.captureLifecycleEvents = true;
    configuration.captureExceptions = true;
    // The lambda captures nothing, so it needs no member of this object when the client runs it on
    // its own thread.
    configuration.beforeSend = {[](AnalyticsClient::Event event) -> std::optional<AnalyticsClient::Event> {
        const QVariant scrubbed = scrub(QVariant(event.properties));
        if (scrubbed.typeId() == QMetaType::QVariantMap)
            event.properties = scrubbed.toMap();
        return event;
    }};
    if (m_environment.registerDefaults)
        m_environment.registerDefaults();
    m_client.setup(configuration);
    // This must precede applyConsent and dailySnapshot below, as both do nothing while it is
    // false.
    m_started = true;
    emit startedChanged();

    const QStringList languages = m_environment.languages ? m_environment.languages() : appLanguages();
    // value(0) gives an empty string when the language list is empty, where indexing would be out
    // of range.
    m_client.registerSuperProperties({{QStringLiteral("platform"), QStringLiteral("linux")},
                                      {QStringLiteral("language"), languages.value(0)}});
    applyConsent();
    dailySnapshot();
    m_snapshots.start();
}

void Analytics::capture(const QString& event, const QVariantMap& properties)
{
    if (m_started)
        m_client.capture(event, properties);
}

void Analytics::captureDaily(const QString& event, const QVariantMap& properties)
{
    if (!m_started)
        return;
    // Each event name has its own key, and the stored day is compared for equality. Events at
    // 23:30 and 00:10 local time are therefore both sent, though only 40 minutes apart.
    const QString key = QStringLiteral("analytics.daily.") + event;
    const QString today = m_clock.now().toTimeZone(m_environment.zone).date().toString(Qt::ISODate);
    if (m_settings.string(key) == today)
        return;
    m_settings.setValue(key, today);
    capture(event, properties);
}

void Analytics::screen(const QString& name)
{
    if (m_started)
        m_client.screen(name);
}

void Analytics::identify(const QString& id, bool internal)
{
    // An unset m_lastIdentified equals no id, so the first call passes. A different id also passes
    // without signedOut() in between, and a call dropped before start is not remembered.
    if (!m_started || m_lastIdentified == id)
        return;
    m_lastIdentified = id;
    QVariantMap person;
    if (internal)
        person.insert(QStringLiteral("$internal_or_test_user"), true);
    m_client.identify(id, person);
}

void Analytics::signedOut()
{
    if (!m_started)
        return;
    // The event goes out before the reset, while the client still holds the identity of the user
    // who is leaving.
    capture(QStringLiteral("signed_out"), {});
    m_lastIdentified.reset();
    m_client.reset();
}

void Analytics::applyConsent()
{
    if (!m_started)
        return;
    if (m_settings.boolean(sharesKey, true))
        m_client.optIn();
    else
        m_client.optOut();
}

void Analytics::dailySnapshot()
{
    if (!m_started)
        return;
    // The inputs are gathered on every tick, even when today's snapshot has already been sent,
    // because the day is checked only inside captureDaily. Callbacks supplied here should be cheap
    // enough for that.
    const Counts counts = m_environment.counts ? m_environment.counts() : Counts{};
    const bool trusted = m_environment.dockAccess ? m_environment.dockAccess() : DockAccess::isTrusted();
    captureDaily(QStringLiteral("tarvel_today"),
                 {{QStringLiteral("shown"), m_settings.boolean(QStringLiteral("enabled"), true)},
                  {QStringLiteral("pets"), counts.pets},
                  {QStringLiteral("pieces"), counts.pieces},
                  {QStringLiteral("on_dock"), m_settings.boolean(QStringLiteral("tarvel.stage.flat"))},
                  {QStringLiteral("menu_bar_only"), m_settings.boolean(QStringLiteral("tarvel.menuBarOnlyWhenClosed"))},
                  {QStringLiteral("accessibility"), trusted}});
}

QVariant Analytics::scrub(const QVariant& value)
{
    return scrub(value, QDir::homePath());
}

// Works on copies, so the caller's value stays unchanged, and recurses through nested containers.
// Each container comes back as the same type it went in as, which the hook in start() relies on
// when it takes the result as a map.
QVariant Analytics::scrub(const QVariant& value, const QString& home)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return scrubText(value.toString(), home);
    case QMetaType::QStringList: {
        QStringList list;
        for (const QString& text : value.toStringList())
            list << scrubText(text, home);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list << scrub(element, home);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        // Only values are rewritten in place; keys are kept as they are.
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = scrub(it.value(), home);
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = scrub(it.value(), home);
        return hash;
    }
    default:
        return value;
    }
}

Analytics::Counts Analytics::count(const std::vector<TarvelKit::Instance>& instances,
                                   const std::map<QUuid, TarvelKit::ObjectPackage>& runtimePackages,
                                   const std::map<TarvelKit::ObjectID, TarvelKit::ObjectPackage>& templates)
{
    Counts counts;
    for (const TarvelKit::Instance& instance : instances) {
        ++counts.pieces;
        const TarvelKit::ObjectPackage* package = nullptr;
        // The run-time package wins even when it lacks the tag; the template is then not
        // consulted. The pointer borrows from the caller's maps, which avoids copying a package.
        if (auto found = runtimePackages.find(instance.id()); found != runtimePackages.end())
            package = &found->second;
        else if (auto installed = templates.find(instance.templateID); installed != templates.end())
            package = &installed->second;
        // The piece has already been counted. Three pieces, one tagged "pet", one untagged and one
        // without a package, give 3 pieces and 1 pet.
        if (!package)
            continue;
        const auto& tags = package->manifest.tags;
        if (std::find(tags.begin(), tags.end(), QStringLiteral("pet")) != tags.end())
            ++counts.pets;
    }
    return counts;
}

#include "moc_Analytics.cpp"
