#include "shell/compose/Compose.h"

void composeCommunity()
{
}
