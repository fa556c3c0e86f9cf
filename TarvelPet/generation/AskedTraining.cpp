#include "AskedTraining.h"

#include "CloudGenerator.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString personField = QStringLiteral("person");
const QString beforeField = QStringLiteral("before");

// One pet's entry. An entry written before the open job was kept beside it is the person's text
// alone: what was open then is not known, so it is never taken as answered.
struct Entry {
    QString person;
    bool knowsBefore = false;
    std::optional<QString> before;
};

std::optional<Entry> entryOf(const QJsonValue& value)
{
    if (value.isString())
        return Entry{value.toString(), false, std::nullopt};
    if (!value.isObject() || !value.toObject().value(personField).isString())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue before = object.value(beforeField);
    return Entry{object.value(personField).toString(), true,
                 before.isString() ? std::optional<QString>(before.toString()) : std::nullopt};
}

QJsonObject table(const Settings& settings)
{
    // A stored value that is not an object of entries reads as empty, and so does an entry of
    // another shape.
    const QJsonDocument document =
        QJsonDocument::fromJson(settings.string(AskedTraining::settingsKey()).value_or(QString()).toUtf8());
    QJsonObject entries;
    const QJsonObject stored = document.object();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (entryOf(it.value()))
            entries.insert(it.key(), it.value());
    return entries;
}

bool store(Settings& settings, const QJsonObject& entries)
{
    if (entries.isEmpty())
        return settings.remove(AskedTraining::settingsKey());
    return settings.setValue(AskedTraining::settingsKey(),
                             QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}

// The pet's open job as the cloud generator keeps it.
std::optional<QString> openJob(const Settings& settings, const TarvelKit::ObjectID& pet)
{
    const QJsonObject jobs =
        QJsonDocument::fromJson(settings.string(CloudGenerator::openJobsKey()).value_or(QString()).toUtf8()).object();
    const QJsonValue job = jobs.value(pet.rawValue);
    return job.isString() ? std::optional<QString>(job.toString()) : std::nullopt;
}

} // namespace

QString AskedTraining::settingsKey()
{
    return QStringLiteral("cloudTrainingAsked");
}

std::optional<QString> AskedTraining::person(Settings& settings, const TarvelKit::ObjectID& pet)
{
    const QJsonObject entries = table(settings);
    const auto found = entries.constFind(pet.rawValue);
    if (found == entries.constEnd())
        return std::nullopt;
    const Entry entry = *entryOf(found.value());
    // The answer's job was kept, and the app ended before the entry went: it was answered.
    const std::optional<QString> open = openJob(settings, pet);
    if (entry.knowsBefore && open && open != entry.before) {
        letGo(settings, pet);
        return std::nullopt;
    }
    return entry.person;
}

bool AskedTraining::record(Settings& settings, const TarvelKit::ObjectID& pet, const QString& person,
                           const std::optional<QString>& openJob)
{
    QJsonObject entry{{personField, person}};
    if (openJob)
        entry.insert(beforeField, *openJob);
    QJsonObject entries = table(settings);
    entries.insert(pet.rawValue, entry);
    if (store(settings, entries))
        return true;
    // Not on the disk: nothing is asked, so nothing is kept here either.
    letGo(settings, pet);
    return false;
}

void AskedTraining::letGo(Settings& settings, const TarvelKit::ObjectID& pet)
{
    QJsonObject entries = table(settings);
    if (!entries.contains(pet.rawValue))
        return;
    entries.remove(pet.rawValue);
    store(settings, entries);
}

QString TrainingMayBeOpen::describe() const
{
    return QCoreApplication::translate("PetForge", "A training was asked for and may have been opened, "
                                                   "but no answer came.");
}

QString TrainingNotRecorded::describe() const
{
    return QCoreApplication::translate("PetForge", "The training wasn't started: TarvelPet couldn't save its settings "
                                                   "on this computer. Make room on the disk, then try again.");
}
