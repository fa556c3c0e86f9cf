/*
 * Defines the Qt logging category that messages sent through `appLog` carry.
 */
#include "base/AppLog.h"

Q_LOGGING_CATEGORY(appLog, "com.mivato.tarvel.pets")
