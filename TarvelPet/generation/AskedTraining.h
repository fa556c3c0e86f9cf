#pragma once

// A training asked of the backend whose answer has not come.
//
// "generate/train" opens a job and charges for it; the backend takes no request key and lists no
// jobs, so once the request has left only this app can know it asked. Before it leaves, the pet's
// entry is written here with its person (settings key "cloudTrainingAsked", a JSON object from pet
// id to person, written through at once); the answer lets go of it. An entry still here later (the
// app quit or crashed, or the connection was lost, while the request was under way) means a job
// may have been opened and paid for: no new training is opened for the pet by itself
// (TrainingMayBeOpen), only when its person chooses a new, paid one (PetForge::teach with
// `payAgain`). Main thread only.

#include <Error.h>
#include <ObjectID.h>

#include <QString>
#include <optional>

class Settings;

namespace AskedTraining {

QString settingsKey();
// The person the pet's unanswered training was asked for ("" for nobody); none when none is.
std::optional<QString> person(const Settings& settings, const TarvelKit::ObjectID& pet);
void record(Settings& settings, const TarvelKit::ObjectID& pet, const QString& person);
void letGo(Settings& settings, const TarvelKit::ObjectID& pet);

} // namespace AskedTraining

// A new training was not opened: one asked for earlier got no answer and may be under way.
class TrainingMayBeOpen : public TarvelKit::Error {
public:
    QString describe() const override;
};
