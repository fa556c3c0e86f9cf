/*
 * Runs the floors' composers from the lowest up, filling makers and hooks.
 */
#include "shell/compose/Compose.h"

void composeStores()
{
    composeFoundation();
    composeEngines();
    composeMaking();
    composeCommunity();
}
