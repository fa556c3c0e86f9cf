#pragma once

// The generation data the app ships among its resources: the pet generation profile
// ("Generation/profile.json") and the demo pet package ("DemoCat"). A resource is looked up in
// "Resources" beside the program, else in the source tree's copy (a program run from the build tree).
//
// The profile is read and checked once per process: a profile that is missing, cannot be read or
// decoded, or whose `planProblems` is not empty throws `ProfileFailure` and is not kept, so the next
// call reads the file again; the first good profile is kept for the life of the process and every
// later call answers a copy without touching the disk. Main thread only.

#include <Error.h>
#include <GenerationProfile.h>

#include <QString>
#include <optional>

// The shipped generation profile could not be used. The cause (a missing folder, a file error, a
// decoding error, a profile that fails its plan checks) is dropped: the user can only reinstall.
class ProfileFailure : public TarvelKit::Error {
public:
    // "The settings for making pets could not be read. Reinstall TarvelPet to restore them."
    QString describe() const override;
    // The same sentence in the user's language (the English text is the key).
    QString message() const;
};

// The generation profile (a copy of the kept one). Throws ProfileFailure.
TarvelKit::GenerationProfile loadGenerationProfile();

// The file `loadGenerationProfile` reads.
QString generationProfilePath();

// The folder of the demo pet package ("DemoCat" among the resources), whether or not it exists.
QString demoCatFolder();

namespace GenerationResources {

// The reader behind `loadGenerationProfile`, on any "Generation" folder and any cache slot: answers
// the slot's profile when it holds one; otherwise reads "<folder>/profile.json", checks it and fills
// the slot. A missing folder, an unreadable or undecodable file and a profile with plan problems
// throw ProfileFailure and leave the slot empty.
TarvelKit::GenerationProfile loadProfile(const QString& generationFolder,
                                         std::optional<TarvelKit::GenerationProfile>& kept);

} // namespace GenerationResources
