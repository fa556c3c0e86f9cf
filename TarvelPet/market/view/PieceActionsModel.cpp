/*
 * Puts one piece on the ledge or takes it off, and hands it to the share sheet. The piece arrives
 * by id, looked up in the Shelf, or as a package in hand; either setter fills the same id and
 * package that the queries then read. Placement is never stored here: the Shelf's signals are
 * passed on as changed(), so bindings ask again.
 */
#include "market/view/PieceActionsModel.h"

#include "market/ShareToMarket.h"
#include "world/MyPieceModel.h"
#include "world/Shelf.h"

using namespace TarvelKit;

PieceActionsModel::PieceActionsModel(QObject* parent, Shelf* shelf) : QObject(parent), m_shelf(shelf ? shelf : MyPieceEnvironment::app().shelf)
{
    Shelf& s = this->shelf();
    for (auto signal : {&Shelf::instancesChanged, &Shelf::templatesChanged, &Shelf::userTemplatesChanged})
        connect(&s, signal, this, [this] {
            // An id set before the Shelf knew its piece is looked up again on each change until
            // found; a package already held is kept as it is.
            if (!m_pieceId.isEmpty() && !m_package) {
                if (auto found = this->shelf().templateFor(ObjectID(m_pieceId)))
                    m_package = std::move(*found);
            }
            emit changed();
        });
    connect(&s, &Shelf::removalRulesChanged, this, &PieceActionsModel::changed);
}

Shelf& PieceActionsModel::shelf() const
{
    return m_shelf ? *m_shelf : Shelf::shared();
}

void PieceActionsModel::setPieceId(const QString& id)
{
    // The same id returns early only with a package in hand, so setting an unresolved id again
    // retries the lookup.
    if (id == m_pieceId && m_package)
        return;
    m_pieceId = id;
    m_package = shelf().templateFor(ObjectID(id));
    emit pieceIdChanged();
    emit changed();
}

void PieceActionsModel::setPackage(const ObjectPackage& package)
{
    m_pieceId = package.manifest.id.rawValue;
    m_package = package;
    emit pieceIdChanged();
    emit changed();
}

bool PieceActionsModel::placed() const
{
    // Needs only the id, so a piece whose package was not found can still read as placed.
    return !m_pieceId.isEmpty() && !shelf().instancesOf(ObjectID(m_pieceId)).empty();
}

bool PieceActionsModel::pet() const
{
    return m_package && m_package->manifest.hasTag(QStringLiteral("pet"));
}

bool PieceActionsModel::publishable() const
{
    return m_package && !pet() && shelf().mayChange(*m_package);
}

QString PieceActionsModel::placementLabel() const
{
    return placed() ? tr("Take it off the Tarvel") : tr("Put it on the Tarvel");
}

void PieceActionsModel::toggle(Shelf& shelf, const ObjectPackage& package, bool placed, bool pet)
{
    const ObjectID& id = package.manifest.id;
    if (!placed) {
        shelf.place(id);
    } else if (!pet) {
        shelf.removeInstances(id);
    } else {
        // A pet leaves one instance at a time, each with its own save, so that each one's life is
        // stopped as it goes; a failed save rolls back only that one.
        for (const auto& instance : shelf.instancesOf(id))
            shelf.remove(instance.id());
    }
}

void PieceActionsModel::publish(const ObjectPackage& package)
{
    ShareToMarket::shared().setRequest(ShareRequest{package});
}

void PieceActionsModel::toggle()
{
    if (m_package)
        toggle(shelf(), *m_package, placed(), pet());
}

void PieceActionsModel::publish()
{
    // Checked again at the press, which also guarantees that m_package holds a value before it is
    // dereferenced.
    if (publishable())
        publish(*m_package);
}

#include "moc_PieceActionsModel.cpp"
