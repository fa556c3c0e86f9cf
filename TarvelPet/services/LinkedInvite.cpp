/*
 * Holds no copy of the invitation code: it stays in the settings, code() reads it anew, and a
 * change there is passed on as codeChanged. accept() checks for a waiting code, a redeem hook and
 * a signed-in user, in that order, then starts redeem(), which awaits the answer and reports it
 * through said.
 */
#include "LinkedInvite.h"

#include "base/Composed.h"
#include "TarvelLink.h"
#include "base/CloudAccountSupport.h"
#include "platform/Settings.h"

#include <QPointer>
#include <QQmlEngine>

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
    return Composed<LinkedInvite>::instance();
}

LinkedInvite* LinkedInvite::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

QString LinkedInvite::code() const
{
    return m_settings.string(linkedInviteKey).value_or(QString());
}

void LinkedInvite::accept()
{
    const QString waiting = code();
    if (waiting.isEmpty() || m_redeeming)
        return;
    if (!m_hooks.redeem) {
        emit said(Note{tr("This copy of TarvelPet has no account service, so it cannot use invitation codes."), true});
        return;
    }
    if (!m_hooks.signedIn || !m_hooks.signedIn()) {
        emit said(Note{tr("Sign in first to use the invitation code %1. TarvelPet keeps it until you do.").arg(waiting),
                       true});
        if (m_hooks.askToSignIn) {
            QPointer<LinkedInvite> self(this);
            // Runs accept() again from the top after sign-in, so a code declined or replaced in
            // the meantime is read afresh.
            m_hooks.askToSignIn([self] {
                if (self)
                    self->accept();
            });
        }
        return;
    }
    startDetached(redeem(waiting));
}

QCoro::Task<> LinkedInvite::redeem(QString waiting)
{
    QPointer<LinkedInvite> self(this);
    // Set before the wait begins, so a second accept() or a decline() during it does nothing.
    setRedeeming(true);
    const std::optional<QString> failure = co_await m_hooks.redeem(waiting);
    // The object may be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return;
    setRedeeming(false);
    // Taken or refused, the code has had its answer (unless a newer link replaced it meanwhile).
    if (code() == waiting)
        m_settings.remove(linkedInviteKey);
    if (failure)
        emit said(Note{*failure, true});
    else
        emit said(Note{tr("You joined with a friend's invite."), false});
}

void LinkedInvite::setRedeeming(bool redeeming)
{
    if (m_redeeming == redeeming)
        return;
    m_redeeming = redeeming;
    emit redeemingChanged();
}

void LinkedInvite::decline()
{
    // A code already with the service stays until redeem() has its answer.
    if (m_redeeming)
        return;
    m_settings.remove(linkedInviteKey);
}

#include "moc_LinkedInvite.cpp"
