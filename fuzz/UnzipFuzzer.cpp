// Extracts arbitrary bytes as an archive into a scratch folder. Besides crashes and sanitizer
// reports, these are findings: anything created outside the target folder, a link inside it,
// more bytes written than the limit allows, and any exception that is not the framework's own.
#include "Error.h"
#include "Files.h"
#include "FuzzSupport.h"
#include "Unzip.h"

#include <QFileInfo>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TarvelKit;
    const QString& scratch = fuzzScratch();
    const QString archive = scratch + QStringLiteral("/archive.zip");
    const QString target = scratch + QStringLiteral("/out");
    fuzzWrite(archive, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    const Unzip::Limits limits{64, 4 * 1024 * 1024};
    try {
        Unzip::extract(archive, target, limits);
    } catch (const Error&) {
        // The framework's own refusal: PackageError or FileError.
    } catch (const std::exception& e) {
        fuzzFinding("foreign exception", QString::fromUtf8(e.what()));
    }

    qint64 total = 0;
    for (const QString& item : fuzzTree(target)) {
        const QFileInfo info(target + u'/' + item);
        if (info.isSymLink())
            fuzzFinding("a link was made", item);
        if (info.isFile())
            total += info.size();
    }
    for (const QString& item : fuzzTree(scratch)) {
        if (item != u"archive.zip" && item != u"out" && !item.startsWith(QStringLiteral("out/")))
            fuzzFinding("something outside the target", item);
    }
    if (total > limits.bytes)
        fuzzFinding("more bytes than the limit", QString::number(total));
    removeTree(target);
    return 0;
}
