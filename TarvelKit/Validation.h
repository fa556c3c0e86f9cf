#pragma once

// What the manifest validation reports. The rules themselves are `ObjectManifest::validate`.

#include "Export.h"

#include <QString>
#include <vector>

namespace TarvelKit {

// One finding of the manifest validation.
struct TARVELKIT_EXPORT ValidationIssue {
    enum class Severity { error, warning };

    Severity severity = Severity::error;
    QString path;    // e.g. "look.clips.walk.fps", "tags[2]", "world.provides[0].id"
    QString message; // fixed English text

    // "error <path>: <message>" or "warning <path>: <message>".
    QString description() const;

    bool operator==(const ValidationIssue&) const = default;

private:
    friend class ManifestValidator;
    ValidationIssue(Severity severity, QString path, QString message)
        : severity(severity), path(std::move(path)), message(std::move(message))
    {
    }
};

// The issues whose severity is error, in their order.
TARVELKIT_EXPORT std::vector<ValidationIssue> errors(const std::vector<ValidationIssue>& issues);

} // namespace TarvelKit
