// Linked into the test programs that use only the lowest floors (platform to life): tells them how
// the app makes those floors' stores, before any test runs. Registering makers creates nothing.
#include "shell/compose/Compose.h"

namespace {
const bool foundationComposed = [] {
    composeFoundation();
    return true;
}();
}
