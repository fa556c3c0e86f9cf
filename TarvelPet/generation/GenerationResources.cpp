/*
 * Finds shipped resources beside the program or in the source tree, and loads the generation
 * profile from them. Both path functions share one lookup that tests only the program's folder, so
 * the fallback path may name something that does not exist. The profile's path is turned back into
 * its folder and handed with a static slot to the reader, which fills the slot only after decoding
 * and the plan checks have both passed.
 */
#include "GenerationResources.h"

#include "Files.h"
#include "JSONCoding.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace TarvelKit;

namespace {

// "<program folder>/Resources/<name>" when it exists, else the source tree's copy.
QString resourcePath(const QString& name)
{
    const QString relative = QStringLiteral("/") + name;
    // applicationDirPath needs a living application object; without one the lookup goes straight
    // to the source tree.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources") + relative;
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QStringLiteral(TARVEL_SOURCE_RESOURCES) + relative;
}

} // namespace

QString ProfileFailure::describe() const
{
    return QStringLiteral("The settings for making pets could not be read. Reinstall TarvelPet to restore them.");
}

QString ProfileFailure::message() const
{
    return QCoreApplication::translate(
        "PetForge", "The settings for making pets could not be read. Reinstall TarvelPet to restore them.");
}

QString generationProfilePath()
{
    return resourcePath(QStringLiteral("Generation/profile.json"));
}

QString demoCatFolder()
{
    return resourcePath(QStringLiteral("DemoCat"));
}

namespace GenerationResources {

GenerationProfile loadProfile(const QString& generationFolder, std::optional<GenerationProfile>& kept)
{
    if (kept)
        return *kept;
    if (!QFileInfo(generationFolder).isDir())
        throw ProfileFailure();
    GenerationProfile profile;
    // Errors derived from std::exception, from reading or decoding alike, become ProfileFailure,
    // so callers handle one type.
    try {
        profile = decodeJSON<GenerationProfile>(readFile(generationFolder + QStringLiteral("/profile.json")));
    } catch (const std::exception&) {
        throw ProfileFailure();
    }
    if (!profile.planProblems().isEmpty())
        throw ProfileFailure();
    kept = profile;
    return profile;
}

} // namespace GenerationResources

TarvelKit::GenerationProfile loadGenerationProfile()
{
    static std::optional<GenerationProfile> kept;
    return GenerationResources::loadProfile(QFileInfo(generationProfilePath()).path(), kept);
}
