/*
 * Loads a JSON object from one setting and writes it back whole, keeping a value it could not
 * parse until write() moves it aside.
 */
#include "platform/SettingsTable.h"

#include "platform/Settings.h"

#include <QJsonDocument>
#include <QJsonParseError>

SettingsTable SettingsTable::read(const Settings& settings, const QString& key)
{
    SettingsTable table{key, {}, std::nullopt};
    // Only a stored value counts; a registered default is not read as a table.
    if (!settings.contains(key))
        return table;
    const QVariant stored = settings.value(key);
    const std::optional<QString> text = settings.string(key);
    QJsonParseError error{};
    const QJsonDocument document =
        text ? QJsonDocument::fromJson(text->toUtf8(), &error) : QJsonDocument();
    if (text && error.error == QJsonParseError::NoError && document.isObject())
        table.entries = document.object();
    else
        table.unreadable = stored;
    return table;
}

void SettingsTable::write(Settings& settings)
{
    if (unreadable) {
        // Saved before the key is overwritten, then reset so that a second write() does not store
        // it again.
        settings.setValue(unreadableKey(key), *unreadable);
        unreadable.reset();
    }
    settings.setValue(key, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}
