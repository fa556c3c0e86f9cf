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
//
// Beside the stored values sits a registration domain: defaults that services register at start
// (registerDefaults). They live in memory only, are never written to the file and never override a
// stored value; every reader falls back to them when nothing is stored under a key. Removing a
// stored value brings the registered default back.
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
    // Whether a value is stored under `key` (registered defaults do not count).
    bool contains(const QString& key) const;
    QStringList allKeys() const;
    // The stored value; else the registered default; else `fallback`.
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
    // reaches the disk at once, so nothing waits for the app to quit cleanly. Answers whether the
    // file was written (a value that could not be is still read back here until the app quits).
    bool setValue(const QString& key, const QVariant& value);
    // Removes a key, writes the file and emits changed(key) when the key was there. Answers whether
    // the file was written (true when there was nothing to remove).
    bool remove(const QString& key);
    // Writes pending changes and reads changes made by others; whether that went without error.
    bool sync();

    // Registers defaults in memory: each key's registered value is replaced, nothing is written to
    // disk and stored values stay as they are. Emits changed(key) for each key whose readable value
    // changes by it (nothing stored and a different default than before).
    void registerDefaults(const QVariantMap& defaults);
    // The default registered for `key`; an invalid QVariant when none is.
    QVariant registeredDefault(const QString& key) const { return m_registered.value(key); }

signals:
    void changed(const QString& key);

private:
    // The stored value, else the registered default; invalid when neither exists.
    QVariant effective(const QString& key) const;
    // After a failed write: a fresh handle on the file, so that the next write's outcome is known.
    void reopenAfterFailure();

    std::unique_ptr<QSettings> m_settings;
    bool m_failed = false;
    QVariantMap m_registered;
};
