#include "AskedTraining.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject table(const Settings& settings)
{
    // A stored value that is not an object of texts reads as empty.
    const QJsonDocument document =
        QJsonDocument::fromJson(settings.string(AskedTraining::settingsKey()).value_or(QString()).toUtf8());
    QJsonObject entries;
    const QJsonObject stored = document.object();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.value().isString())
            entries.insert(it.key(), it.value());
    return entries;
}

void store(Settings& settings, const QJsonObject& entries)
{
    if (entries.isEmpty())
        settings.remove(AskedTraining::settingsKey());
    else
        settings.setValue(AskedTraining::settingsKey(),
                          QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}

} // namespace

QString AskedTraining::settingsKey()
{
    return QStringLiteral("cloudTrainingAsked");
}

std::optional<QString> AskedTraining::person(const Settings& settings, const TarvelKit::ObjectID& pet)
{
    const QJsonObject entries = table(settings);
    const auto found = entries.constFind(pet.rawValue);
    if (found == entries.constEnd())
        return std::nullopt;
    return found.value().toString();
}

void AskedTraining::record(Settings& settings, const TarvelKit::ObjectID& pet, const QString& person)
{
    QJsonObject entries = table(settings);
    entries.insert(pet.rawValue, person);
    store(settings, entries);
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
                                                   "but no answer came. A new one is paid for again.");
}
