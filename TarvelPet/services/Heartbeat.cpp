/*
 * Posts a small JSON record at most once per accepted UTC day. The timer and the wake signal both
 * lead to send(), which does its own checking, so extra calls cost nothing. The settings hold the
 * sharing choice, the install id and the last accepted day, so these outlast a restart, while
 * m_inFlight covers only the running request. The reply's finished handler stores the day, clears
 * the flag and emits finished(), in that order.
 */
#include "services/Heartbeat.h"

#include "base/Composed.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/SystemSource.h"
#include "services/ServiceAddresses.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

namespace {

const QString sharesKey = QStringLiteral("sharesUsageStatistics");
const QString installKey = QStringLiteral("installID");
const QString dayKeyName = QStringLiteral("heartbeatDay");

} // namespace

Heartbeat::Heartbeat(Settings& settings, const Clock& clock, QNetworkAccessManager& network, Environment environment,
                     QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_network(network), m_environment(std::move(environment))
{
    m_loop.setInterval(intervalMs);
    connect(&m_loop, &QTimer::timeout, this, &Heartbeat::send);
}

Heartbeat& Heartbeat::shared()
{
    return Composed<Heartbeat>::instance();
}

Heartbeat::Environment Heartbeat::systemEnvironment()
{
    Environment environment;
    environment.endpoint = ServiceAddresses::heartbeat();
    const QLocale::Territory territory = QLocale::system().territory();
    // Without a territory the region stays empty, matches no entry in regionsWithSharingOff(), and
    // so leaves the sharing default on.
    if (territory != QLocale::AnyTerritory)
        environment.region = QLocale::territoryToCode(territory);
    environment.appVersion = QStringLiteral(TARVEL_VERSION);
    environment.osVersion = threeNumberVersion(QSysInfo::productVersion());
    environment.model = machineModel();
    return environment;
}

const QStringList& Heartbeat::regionsWithSharingOff()
{
    static const QStringList regions{
        // The member states of the European Union,
        "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE", "IT", "LV", "LT",
        "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE",
        // then the other European countries with like rules.
        "IS", "LI", "NO", "GB", "CH"};
    return regions;
}

QString Heartbeat::dayKey(const QDateTime& moment)
{
    // UTC keeps the key independent of the machine's time zone: 01:30 on 2 May at UTC+2 gives the
    // key of 1 May.
    return moment.toUTC().date().toString(Qt::ISODate);
}

QString Heartbeat::threeNumberVersion(const QString& version)
{
    static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
    QStringList numbers;
    for (const QString& part : version.trimmed().split(u'.')) {
        if (numbers.size() == 3)
            break;
        const QRegularExpressionMatch match = leadingDigits.match(part);
        // A part without leading digits ends the scan instead of being skipped, so "12.x.3" gives
        // "12.0.0".
        if (!match.hasMatch())
            break;
        // Going through a number drops leading zeros: "22.04" becomes "22.4.0".
        numbers << QString::number(match.captured().toULongLong());
    }
    while (numbers.size() < 3)
        numbers << QStringLiteral("0");
    return numbers.join(u'.');
}

QString Heartbeat::machineModel(const QString& productNameFile)
{
    QFile file(productNameFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped at 4096 bytes, whatever the file holds.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

void Heartbeat::registerDefaults()
{
    m_settings.registerDefaults({{sharesKey, !regionsWithSharingOff().contains(m_environment.region)}});
}

QJsonObject Heartbeat::body(const QString& installID) const
{
    return QJsonObject{
        {QStringLiteral("app_id"), QStringLiteral("tarvel")},
        {QStringLiteral("install_id"), installID},
        {QStringLiteral("app_version"),
         m_environment.appVersion.isEmpty() ? QStringLiteral("1.0") : m_environment.appVersion},
        {QStringLiteral("os_version"), m_environment.osVersion},
        {QStringLiteral("model"), m_environment.model},
        {QStringLiteral("folded"), false},
    };
}

void Heartbeat::send()
{
    // Taken once and captured by the reply handler, so an answer that arrives after midnight UTC
    // still marks the day the request was made for.
    const QString today = dayKey(m_clock.now());
    if (m_environment.endpoint.isEmpty())
        return;
    if (!m_settings.boolean(sharesKey, true) || m_inFlight)
        return;
    if (m_settings.string(dayKeyName) == today)
        return;

    QString installID = m_settings.string(installKey).value_or(QString());
    if (installID.isEmpty())
        installID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Stored before the post, so a failed attempt is retried under the same id.
    m_settings.setValue(installKey, installID);

    QNetworkRequest request(m_environment.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    const QByteArray payload = QJsonDocument(body(installID)).toJson(QJsonDocument::Compact);

    // Raised before the post, so a send() called from a slot of inFlightChanged returns early.
    setInFlight(true);
    QNetworkReply* reply = m_network.post(request, payload);
    QPointer<Heartbeat> self(this);
    // The reply is the context object, not this, so it is still released when the Heartbeat has
    // gone first; self guards the rest.
    connect(reply, &QNetworkReply::finished, reply, [self, reply, today] {
        reply->deleteLater();
        if (!self)
            return;
        // With no HTTP answer, as after a timeout, the attribute is invalid and converts to 0,
        // which counts as not accepted.
        const bool accepted = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 204;
        if (accepted)
            self->m_settings.setValue(dayKeyName, today);
        // Cleared only after the day is stored; otherwise a slot that calls send() here could post
        // the same day twice.
        self->setInFlight(false);
        emit self->finished(accepted);
    });
}

void Heartbeat::startLoop()
{
    // The first timeout comes a full interval later; starting the loop sends nothing by itself.
    m_loop.start();
}

void Heartbeat::followSleep(SystemSource& system)
{
    connect(&system, &SystemSource::screensAsleepChanged, this, [this](bool asleep) {
        if (!asleep)
            send();
    });
}

void Heartbeat::setInFlight(bool inFlight)
{
    if (inFlight == m_inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

#include "moc_Heartbeat.cpp"
