/*
 * Binds one key to a Settings object and keeps no copy of the value: reads and writes go straight
 * to the settings. Setting or resetting a value emits nothing here; valueChanged follows once
 * Settings::changed names the key.
 */
#include "platform/StoredSetting.h"

#include "platform/Settings.h"

#include <QJSValue>

StoredSetting::StoredSetting(QObject* parent) : QObject(parent)
{
    follow(Settings::shared());
}

StoredSetting::StoredSetting(Settings& settings, QObject* parent) : QObject(parent)
{
    follow(settings);
}

void StoredSetting::follow(Settings& settings)
{
    m_settings = &settings;
    // The key is compared when the signal arrives, so setKey() needs no new connection.
    connect(&settings, &Settings::changed, this, [this](const QString& changedKey) {
        if (changedKey == m_key)
            emit valueChanged();
    });
}

void StoredSetting::setKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit keyChanged();
    emit valueChanged();
}

QVariant StoredSetting::value() const
{
    if (!m_settings || m_key.isEmpty())
        return {};
    return m_settings->value(m_key);
}

void StoredSetting::setValue(const QVariant& value)
{
    if (!m_settings || m_key.isEmpty())
        return;
    // A JavaScript value arrives wrapped; the settings file wants the plain value.
    QVariant plain = value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    // The contains() test matters: a value equal to the registered default but not yet stored is
    // still written.
    if (m_settings->contains(m_key) && m_settings->value(m_key) == plain)
        return;
    m_settings->setValue(m_key, plain);
}

bool StoredSetting::stored() const
{
    return m_settings && !m_key.isEmpty() && m_settings->contains(m_key);
}

void StoredSetting::reset()
{
    if (m_settings && !m_key.isEmpty())
        m_settings->remove(m_key);
}

#include "moc_StoredSetting.cpp"
