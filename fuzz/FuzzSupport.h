#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A scratch folder for one fuzzing process (on tmpfs when there is one), removed at exit.
const QString& fuzzScratch();

// Writes bytes to a file, replacing it; aborts on failure (the harness cannot go on).
void fuzzWrite(const QString& path, const QByteArray& bytes);

// Every item under a folder, as relative paths, sorted; links are listed, never followed.
QStringList fuzzTree(const QString& folder);

// Aborts with a message: a broken invariant is a finding like a crash.
[[noreturn]] void fuzzFinding(const char* what, const QString& detail = {});
