#pragma once

#include <QDBusVariant>
#include <QObject>

// The desktop's display options that the figures follow: Reduce Motion. On Linux the setting is
// the desktop's "enable-animations" switch (org.gnome.desktop.interface), read through the
// settings portal and followed while the app runs; without a portal, motion is not reduced.
// Main thread only.
class AccessibilityDisplay : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY displayOptionsChanged)
public:
    explicit AccessibilityDisplay(bool readDesktop, QObject* parent = nullptr);
    static AccessibilityDisplay& shared();

    bool reduceMotion() const { return m_reduceMotion; }
    // Changes the value and announces it (the desktop's change arrives the same way).
    void setReduceMotion(bool on);

signals:
    void displayOptionsChanged();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    bool m_reduceMotion = false;
};
