/*
 * Gives a page the texts, state and actions of one piece, named by its id. Nothing read from the
 * shelf is kept: each getter asks it again, and `changed` tells the page when to read anew. The
 * shelf comes from the hooks, else the shared one, and is followed from the first read on.
 */
#include "MyPieceModel.h"

#include "ui/PieceKindTexts.h"
#include "world/Shelf.h"

MyPieceEnvironment& MyPieceEnvironment::app()
{
    static MyPieceEnvironment hooks;
    return hooks;
}

MyPieceModel::MyPieceModel(QObject* parent) : QObject(parent) {}

void MyPieceModel::setPieceId(const QString& id)
{
    if (id == m_pieceId)
        return;
    m_pieceId = id;
    emit pieceIdChanged();
    // The other values are looked up by the id, so they change with it.
    emit changed();
}

Shelf* MyPieceModel::shelf() const
{
    Shelf* shelf = hooks().shelf ? hooks().shelf : &Shelf::shared();
    // Checked at each read, so a shelf swapped in the hooks is followed from the next read on. The
    // cast is needed because the getters that lead here are const.
    if (shelf != m_connected)
        const_cast<MyPieceModel*>(this)->connectShelf();
    return shelf;
}

void MyPieceModel::connectShelf()
{
    // Without this, an earlier shelf would go on sending `changed`.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_connected = hooks().shelf ? hooks().shelf : &Shelf::shared();
    for (auto signal : {&Shelf::instancesChanged, &Shelf::templatesChanged, &Shelf::userTemplatesChanged,
                        &Shelf::isReadOnlyChanged})
        m_connections.append(connect(m_connected.data(), signal, this, &MyPieceModel::changed));
}

void MyPieceModel::setLanguages(const QStringList& languages)
{
    m_languages = languages;
    emit changed();
}

QString MyPieceModel::name() const
{
    const auto package = shelf()->templateFor(id());
    if (!package)
        return {};
    // Languages set on the model win; an empty list means the preferred ones.
    return package->manifest.name.resolved(m_languages.isEmpty() ? preferredLanguagesForNames() : m_languages);
}

QString MyPieceModel::subtitle() const
{
    // Being placed comes before the kind: the kind's title shows only while no instance is out.
    if (placed())
        return tr("On the Tarvel");
    const auto package = shelf()->templateFor(id());
    return package ? pieceKindTitle(package->manifest) : QString();
}

bool MyPieceModel::placed() const
{
    return !m_pieceId.isEmpty() && !shelf()->instancesOf(id()).empty();
}

QString MyPieceModel::folder() const
{
    const auto package = shelf()->templateFor(id());
    return package ? package->root() : QString();
}

QString MyPieceModel::version() const
{
    const auto package = shelf()->templateFor(id());
    return package ? package->manifest.version : QString();
}

bool MyPieceModel::showsPublish() const
{
    const auto package = shelf()->templateFor(id());
    // A piece tagged "pet" does not offer publishing, nor does an id without a template.
    return package && !package->manifest.hasTag(QStringLiteral("pet"));
}

bool MyPieceModel::canPublish() const
{
    return showsPublish() && bool(hooks().publish);
}

bool MyPieceModel::canDelete() const
{
    // Asks the installed packages, not templateFor: a template found there but not installed
    // cannot be deleted.
    return !m_pieceId.isEmpty() && shelf()->installed().package(id()).has_value();
}

void MyPieceModel::togglePlacement()
{
    if (m_pieceId.isEmpty())
        return;
    // Removes all instances of the piece at once, however many are placed; with none, places one.
    if (placed())
        shelf()->removeInstances(id());
    else
        shelf()->place(id());
}

void MyPieceModel::publish()
{
    // Asked again here, since the hook may be empty and calling it then would throw.
    if (canPublish())
        hooks().publish(id());
}

bool MyPieceModel::moveToTrash()
{
    // The uninstall comes first: when it fails, the generation is left running and the caller gets
    // false.
    if (m_pieceId.isEmpty() || !shelf()->uninstall(id()))
        return false;
    if (const auto& cancel = hooks().cancelGeneration)
        cancel(id());
    return true;
}
