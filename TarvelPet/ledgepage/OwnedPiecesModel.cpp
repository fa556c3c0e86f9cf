/*
 * Mirrors the shelf for a list view in three parallel lists (ids, names, placed flags) with one
 * entry per row. A template change runs reload, which rebuilds and sorts everything but resets the
 * model only when ids or names differ; an instance change runs placementsChanged, which touches
 * only the flags. The shelf is held by reference and has to outlive the model's use of it.
 */
#include "ledgepage/OwnedPiecesModel.h"

#include "base/AppLanguage.h"
#include "world/Shelf.h"

using namespace TarvelKit;

OwnedPiecesModel::OwnedPiecesModel(Shelf& shelf, const QStringList& languages, QObject* parent)
    : QAbstractListModel(parent), m_shelf(shelf), m_languages(languages)
{
    connect(&shelf, &Shelf::templatesChanged, this, &OwnedPiecesModel::reload);
    connect(&shelf, &Shelf::instancesChanged, this, &OwnedPiecesModel::placementsChanged);
    reload();
}

int OwnedPiecesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant OwnedPiecesModel::data(const QModelIndex& index, int role) const
{
    // A foreign, invalid or out-of-range index yields an empty value, so the lists below are not
    // read past their end.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case PieceIdRole:
        return m_ids[index.row()];
    case Qt::DisplayRole:
    case NameRole:
        return m_names[index.row()];
    case PlacedRole:
        return m_placed[index.row()];
    }
    return {};
}

QHash<int, QByteArray> OwnedPiecesModel::roleNames() const
{
    return {{PieceIdRole, "pieceId"}, {NameRole, "name"}, {PlacedRole, "placed"}};
}

void OwnedPiecesModel::reload()
{
    std::vector<ObjectPackage> packages;
    packages.reserve(m_shelf.templates().size());
    for (const auto& [id, package] : m_shelf.templates())
        packages.push_back(package);
    // Without fixed languages the preferred ones are asked for anew on each reload.
    const QStringList languages = m_languages.isEmpty() ? appLanguages() : m_languages;
    sortPackagesByName(packages, languages);
    QStringList ids, names;
    QList<bool> placed;
    for (const ObjectPackage& package : packages) {
        ids.append(package.manifest.id.rawValue);
        names.append(package.manifest.name.resolved(languages));
        placed.append(!m_shelf.instancesOf(package.manifest.id).empty());
    }
    // Same pieces in the same order: the rows stand, and a view need not rebuild its cards for a
    // changed flag.
    if (ids == m_ids && names == m_names) {
        m_placed = placed;
        // An empty list has no first or last index to announce.
        if (!m_ids.isEmpty())
            emit dataChanged(index(0), index(int(m_ids.size()) - 1), {PlacedRole});
        return;
    }
    // The three lists are swapped together inside the reset, so a view does not meet them at
    // different lengths.
    beginResetModel();
    m_ids = ids;
    m_names = names;
    m_placed = placed;
    endResetModel();
    emit countChanged(); // the ids changed, whatever their number
}

void OwnedPiecesModel::placementsChanged()
{
    for (int row = 0; row < m_ids.size(); ++row) {
        const bool placed = !m_shelf.instancesOf(ObjectID(m_ids[row])).empty();
        if (placed == m_placed[row])
            continue;
        m_placed[row] = placed;
        emit dataChanged(index(row), index(row), {PlacedRole});
    }
}

#include "moc_OwnedPiecesModel.cpp"
