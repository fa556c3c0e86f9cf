/*
 * Keeps the shared person scope on the client's stored session, with an empty user id when there
 * is none.
 */
#include "cloud/FollowPerson.h"

#include "base/PersonScope.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"

void followPerson(CloudClient& client, CloudAccount& account, QObject* context)
{
    const auto follow = [&client] {
        const std::optional<CloudSession>& session = client.stored();
        PersonScope::shared().follow(session ? session->userId : QString());
    };
    QObject::connect(&client, &CloudClient::sessionEnded, context, follow);
    QObject::connect(&account, &CloudAccount::stateChanged, context, follow);
    // The signals tell only of later changes; this call covers the present state.
    follow();
}
