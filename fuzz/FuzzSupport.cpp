/*
 * Gives a fuzz target one scratch folder per process, a way to write files there and a listing to
 * check what an input left behind. A setup, write or check that fails ends in an abort, which the
 * fuzzer records as a crash. The folder is made on the first call of fuzzScratch and goes with the
 * static objects, so an abort leaves it and its contents on disk.
 */
#include "FuzzSupport.h"

#include "Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct Scratch {
    Scratch()
    {
        const QString parent = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/tarvel-fuzz-XXXXXX"));
        // mkdtemp replaces the six X in place, so pattern then holds the folder's real name.
        if (!::mkdtemp(pattern.data()))
            fuzzFinding("cannot make a scratch folder");
        path = QFile::decodeName(pattern);
    }
    ~Scratch()
    {
        // An exception leaving a destructor would terminate the process.
        try {
            TarvelKit::removeTree(path);
        } catch (...) {
        }
    }
    QString path;
};

} // namespace

const QString& fuzzScratch()
{
    static Scratch scratch;
    return scratch.path;
}

void fuzzWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzzFinding("cannot write", path);
}

QStringList fuzzTree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

void fuzzFinding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "FINDING: %s %s\n", what, qPrintable(detail));
    std::abort();
}
