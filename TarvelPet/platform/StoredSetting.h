#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Settings;

// One settings key bound for QML: `StoredSetting { id: page; key: "page" }` reads page.value and
// writes it with `page.value = "market"`. The value follows Settings::changed(key), whoever the
// writer is (the tray, a URL, another page), and falls back to the key's registered default when
// nothing is stored. Writing the value stores it in the settings file at once. Used by QML; C++
// tests hand in their own Settings. Main thread.
class StoredSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The key, as the settings name it ("page", "tarvel.stage.flat").
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    // The stored value, else the registered default, else undefined.
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    // Whether a value is stored under the key (a registered default alone does not count).
    Q_PROPERTY(bool stored READ stored NOTIFY valueChanged)

public:
    explicit StoredSetting(QObject* parent = nullptr);
    // Bound to `settings` instead of the app's settings.
    explicit StoredSetting(Settings& settings, QObject* parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString& key);
    QVariant value() const;
    void setValue(const QVariant& value);
    bool stored() const;

    // Removes the stored value, so the registered default shows again.
    Q_INVOKABLE void reset();

signals:
    void keyChanged();
    void valueChanged();

private:
    void follow(Settings& settings);

    QPointer<Settings> m_settings;
    QString m_key;
};
