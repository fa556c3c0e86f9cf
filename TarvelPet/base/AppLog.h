#pragma once

#include <QLoggingCategory>

// The app's shared log of pet life: the diary, the lives on the stage, the account store, the
// backup of pets, the pet generation engine, the social store and the tool lab write through it.
Q_DECLARE_LOGGING_CATEGORY(appLog)
