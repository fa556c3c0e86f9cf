/*
 * Keeps no copy of the code: reads go to the settings each time, and their change signal is passed
 * on so that QML reads again.
 */
#include "LinkedInvite.h"

#include "TarvelLink.h"
#include "platform/Settings.h"

#include <QQmlEngine>

namespace {
const QString pendingInviteKey = QStringLiteral("pendingInvite");
} // namespace

LinkedInvite::LinkedInvite(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == linkedInviteKey)
            emit codeChanged();
    });
}

LinkedInvite& LinkedInvite::shared()
{
    static auto* invite = new LinkedInvite(Settings::shared());
    return *invite;
}

LinkedInvite* LinkedInvite::create(QQmlEngine*, QJSEngine*)
{
    // The object is a process-wide static, so the QML engine must not take it over and delete it
    // with itself.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

std::function<void()>& LinkedInvite::refreshAccount()
{
    static std::function<void()> refresh;
    return refresh;
}

QString LinkedInvite::code() const
{
    return m_settings.string(linkedInviteKey).value_or(QString());
}

void LinkedInvite::accept()
{
    const QString waiting = code();
    if (waiting.isEmpty())
        return;
    // Stored under the new key before the old one goes, and both before the refresh, which has to
    // find the pending code.
    m_settings.setValue(pendingInviteKey, waiting);
    m_settings.remove(linkedInviteKey);
    if (refreshAccount())
        refreshAccount()();
}

void LinkedInvite::decline()
{
    m_settings.remove(linkedInviteKey);
}
