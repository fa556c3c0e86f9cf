/*
 * Reads settings from an INI file with in-memory defaults behind it, and writes each change
 * through to disk. The typed readers all go through effective(), which picks the stored value or
 * the default, and then apply their own conversion rules. Writers first replace a handle that has
 * failed, then change the value, sync, and emit changed() last, so listeners already read the new
 * state. A failed sync is remembered in m_failed until the next write or sync.
 */
#include "platform/Settings.h"

#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSettings, "com.mivato.tarvel.settings")

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

Settings::~Settings() = default;

QString Settings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarvel/TarvelPet.conf");
}

Settings& Settings::shared()
{
    // Never deleted, so the object stays usable while other static objects are being destroyed at
    // exit.
    static Settings* settings = new Settings(defaultFilePath());
    return *settings;
}

QString Settings::filePath() const
{
    return m_settings->fileName();
}

bool Settings::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QStringList Settings::allKeys() const
{
    return m_settings->allKeys();
}

QVariant Settings::effective(const QString& key) const
{
    QVariant stored = m_settings->value(key);
    // Validity decides, not content: a stored empty text or a stored false still hides the
    // default.
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const
{
    QVariant found = effective(key);
    return found.isValid() ? found : fallback;
}

void Settings::registerDefaults(const QVariantMap& defaults)
{
    QStringList changedKeys;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant before = m_registered.value(it.key());
        m_registered.insert(it.key(), it.value());
        // A key registered for the first time has an invalid value before, which differs from a
        // valid default and so is announced. Registering the same default again is silent.
        if (!m_settings->contains(it.key()) && before != it.value())
            changedKeys << it.key();
    }
    // Signals wait until the whole map is registered, so a listener that reads other keys finds
    // their new defaults too.
    for (const QString& key : std::as_const(changedKeys))
        emit changed(key);
}

std::optional<QString> Settings::string(const QString& key) const
{
    // Decided by the value's type, without conversion: an int, for example, gives nothing here,
    // though number() reads it.
    const QVariant stored = effective(key);
    switch (stored.typeId()) {
    case QMetaType::QString:
        return stored.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(stored.toByteArray());
    default:
        return std::nullopt;
    }
}

bool Settings::boolean(const QString& key, bool fallback) const
{
    const QVariant stored = effective(key);
    if (!stored.isValid())
        return fallback;
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Text is compared without outer spaces or case: " Yes " is on, "2" is on as a non-zero
        // number, while "0.0" and "on" are off. The fallback is not used for text that cannot be
        // understood.
        const QString text = stored.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes")
            return true;
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return isNumber && number != 0;
    }
    default: {
        bool isNumber = false;
        const double number = stored.toDouble(&isNumber);
        return isNumber && number != 0;
    }
    }
}

std::optional<double> Settings::number(const QString& key) const
{
    const QVariant stored = effective(key);
    // A list is refused outright instead of being left to QVariant's conversion.
    if (!stored.isValid() || stored.typeId() == QMetaType::QStringList)
        return std::nullopt;
    bool isNumber = false;
    const double number = stored.toDouble(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return number;
}

QStringList Settings::stringList(const QString& key) const
{
    const QVariant stored = effective(key);
    if (!stored.isValid())
        return {};
    // An INI file does not distinguish a list of one text from the text itself, so a stored list
    // of one can come back as a plain text.
    if (stored.typeId() == QMetaType::QString)
        return {stored.toString()};
    return stored.toStringList();
}

void Settings::reopenAfterFailure()
{
    // QSettings keeps the first error it met for good; a fresh handle on the same file tells the
    // next write's outcome. It still holds the changes that could not be written (the file's
    // cache is shared), and writes them with the next one.
    if (!m_failed)
        return;
    m_failed = false;
    const QString path = m_settings->fileName();
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

bool Settings::setValue(const QString& key, const QVariant& value)
{
    // Has to come before the change: with an old error still in the handle, sync() would report
    // this write as failed too.
    reopenAfterFailure();
    m_settings->setValue(key, value);
    const bool written = sync();
    emit changed(key);
    return written;
}

bool Settings::remove(const QString& key)
{
    // Tests the stored value only, so a key that has just a registered default is left alone and
    // no signal is sent.
    if (!m_settings->contains(key))
        return true;
    reopenAfterFailure();
    // The registered default, if any, is what readers see from now on.
    m_settings->remove(key);
    const bool written = sync();
    emit changed(key);
    return written;
}

bool Settings::sync()
{
    reopenAfterFailure();
    m_settings->sync();
    // The status is the only sign of failure, as QSettings::sync() itself returns nothing.
    if (m_settings->status() == QSettings::NoError)
        return true;
    qCWarning(lcSettings) << "cannot write settings file" << m_settings->fileName();
    m_failed = true;
    return false;
}

#include "moc_Settings.cpp"
