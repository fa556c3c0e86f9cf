#include "InstalledWorks.h"

#include "platform/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace InstalledWorks {

namespace {

QJsonObject readAll(const Settings& settings)
{
    const auto text = settings.string(settingsKey);
    if (!text)
        return {};
    return QJsonDocument::fromJson(text->toUtf8()).object();
}

} // namespace

std::optional<Record> record(const Settings& settings, const TarvelKit::ObjectID& id)
{
    const QJsonObject all = readAll(settings);
    const auto found = all.constFind(id.rawValue);
    if (found == all.constEnd() || !found->isObject())
        return std::nullopt;
    const QJsonObject object = found->toObject();
    Record result{object.value(QStringLiteral("work")).toString(), object.value(QStringLiteral("version")).toString(),
                  std::nullopt};
    if (object.value(QStringLiteral("mine")).isBool())
        result.mine = object.value(QStringLiteral("mine")).toBool();
    return result;
}

void setRecord(Settings& settings, const TarvelKit::ObjectID& id, const Record& record)
{
    QJsonObject all = readAll(settings);
    QJsonObject object{{QStringLiteral("work"), record.work}, {QStringLiteral("version"), record.version}};
    if (record.mine)
        object.insert(QStringLiteral("mine"), *record.mine);
    all.insert(id.rawValue, object);
    settings.setValue(settingsKey, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

void recordCopy(Settings& settings, const TarvelKit::ObjectID& source, const TarvelKit::ObjectID& copy,
                bool sourceIsOwn)
{
    if (auto kept = record(settings, source))
        setRecord(settings, copy, *kept);
    else if (sourceIsOwn)
        setRecord(settings, copy, Record{QString(), QString(), true});
}

} // namespace InstalledWorks
