/*
 * Creates the shared object on first use, never deletes it, and stores each new value before
 * signalling, so handlers read the new one.
 */
#include "StageInteraction.h"

StageInteraction& StageInteraction::shared()
{
    static StageInteraction* instance = new StageInteraction();
    return *instance;
}

void StageInteraction::setCarry(std::optional<Carry> carry)
{
    m_carry = std::move(carry);
    emit carryChanged();
}

void StageInteraction::setSettingsFor(std::optional<QUuid> id)
{
    m_settingsFor = std::move(id);
    emit settingsForChanged();
}

#include "moc_StageInteraction.cpp"
