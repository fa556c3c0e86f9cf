#include "shell/compose/Compose.h"

void composeEngines()
{
}
