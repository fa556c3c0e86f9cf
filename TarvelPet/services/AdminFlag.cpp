/*
 * One lambda copies the current record's flag into the window property; it runs once directly,
 * then on each meChanged until either object dies.
 */
#include "services/AdminFlag.h"

#include "cloud/CloudAccount.h"

#include <QObject>

QVariant adminFlag(const std::optional<CloudMe>& me)
{
    if (!me || !me->admin)
        return {};
    return *me->admin;
}

void followAdminFlag(QObject* window, CloudAccount& account)
{
    const auto apply = [window, &account] { window->setProperty("admin", adminFlag(account.me())); };
    apply();
    QObject::connect(&account, &CloudAccount::meChanged, window, apply);
}
