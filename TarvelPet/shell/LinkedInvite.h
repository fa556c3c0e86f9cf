#pragma once

// An invitation code that a tarvelpet://invite link left under "linkedInvite". Nothing spends it
// until the user says so: accepting moves it to "pendingInvite", which the account redeems at its
// next refresh (started at once); declining forgets it. The main window asks on the Invite page.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;
class Settings;

class LinkedInvite : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The code waiting for the user's answer; "" when none.
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
public:
    explicit LinkedInvite(Settings& settings, QObject* parent = nullptr);
    static LinkedInvite& shared();
    static LinkedInvite* create(QQmlEngine*, QJSEngine*);

    // Starts an account refresh (the account store fills it; unset: nothing).
    static std::function<void()>& refreshAccount();

    QString code() const;
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

signals:
    void codeChanged();

private:
    Settings& m_settings;
};
