// Linked into the test programs that use the app's stores: tells them how the app makes each
// store, before any test runs. Registering makers creates nothing.
#include "shell/compose/Compose.h"

namespace {
const bool storesComposed = [] {
    composeStores();
    return true;
}();
}
