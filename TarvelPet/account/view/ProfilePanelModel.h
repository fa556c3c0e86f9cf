#pragma once

// The profile panel's view state and save rules over the account store: the name being edited,
// whether the form is open and whether a save runs. The name is checked trimmed of spaces and tabs
// only, sent exactly as typed, and one save runs at a time; a refused save keeps the form open and
// the store's problem sentence tells why. Main thread.

#include "cloud/CloudAccount.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ProfilePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The account store (the page hands in its own).
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)
    // The display name being edited.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // The display name, or "Your name" when there is none.
    Q_PROPERTY(QString shownName READ shownName NOTIFY profileChanged)
    // The shown name is the account's own, not the "Your name" that stands in for a missing one.
    Q_PROPERTY(bool hasName READ hasName NOTIFY profileChanged)
    // What the avatar circle takes its letter from: the display name, else the address.
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY profileChanged)
    // The picture's address, or empty.
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY profileChanged)

public:
    explicit ProfilePanelModel(QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);
    QString name() const { return m_name; }
    void setName(const QString& name);
    bool editing() const { return m_editing; }
    bool saving() const { return m_saving; }
    bool canSave() const;
    QString shownName() const;
    bool hasName() const;
    QString avatarName() const;
    QString avatarUrl() const;

    // "Edit Profile": loads the current display name and opens the form, or closes it unsaved.
    Q_INVOKABLE void toggleEditing();
    Q_INVOKABLE void cancel();
    // Save and Return: sends the untrimmed name unless a save runs or only spaces and tabs remain.
    Q_INVOKABLE void save();

    // The author's studio opens by itself whenever the panel is shown: the preview route "author"
    // (read whether or not the rest of preview mode is on).
    Q_INVOKABLE static bool opensAuthorStudio();

    // `text` without its leading and trailing spaces and tabs (line breaks and others stay).
    static QString trimmedOfSpacesAndTabs(const QString& text);

signals:
    void accountChanged();
    void nameChanged();
    void editingChanged();
    void savingChanged();
    void canSaveChanged();
    void profileChanged();

private:
    void setEditing(bool editing);
    void setSaving(bool saving);
    std::optional<QString> displayName() const;

    QPointer<CloudAccount> m_account;
    QMetaObject::Connection m_meConnection;
    QMetaObject::Connection m_emailConnection;
    QString m_name;
    bool m_editing = false;
    bool m_saving = false;
};
