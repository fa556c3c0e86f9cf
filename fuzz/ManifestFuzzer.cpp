// Loads arbitrary bytes as a package's manifest.json. Besides crashes and sanitizer reports, these
// are findings: an exception that is not the framework's own, a validation that throws, and a
// loaded package that does not load again, equal, after saving it.
#include "Error.h"
#include "FuzzSupport.h"
#include "ObjectPackage.h"

#include <QDir>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TarvelKit;
    const QString folder = fuzzScratch() + QStringLiteral("/pkg");
    QDir().mkpath(folder + QStringLiteral("/look"));
    fuzzWrite(folder + QStringLiteral("/manifest.json"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    fuzzWrite(folder + QStringLiteral("/look/still.png"), "png");

    std::optional<ObjectPackage> package;
    try {
        package = ObjectPackage::load(folder);
    } catch (const Error&) {
        return 0; // refused: PackageError, or a manifest that cannot be written again
    } catch (const std::exception& e) {
        fuzzFinding("foreign exception from load", QString::fromUtf8(e.what()));
    }
    try {
        (void)package->validate();
        package->save();
        const ObjectPackage again = ObjectPackage::load(folder);
        if (!(again.manifest == package->manifest))
            fuzzFinding("saved manifest loads differently");
    } catch (const std::exception& e) {
        fuzzFinding("a loaded package failed to validate, save or load again", QString::fromUtf8(e.what()));
    }
    return 0;
}
