#include "base/Preview.h"

#include <cstdlib>

namespace {

// getenv rather than qEnvironmentVariable: the latter cannot tell an empty value from none.
std::optional<QString> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return QString::fromLocal8Bit(value);
}

} // namespace

bool isPreview()
{
    return std::getenv("TARVEL_PREVIEW") != nullptr;
}

std::optional<QString> previewRoute()
{
    return environmentValue("TARVEL_PREVIEW_ROUTE");
}

std::optional<QString> previewValue()
{
    return environmentValue("TARVEL_PREVIEW");
}
