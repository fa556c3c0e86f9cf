#pragma once

// Parts of a window that the keyboard's Tab never stops in: a drawing that shows live content made
// elsewhere (a tool's web page inside a preview) keeps every item of it out of the Tab chain, also
// the items it makes later and an item that asks for a Tab stop again. A click still gives such an
// item the focus where it takes clicks; only Tab and Shift+Tab pass it by. Main thread.

class QQuickItem;

namespace TabStops {

// Keeps `root` and everything under it, now and later, out of the Tab chain.
void leaveOut(QQuickItem* root);

} // namespace TabStops
