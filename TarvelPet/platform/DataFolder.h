#pragma once

#include <QString>

// Where the app keeps its files: TARVEL_DATA_DIR when it is set and not empty (an empty value
// would mean the working folder), else "Tarvel" in the user's data folder
// ($XDG_DATA_HOME/Tarvel, ~/.local/share/Tarvel). Computed on each use; nothing is created.
namespace DataFolder {
QString path();
}
