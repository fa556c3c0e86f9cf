/*
 * Reads a JSON release feed, compares its version with the running one and publishes the outcome
 * as state, version, page and problem. Timer-driven and user-requested checks share check(), and
 * each outcome passes through finish(), where the `automatic` flag decides whether a newer version
 * may be announced. m_checking allows one request at a time.
 */
#include "services/Updater.h"

#include "base/Composed.h"
#include "platform/Settings.h"
#include "services/ServiceAddresses.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QWindow>

namespace {

const QString installsKey = QStringLiteral("updates.installAutomatically");
const QString checksKey = QStringLiteral("updates.checkAutomatically");

} // namespace

Updater::Updater(Settings& settings, QNetworkAccessManager& network, QUrl feed, QString currentVersion,
                 QObject* parent)
    : QObject(parent), m_settings(settings), m_network(network), m_feed(std::move(feed)),
      m_currentVersion(std::move(currentVersion))
{
    m_settings.registerDefaults({{installsKey, true}});
    // Automatic checking is on after every start, whatever it was before.
    m_settings.setValue(checksKey, true);
    m_daily.setInterval(dailyMs);
    connect(&m_daily, &QTimer::timeout, this, [this] { check(true); });
    // Notification hangs on the settings rather than on the setter, so a write to either key from
    // elsewhere reaches QML too.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == installsKey)
            emit installsAutomaticallyChanged();
        else if (key == checksKey)
            emit checksAutomaticallyChanged();
    });
}

Updater& Updater::shared()
{
    return Composed<Updater>::instance();
}

Updater* Updater::create(QQmlEngine*, QJSEngine*)
{
    Updater* updater = &shared();
    // Without CppOwnership the QML engine could delete the instance that C++ code reaches through
    // shared().
    QQmlEngine::setObjectOwnership(updater, QQmlEngine::CppOwnership);
    return updater;
}

// Walks to the length of the longer version and stops at the first difference. For "1.2.1" against
// "1.2", the parts 1 and 2 match, then 1 is compared with a missing part read as 0, giving 1.
int Updater::compareVersions(const QString& a, const QString& b)
{
    static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
    const QStringList left = a.trimmed().split(u'.');
    const QStringList right = b.trimmed().split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const auto number = [&](const QStringList& parts) -> qulonglong {
            if (i >= parts.size())
                return 0;
            // Only the digits at the start of a part count, so "3-rc1" reads as 3; a part without
            // any, or one too large for 64 bits, becomes 0.
            return leadingDigits.match(parts[i]).captured().toULongLong();
        };
        const qulonglong l = number(left), r = number(right);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool Updater::installsAutomatically() const
{
    return m_settings.boolean(installsKey, true);
}

void Updater::setInstallsAutomatically(bool on)
{
    // Both conditions must hold to skip the write: a key reported as absent is written even when
    // the choice equals the fallback of true.
    if (m_settings.contains(installsKey) && installsAutomatically() == on)
        return;
    m_settings.setValue(installsKey, on);
}

bool Updater::checksAutomatically() const
{
    return m_settings.boolean(checksKey, true);
}

QString Updater::offReason() const
{
    if (canCheck())
        return {};
    return tr("This copy of TarvelPet gets its updates from your system's package manager.");
}

void Updater::startAutomaticChecks()
{
    if (!canCheck())
        return;
    // The timer first fires a full day after it starts, so the first check is made directly.
    check(true);
    m_daily.start();
}

void Updater::setPresenting(bool on)
{
    if (m_presenting == on)
        return;
    m_presenting = on;
    emit presentingChanged();
}

void Updater::checkForUpdates()
{
    // The app may have no window open (tray only): bring it forward before the dialog shows.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QWindow* window : app->topLevelWindows())
            if (window->isVisible() && window->objectName().contains(QStringLiteral("main")))
                window->requestActivate();
    }
    // The dialog goes up before the check so that it can show Checking, or the immediate failure
    // when there is no feed. If a check is already running, check() returns at once and the dialog
    // shows that one's outcome.
    setPresenting(true);
    if (presentDialog)
        presentDialog();
    check(false);
}

void Updater::openPage()
{
    if (m_page.isEmpty() || m_page.scheme() != QStringLiteral("https"))
        return;
    if (openUrl)
        openUrl(m_page);
    else
        QDesktopServices::openUrl(m_page);
}

void Updater::check(bool automatic)
{
    if (m_checking)
        return;
    if (m_feed.isEmpty()) {
        finish(State::Failed, {}, {}, tr("This copy of TarvelPet has no address to check for updates."), automatic);
        return;
    }
    m_checking = true;
    m_state = State::Checking;
    m_latestVersion.clear();
    m_page.clear();
    m_problem.clear();
    emit stateChanged();

    QNetworkRequest request(m_feed);
    // A stalled transfer would otherwise leave m_checking set and block later checks; the timeout
    // aborts the reply, which then finishes with an error.
    request.setTransferTimeout(60 * 1000);
    QNetworkReply* reply = m_network.get(request);
    QPointer<Updater> self(this);
    // The reply is the connection's context, so the handler still runs and releases the reply if
    // the updater is destroyed first; the QPointer is then null and the rest is skipped.
    connect(reply, &QNetworkReply::finished, reply, [self, reply, automatic] {
        reply->deleteLater();
        if (!self)
            return;
        // Cleared before finish() emits, so a slot reacting to the result can start another check.
        self->m_checking = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            self->finish(State::Failed, {}, {},
                         tr("The update server could not be reached. Check your connection and try again."),
                         automatic);
            return;
        }
        // Malformed JSON or missing keys give empty strings here, which the shape test below turns
        // into the "could not be read" failure.
        const QJsonObject feed = QJsonDocument::fromJson(reply->readAll()).object();
        const QString version = feed.value(QStringLiteral("version")).toString().trimmed();
        const QUrl page(feed.value(QStringLiteral("page")).toString(), QUrl::StrictMode);
        static const QRegularExpression versionShape(QStringLiteral("^\\d+(\\.\\d+)*$"));
        if (!versionShape.match(version).hasMatch() || !page.isValid() || page.scheme() != QStringLiteral("https")
            || page.host().isEmpty()) {
            self->finish(State::Failed, {}, {}, tr("The update information could not be read."), automatic);
            return;
        }
        // A feed version equal to or older than the running one counts as up to date, and no page
        // is passed on.
        if (compareVersions(version, self->m_currentVersion) > 0)
            self->finish(State::UpdateAvailable, version, page, {}, automatic);
        else
            self->finish(State::UpToDate, version, {}, {}, automatic);
    });
}

void Updater::finish(State state, QString latest, QUrl page, QString problem, bool automatic)
{
    // The fields share the stateChanged signal, so they are all assigned before it is emitted;
    // otherwise QML could read a new state with an old page or problem.
    m_state = state;
    m_latestVersion = std::move(latest);
    m_page = std::move(page);
    m_problem = std::move(problem);
    emit stateChanged();
    emit checkFinished();
    if (automatic && state == State::UpdateAvailable && installsAutomatically())
        emit updateAnnounced(m_latestVersion, m_page);
}

#include "moc_Updater.cpp"
