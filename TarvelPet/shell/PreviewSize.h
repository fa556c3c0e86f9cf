#pragma once

// The main window's content size in preview mode, from TARVEL_PREVIEW_SIZE: the value split at
// "x" with empty pieces dropped must give exactly two pieces, each a decimal number above 0
// ("800x600" → 800 × 600). Anything else ("800", "800x600x2", "wide") gives none and the window
// keeps its size. Any thread.

#include <QSize>
#include <QString>
#include <optional>

std::optional<QSize> parsePreviewSize(const QString& text);

// The size to use now: none outside preview mode, without the variable or with a value that
// does not parse.
std::optional<QSize> previewWindowSize();
