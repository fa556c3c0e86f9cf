#pragma once

// A training asked of the backend whose answer has not come.
//
// "generate/train" opens a job and charges for it; the backend takes no request key and lists no
// jobs, so once the request has left only this app can know it asked. Before it leaves, the pet's
// entry is written here with its person and the pet's open job at that moment (settings key
// "cloudTrainingAsked", a JSON object from pet id to {"person", "before"}, written through at
// once); a request whose entry cannot be written does not leave. Only an answer the backend gives
// for the request lets go of it: its job is kept as the pet's open job first, then the entry goes.
// An entry still here later (the app quit or crashed, the connection was lost, a gateway answered
// in the backend's place, the answer could not be read) means a job may have been opened and paid
// for: no new training is opened for the pet by itself (TrainingMayBeOpen), only when its person
// chooses a new, paid one (PetForge::teach with `payAgain`). An entry whose pet has since kept
// another open job than the one it names (the app ended between keeping the answer's job and
// letting go of the entry) was answered, and is let go when it is read. Main thread only.

#include <Error.h>
#include <ObjectID.h>

#include <QString>
#include <optional>

class Settings;

namespace AskedTraining {

QString settingsKey();
// The person the pet's unanswered training was asked for ("" for nobody); none when none is.
// An entry that was answered (see above) is let go here.
std::optional<QString> person(Settings& settings, const TarvelKit::ObjectID& pet);
// Writes the pet's entry: its person and `openJob`, the pet's open job now (none for none).
// Whether it reached the disk; when it did not, no entry is kept and nothing may be asked.
[[nodiscard]] bool record(Settings& settings, const TarvelKit::ObjectID& pet, const QString& person,
                          const std::optional<QString>& openJob);
void letGo(Settings& settings, const TarvelKit::ObjectID& pet);

} // namespace AskedTraining

// A new training was not opened: one asked for earlier got no answer and may be under way.
class TrainingMayBeOpen : public TarvelKit::Error {
public:
    QString describe() const override;
};

// A training was not asked for: it could not be noted on this computer before it left.
class TrainingNotRecorded : public TarvelKit::Error {
public:
    QString describe() const override;
};
