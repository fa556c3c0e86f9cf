#pragma once

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// The app's settings ("user defaults"): one INI file read and written through QSettings, with a
// signal after every change made through this object. Keys are flat, dotted names such as
// "tarvel.world.weather". Used on the main thread only.
class Settings : public QObject {
    Q_OBJECT
public:
    // A settings file at `filePath` (made at the first write). Tests pass a temporary file.
    explicit Settings(const QString& filePath, QObject* parent = nullptr);
    ~Settings() override;

    // The app's settings, $XDG_CONFIG_HOME/Tarvel/TarvelPet.conf; under QStandardPaths' test mode
    // the test configuration folder is used instead.
    static Settings& shared();
    static QString defaultFilePath();

    QString filePath() const;
    bool contains(const QString& key) const;
    QStringList allKeys() const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;

    // The text stored under `key`; nothing when the key is missing or holds a list.
    std::optional<QString> string(const QString& key) const;
    // A switch: "true", "yes" and non-zero numbers are on, any other stored value is off;
    // `fallback` when the key is missing.
    bool boolean(const QString& key, bool fallback = false) const;
    // A number; nothing when the key is missing or does not hold a number.
    std::optional<double> number(const QString& key) const;
    // A list of texts; empty when the key is missing. A single text reads as a list of one.
    QStringList stringList(const QString& key) const;

    // Stores a value, writes the file and emits changed(key). Settings change rarely: each write
    // reaches the disk at once, so nothing waits for the app to quit cleanly.
    void setValue(const QString& key, const QVariant& value);
    // Removes a key, writes the file and emits changed(key) when the key was there.
    void remove(const QString& key);
    // Writes pending changes and reads changes made by others.
    void sync();

signals:
    void changed(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
};
