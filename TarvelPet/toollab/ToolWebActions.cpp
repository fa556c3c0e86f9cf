/*
 * Carries out accepted page messages by passing each kind to one of the struct's callbacks or to
 * the credentials store. Answers travel back as scripts run in the bridge's page.
 */
#include "toollab/ToolWebActions.h"

#include "base/Composed.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolWebBridge.h"

#include <QPointer>

// A kind listed here returns true even when its callback is unset, so the caller does not pass it
// on; false means the kind is not handled here at all. The page answer is needed only by the three
// kinds that deal with secrets.
bool ToolWebActions::perform(const ToolMessage& message, const ToolCredentials::PageAnswer& page) const
{
    using Kind = ToolMessage::Kind;
    switch (message.kind) {
    case Kind::Back:
        if (goHome)
            goHome();
        return true;
    case Kind::Copy:
        if (copy)
            copy(message.value);
        return true;
    case Kind::OpenURL:
        if (openURL)
            openURL(message.url);
        return true;
    case Kind::AuthoringSecret:
        if (credentials)
            credentials->saveAuthoringSecret(message.provider, message.value, page);
        return true;
    case Kind::Secret:
        if (credentials)
            credentials->saveSecret(message.id, message.connection, message.value, page);
        return true;
    case Kind::SyncSecrets:
        if (credentials)
            credentials->syncCredentials(message.id, page);
        return true;
    case Kind::Job:
        if (refreshStatus)
            refreshStatus();
        return true;
    case Kind::Changed:
        if (reloadProject)
            reloadProject(message.id);
        return true;
    default:
        return false;
    }
}

ToolWebActions ToolWebActions::app()
{
    return Composed<ToolWebActions>::instance();
}

ToolCredentials::PageAnswer ToolWebActions::answerInto(ToolWebBridge& bridge)
{
    // Holds the bridge weakly: an answer that comes after the bridge is gone is dropped.
    return [view = QPointer<ToolWebBridge>(&bridge)](const QString& script) {
        if (view)
            view->runScript(script);
    };
}
