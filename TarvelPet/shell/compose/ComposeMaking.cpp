#include "shell/compose/Compose.h"

void composeMaking()
{
}
