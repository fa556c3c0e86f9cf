#include "shell/compose/Compose.h"

void composeFoundation()
{
}
