#pragma once

// The pieces of "My things" on the My Tarvel page: every template the world store has loaded, sorted
// by the name resolved for the preferred languages in plain code order (capitals first, stable).
// Pets, plants, objects and tools stand together. Rows follow the Shelf: a template that comes or
// goes resets the list; a placement that changes refreshes the row's `placed`. `ids` is the same
// list for the card grid, which takes a list of values. Main thread.

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Shelf;

class OwnedPiecesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The page's model makes it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QStringList ids READ ids NOTIFY countChanged)
public:
    enum Role {
        PieceIdRole = Qt::UserRole + 1, // the manifest id, "author/name"
        NameRole,                       // the resolved name
        PlacedRole,                     // at least one instance is on the ledge or in the sky
    };
    Q_ENUM(Role)

    // `languages`: the names' languages; the preferred ones when empty.
    explicit OwnedPiecesModel(Shelf& shelf, const QStringList& languages = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_ids.size()); }
    QStringList ids() const { return m_ids; }

signals:
    void countChanged();

private:
    void reload();
    void placementsChanged();

    Shelf& m_shelf;
    QStringList m_languages;
    QStringList m_ids;
    QStringList m_names;
    QList<bool> m_placed;
};
