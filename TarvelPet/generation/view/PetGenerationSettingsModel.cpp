/*
 * Holds no copy of the flag: reads and writes go straight to the settings, and demoModeChanged
 * comes only from their change signal, filtered by key.
 */
#include "PetGenerationSettingsModel.h"

#include "platform/Settings.h"

PetGenerationSettingsModel::PetGenerationSettingsModel(QObject* parent)
    : PetGenerationSettingsModel(Settings::shared(), parent)
{
}

PetGenerationSettingsModel::PetGenerationSettingsModel(Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == demoModeKey)
            emit demoModeChanged();
    });
}

bool PetGenerationSettingsModel::demoMode() const
{
    return m_settings.boolean(demoModeKey, false);
}

void PetGenerationSettingsModel::setDemoMode(bool on)
{
    // Unset and off read alike, so contains() lets a first explicit off be stored.
    if (m_settings.contains(demoModeKey) && demoMode() == on)
        return;
    m_settings.setValue(demoModeKey, on);
}

#include "moc_PetGenerationSettingsModel.cpp"
