/*
 * Turns the backup store's kept pets into rows for a QML list and passes the rows' actions back to
 * that store. connectStores ties the change signals of both stores to rowsChanged, and rows()
 * works out the whole list afresh at each read, so no copy can fall behind. bringBack and remove
 * only start work; the store's own signals bring its progress back into the rows.
 */
#include "account/view/SavedPetsPanelModel.h"

SavedPetsPanelModel::SavedPetsPanelModel(QObject* parent)
    : QObject(parent)
{
}

void SavedPetsPanelModel::setBackup(CloudBackup* backup)
{
    if (m_backup == backup)
        return;
    m_backup = backup;
    connectStores();
}

void SavedPetsPanelModel::setShelf(Shelf* shelf)
{
    if (m_shelf == shelf)
        return;
    m_shelf = shelf;
    connectStores();
}

void SavedPetsPanelModel::connectStores()
{
    // Both setters come through here, so the old links go first; otherwise a replaced store would
    // still refresh the rows and an unchanged one would do so twice.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_backup) {
        m_connections << connect(m_backup, &CloudBackup::keptChanged, this, &SavedPetsPanelModel::rowsChanged)
                      << connect(m_backup, &CloudBackup::workingChanged, this, &SavedPetsPanelModel::rowsChanged)
                      << connect(m_backup, &CloudBackup::busyChanged, this, &SavedPetsPanelModel::rowsChanged);
    }
    if (m_shelf)
        m_connections << connect(m_shelf, &Shelf::templatesChanged, this, &SavedPetsPanelModel::rowsChanged);
    emit storesChanged();
    emit rowsChanged();
}

SavedPetsPanelModel::RowState SavedPetsPanelModel::rowState(const std::optional<QString>& localObjectId,
                                                            bool uploading, bool busy, bool installed)
{
    if (localObjectId && uploading)
        return RowState::uploading;
    if (busy)
        return RowState::busy;
    if (localObjectId && installed)
        return RowState::here;
    return RowState::away;
}

QVariantList SavedPetsPanelModel::rows() const
{
    QVariantList out;
    if (!m_backup)
        return out;
    // Indexed by the RowState value, so the order must match the enum: RowState::here is 2 and
    // gives "here".
    static const char* const names[] = {"uploading", "busy", "here", "away"};
    for (const CloudKeptPet& pet : m_backup->kept()) {
        bool uploading = false;
        bool installed = false;
        if (pet.localObjectId) {
            const TarvelKit::ObjectID id(*pet.localObjectId);
            uploading = m_backup->working().count(id) > 0;
            installed = m_shelf && m_shelf->templateFor(id).has_value();
        }
        // Sent beside the state because uploading wins there: a pet both uploading and being
        // removed has state "uploading" and busy true.
        const bool busy = m_backup->busy().count(pet.id) > 0;
        const RowState state = rowState(pet.localObjectId, uploading, busy, installed);
        out.append(QVariantMap{{QStringLiteral("id"), pet.id},
                               {QStringLiteral("code"), pet.code},
                               {QStringLiteral("name"), pet.name},
                               {QStringLiteral("state"), QString::fromLatin1(names[int(state)])},
                               {QStringLiteral("busy"), busy}});
    }
    return out;
}

void SavedPetsPanelModel::bringBack(const QString& petId)
{
    if (m_backup)
        m_backup->restoreNow(petId);
}

void SavedPetsPanelModel::remove(const QString& petId)
{
    if (m_backup)
        m_backup->removeNow(petId);
}

#include "moc_SavedPetsPanelModel.cpp"
