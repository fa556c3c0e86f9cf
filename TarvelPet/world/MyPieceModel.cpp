/*
 * Presents one piece, chosen by its id, to the interface: its texts, what may be done with it, and
 * the actions themselves. The getters keep no copies but ask the shelf each time, and `changed`
 * tells views to read them again when the shelf, the id or the languages change. Placing or taking
 * off the piece records what is needed to reverse it, which `undoPlacement` uses once.
 */
#include "MyPieceModel.h"

#include "base/AppLanguage.h"
#include "ui/PieceKindTexts.h"
#include "world/Shelf.h"

#include <algorithm>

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
    emit changed();
}

// Connects on first use and again when the hook names another shelf, so shelf changes are
// forwarded only after something has been read through here. The cast is needed because the
// getters are const.
Shelf* MyPieceModel::shelf() const
{
    Shelf* shelf = hooks().shelf ? hooks().shelf : &Shelf::shared();
    if (shelf != m_connected)
        const_cast<MyPieceModel*>(this)->connectShelf();
    return shelf;
}

void MyPieceModel::connectShelf()
{
    // The old connections go first; otherwise a shelf no longer in use would keep triggering
    // `changed`.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_connected = hooks().shelf ? hooks().shelf : &Shelf::shared();
    for (auto signal : {&Shelf::instancesChanged, &Shelf::templatesChanged, &Shelf::userTemplatesChanged,
                        &Shelf::isReadOnlyChanged, &Shelf::removalRulesChanged})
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
    return package->manifest.name.resolved(m_languages.isEmpty() ? appLanguages() : m_languages);
}

QString MyPieceModel::subtitle() const
{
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
    // A piece made here by another person is theirs to publish, never the person's here.
    const auto package = shelf()->templateFor(id());
    return package && !package->manifest.hasTag(QStringLiteral("pet")) && shelf()->mayChange(*package);
}

bool MyPieceModel::canPublish() const
{
    // `showsPublish` can be true without this, when the piece qualifies but no publish hook is
    // set.
    return showsPublish() && bool(hooks().publish);
}

bool MyPieceModel::canDelete() const
{
    // Another account's pet is read-only here: no "Delete" for it.
    return !m_pieceId.isEmpty() && shelf()->mayRemove(id());
}

QString MyPieceModel::togglePlacement()
{
    // Clearing both records first means a toggle that fails leaves nothing to undo, and that at
    // most one of the two is filled afterwards.
    m_takenOff.clear();
    m_putOut.reset();
    if (m_pieceId.isEmpty() || !shelf()->canSave())
        return {};
    if (placed()) {
        // Copied before the removal, since the shelf no longer has them afterwards.
        for (const TarvelKit::Instance& instance : shelf()->instances())
            if (instance.templateID == id())
                m_takenOff.push_back(instance);
        shelf()->removeInstances(id());
        if (placed()) { // the world could not be written: nothing changed
            m_takenOff.clear();
            return {};
        }
        return tr("%1 was taken off the Tarvel.").arg(name());
    }
    const QUuid placedId = shelf()->place(id());
    // Success is judged by asking the shelf again, and an empty text tells the caller that nothing
    // changed.
    if (!placed())
        return {};
    m_putOut = placedId;
    return tr("%1 is on the Tarvel.").arg(name());
}

void MyPieceModel::undoPlacement()
{
    Shelf* world = shelf();
    if (m_putOut) {
        world->remove(*m_putOut);
    } else if (!m_takenOff.empty()) {
        // Starts from the current list because `setInstances` gets the whole of it; instances
        // added since the removal are kept. One whose id is already back is skipped: with three
        // taken off and one back, two are added.
        std::vector<TarvelKit::Instance> all = world->instances();
        for (const TarvelKit::Instance& instance : m_takenOff)
            if (std::none_of(all.begin(), all.end(), [&](const TarvelKit::Instance& i) { return i.id() == instance.id(); }))
                all.push_back(instance);
        world->setInstances(std::move(all));
        world->save();
    }
    m_takenOff.clear();
    m_putOut.reset();
}

void MyPieceModel::publish()
{
    // Checked again here, as calling an empty hook would throw.
    if (canPublish())
        hooks().publish(id());
}

bool MyPieceModel::moveToTrash()
{
    if (m_pieceId.isEmpty() || !shelf()->uninstall(id()))
        return false;
    // Runs only after a successful uninstall, so a failed one leaves the generation alone.
    if (const auto& cancel = hooks().cancelGeneration)
        cancel(id());
    return true;
}

#include "moc_MyPieceModel.cpp"
