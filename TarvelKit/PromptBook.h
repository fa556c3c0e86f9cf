#pragma once

// The markdown files prompt texts are kept in: a line beginning "## " opens a section named by its
// first word (backquotes around it dropped), and the lines up to the next such line are its body.
// Lines beginning ">" (notes for the reader) and "# " (the file's title) are skipped.

#include "Export.h"

#include <QString>
#include <map>

namespace TarvelKit::PromptBook {

// Section name -> body, trimmed of white space at both ends. A later section of a name replaces an
// earlier one; text before the first section, and under a "## " line that names nothing, is
// dropped. Lines may end in "\n" or "\r\n".
TARVELKIT_EXPORT std::map<QString, QString> sections(const QString& markdown);

} // namespace TarvelKit::PromptBook
