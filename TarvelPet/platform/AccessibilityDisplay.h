#pragma once

#include <QDBusVariant>
#include <QObject>

// The desktop's display options that the app follows: Reduce Motion, and whether the desktop
// prefers a dark appearance. On Linux they are the desktop's "enable-animations" switch
// (org.gnome.desktop.interface) and the portal's "color-scheme" (org.freedesktop.appearance,
// 1 = prefer dark), read through the settings portal and followed while the app runs; without a
// portal, motion is not reduced and the desktop counts as light. Main thread only.
class AccessibilityDisplay : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY displayOptionsChanged)
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY colorSchemeChanged)
public:
    explicit AccessibilityDisplay(bool readDesktop, QObject* parent = nullptr);
    static AccessibilityDisplay& shared();

    bool reduceMotion() const { return m_reduceMotion; }
    // Changes the value and announces it (the desktop's change arrives the same way).
    void setReduceMotion(bool on);
    bool prefersDark() const { return m_prefersDark; }
    // Changes the value and announces it (the desktop's change arrives the same way).
    void setPrefersDark(bool dark);

    // Takes one portal setting as the portal hands it (the answer to a read or a change signal,
    // the value wrapped in variants or not); settings of other groups and keys, and values of the
    // wrong type, change nothing. Called by the portal client; open for tests.
    void takePortalSetting(const QString& group, const QString& key, const QVariant& value);

signals:
    void displayOptionsChanged();
    void colorSchemeChanged();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    void readSetting(const QString& group, const QString& key);
    bool m_reduceMotion = false;
    bool m_prefersDark = false;
};
