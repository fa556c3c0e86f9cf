#pragma once

// The rows of the saved-pets panel: each pet saved in the account with what it is on this
// computer (its backup uploading, a restore or removal running, installed here, or one to bring
// back), and the two actions the rows start. A pet whose restore or removal runs offers neither
// "Bring Back" nor its trash button until it ends, so two taps never install one pet twice.
// Main thread.

#include "backup/CloudBackup.h"
#include "world/Shelf.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SavedPetsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudBackup* backup READ backup WRITE setBackup NOTIFY storesChanged)
    Q_PROPERTY(Shelf* shelf READ shelf WRITE setShelf NOTIFY storesChanged)
    // One map per kept pet, in the store's order: id, code, name, state ("uploading", "busy",
    // "here" or "away") and busy (its restore or removal runs).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    enum class RowState { uploading, busy, here, away };

    explicit SavedPetsPanelModel(QObject* parent = nullptr);

    CloudBackup* backup() const { return m_backup; }
    void setBackup(CloudBackup* backup);
    Shelf* shelf() const { return m_shelf; }
    void setShelf(Shelf* shelf);
    QVariantList rows() const;

    // What a row shows, the first that applies: its backup uploading, its restore or removal
    // running, installed on this computer, else "Bring Back". Without a local id a pet is never
    // "here", whatever else is installed.
    static RowState rowState(const std::optional<QString>& localObjectId, bool uploading, bool busy, bool installed);

    Q_INVOKABLE void bringBack(const QString& petId);
    Q_INVOKABLE void remove(const QString& petId);

signals:
    void storesChanged();
    void rowsChanged();

private:
    void connectStores();

    QPointer<CloudBackup> m_backup;
    QPointer<Shelf> m_shelf;
    QList<QMetaObject::Connection> m_connections;
};
