#pragma once

#include <QString>
#include <optional>

// The preview switches: three environment variables run the app on invented data.
//   TARVEL_PREVIEW        present (even empty) = preview mode; its value picks the sample account
//                         state ("out", "pending", anything else active)
//   TARVEL_PREVIEW_ROUTE  one screen or state to open
//   TARVEL_PREVIEW_SIZE   the main window's content size, read by the main window
// The readers look at the process environment at every call (nothing is cached), so they are
// safe from any thread.

// TARVEL_PREVIEW is present, whatever its value.
bool isPreview();
// The value of TARVEL_PREVIEW_ROUTE; nothing when it is absent (an empty value is "").
std::optional<QString> previewRoute();
// The value of TARVEL_PREVIEW; nothing when it is absent.
std::optional<QString> previewValue();
