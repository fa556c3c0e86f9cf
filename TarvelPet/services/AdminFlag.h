#pragma once

// The main window's `admin` property (which decides whether the rail offers the Verification
// Desk) follows the signed-in user's admin flag, and that flag comes only from the server's "me"
// record: true or false as the record gives it, undefined while nobody is signed in or the record
// has no flag. No setting turns it on. Main thread.

#include "cloud/models/CloudMe.h"

#include <QVariant>
#include <optional>

class CloudAccount;
class QObject;

// The value for the window: the record's flag, or an invalid QVariant (undefined in QML).
QVariant adminFlag(const std::optional<CloudMe>& me);

// Sets `window`'s "admin" now and each time the account's record changes, while `window` lives.
void followAdminFlag(QObject* window, CloudAccount& account);
