#include "GenerationResources.h"

#include "Files.h"
#include "JSONCoding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <optional>

using namespace TarvelKit;

QString generationProfilePath()
{
    const QString relative = QStringLiteral("/Generation/profile.json");
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources") + relative;
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QStringLiteral(TARVEL_SOURCE_RESOURCES) + relative;
}

const GenerationProfile& loadGenerationProfile()
{
    static std::optional<GenerationProfile> kept;
    if (!kept) {
        kept = decodeJSON<GenerationProfile>(readFile(generationProfilePath()));
    }
    return *kept;
}
