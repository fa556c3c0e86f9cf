// Every test of this folder sees only the identity card's faces (tests/data/card-fonts.conf), so
// measures and renders are the same on every machine; the app run as a subprocess inherits it.
// Set before the application object exists (static initialisation runs before main).
#include <cstdlib>

namespace {
const bool fontsPinned = [] { return ::setenv("FONTCONFIG_FILE", TARVEL_TEST_DATA "/card-fonts.conf", 1) == 0; }();
} // namespace
