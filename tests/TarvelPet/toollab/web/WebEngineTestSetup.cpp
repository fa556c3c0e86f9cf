// Qt WebEngine must be set up before the test program's QApplication exists: this runs while the
// program loads, before main, as the app does at its start.

#include "toollab/ToolWebEngine.h"

namespace {

const bool toolWebEngineReady = [] {
    prepareToolWebEngine();
    return true;
}();

} // namespace
