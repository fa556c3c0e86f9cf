#pragma once

// Behind PetGenerationSettings.qml: the one setting of photo generation, "demoMode" (the demo
// generator makes and teaches pets, no service is called). Reads the settings file each time and
// writes a flip at once; everything that depends on demo mode reads the key when it acts, so
// nothing is started or stopped here. Unset, the key reads off (the app registers false at launch).
// Main thread.

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Settings;

class PetGenerationSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "demoMode": pets are made and taught by the demo generator.
    Q_PROPERTY(bool demoMode READ demoMode WRITE setDemoMode NOTIFY demoModeChanged)

public:
    static inline const QString demoModeKey = QStringLiteral("demoMode");

    // The view the Settings page loads into its photo generation section.
    static QUrl viewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/Generation/View/PetGenerationSettings.qml")); }

    // Over the app's settings (what QML makes).
    explicit PetGenerationSettingsModel(QObject* parent = nullptr);
    // Over a settings file of the caller's (tests).
    explicit PetGenerationSettingsModel(Settings& settings, QObject* parent = nullptr);

    bool demoMode() const;
    void setDemoMode(bool on);

signals:
    void demoModeChanged();

private:
    Settings& m_settings;
};
