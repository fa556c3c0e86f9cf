/*
 * Answers the arrived screen's questions about one pet by asking the shelf, the forge, the Studio
 * and its settings at each read; only the id and the last redraw failure are held here. Changes in
 * those stores are passed on through the single changed signal, which makes QML read all the
 * properties again. The user's actions go the other way, into the stores, and their effects come
 * back through the same signal.
 */
#include "ArrivedModel.h"

#include "base/Composed.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "base/CloudAccountSupport.h"
#include "base/ErrorText.h"
#include "generation/PetForge.h"
#include "world/PetFiles.h"
#include "pets/PetIDCardItem.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QPointer>
#include <QCoroTask>

using TarvelKit::ObjectID;

PetForge& ArrivedEnvironment::forgeOrShared() const
{
    return forge ? *forge : PetForge::shared();
}

ArrivedEnvironment& ArrivedEnvironment::app()
{
    return Composed<ArrivedEnvironment>::instance();
}

ArrivedModel::ArrivedModel(QObject* parent)
    : ArrivedModel(StudioPageEnvironment::app().studioOrShared(), StudioPageEnvironment::app().shelfOrShared(),
                   ArrivedEnvironment::app().forgeOrShared(), parent)
{
}

ArrivedModel::ArrivedModel(Studio& studio, Shelf& shelf, PetForge& forge, QObject* parent)
    : QObject(parent), m_studio(studio), m_shelf(shelf), m_forge(forge)
{
    connect(&m_shelf, &Shelf::templatesChanged, this, &ArrivedModel::changed);
    connect(&m_forge, &PetForge::redrawingChanged, this, &ArrivedModel::changed);
    // The settings hold the tip's seen flag and the demo mode, which showsTip() and
    // movesPossible() read.
    connect(&m_studio.settings(), &Settings::changed, this, &ArrivedModel::changed);
    connect(&m_studio, &Studio::creationChanged, this, &ArrivedModel::changed);
}

void ArrivedModel::setPieceId(const QString& id)
{
    // Setting the same id again sends no signal, so a binding that writes the value back comes to
    // rest.
    if (m_id.rawValue == id)
        return;
    m_id = ObjectID(id);
    emit changed();
}

bool ArrivedModel::carriesName() const
{
    // A name still carried for a pet that is no longer installed does not bring up the field.
    return exists() && m_studio.carriedName(m_id).has_value();
}

QString ArrivedModel::carriedName() const
{
    return m_studio.carriedName(m_id).value_or(QString());
}

void ArrivedModel::setCarriedName(const QString& typed)
{
    m_studio.typeArrivedName(m_id, typed);
}

void ArrivedModel::nameCarried()
{
    m_studio.nameArrived(m_id);
}

QString ArrivedModel::namePrompt() const
{
    const auto package = m_shelf.templateFor(m_id);
    return package ? package->manifest.name.resolved(m_studio.preferredLanguages()) : QString();
}

bool ArrivedModel::exists() const
{
    return m_shelf.templateFor(m_id).has_value();
}

QString ArrivedModel::title() const
{
    const auto package = m_shelf.templateFor(m_id);
    if (!package)
        return {};
    return tr("%1 has joined TarvelPet").arg(package->manifest.name.resolved(m_studio.preferredLanguages()));
}

bool ArrivedModel::showsTip() const
{
    // A missing value counts as not seen, so the tip shows until closeTip() stores true.
    return !m_studio.settings().boolean(QString::fromLatin1(tipSeenKey), false);
}

bool ArrivedModel::redrawing() const
{
    return m_forge.redrawing().count(m_id) > 0;
}

bool ArrivedModel::redrawEnabled() const
{
    const auto package = m_shelf.templateFor(m_id);
    // The package test comes first because the demo test reads the manifest through it.
    return package && !redrawing() && !m_forge.demoMismatch(package->manifest);
}

bool ArrivedModel::movesPossible() const
{
    // Demo mode answers before the shelf is asked, so this can be true for a pet that is gone;
    // next() therefore checks exists() itself.
    if (m_studio.settings().boolean(QString::fromLatin1(Studio::demoModeKey), false))
        return true;
    const auto package = m_shelf.templateFor(m_id);
    return package && m_forge.canLearnMoves(*package);
}

QString ArrivedModel::nextTitle() const
{
    return movesPossible() ? tr("Next: Teach It Moves") : tr("Done");
}

QString ArrivedModel::previewKey() const
{
    const auto package = m_shelf.templateFor(m_id);
    if (!package)
        return {};
    // A still of "a.png" gives "a.pngfalse" at rest and "a.pngtrue" during a redraw, so the key
    // changes at both ends of a redraw even if the path stays the same.
    return package->manifest.look.still + (redrawing() ? QStringLiteral("true") : QStringLiteral("false"));
}

QString ArrivedModel::folder() const
{
    const auto package = m_shelf.templateFor(m_id);
    return package ? package->root() : QString();
}

void ArrivedModel::fillCard(PetIDCardItem* item) const
{
    if (!item)
        return;
    const auto package = m_shelf.templateFor(m_id);
    if (!package) {
        // Without this the item would keep the card it was given before the pet went.
        item->setCard(std::nullopt);
        return;
    }
    item->setCard(PetIDCard{*package, petCard(*package), joinedDate(*package, petHistory(package->root())),
                            PetIDCard::Theme::standard(), std::nullopt});
}

void ArrivedModel::back()
{
    m_studio.pauseMaking();
}

void ArrivedModel::closeTip()
{
    m_studio.settings().setValue(QString::fromLatin1(tipSeenKey), true);
}

namespace {

// The arguments are taken by value so that they live in the coroutine's frame after drawAgain()
// has returned. The model is held weakly because it may go while the redraw runs; the forge is a
// plain pointer and must outlive the task.
QCoro::Task<> redrawArrived(QPointer<ArrivedModel> model, PetForge* forge, ObjectID id,
                            std::function<void(QString)> fail)
{
    try {
        // Success needs no step here: the model hears of it through the forge's and the shelf's
        // signals.
        co_await forge->redraw(id);
    } catch (...) {
        // Nobody awaits this task, so a failure can reach the user only as a sentence handed to
        // the model, if it is still there.
        if (model)
            fail(errorSentence(std::current_exception()));
    }
}

} // namespace

void ArrivedModel::drawAgain()
{
    // The sentence of an earlier failure goes before the new try starts, so it does not stand
    // beside a running redraw.
    if (m_problem) {
        m_problem.reset();
        emit changed();
    }
    QPointer<ArrivedModel> self(this);
    // Not awaited: leaving the screen leaves the redraw running.
    startDetached(redrawArrived(self, &m_forge, m_id, [self](QString sentence) {
        if (!self)
            return;
        self->m_problem = std::move(sentence);
        emit self->changed();
    }));
}

void ArrivedModel::next()
{
    // The button's state is checked again here, and a pet removed meanwhile leads to no page.
    if (redrawing() || !exists())
        return;
    // Asks the same question as nextTitle(), so the button's words and the page it opens agree.
    m_studio.setRoute(movesPossible() ? StudioRoute::teach(m_id) : StudioRoute::workbench(m_id));
}

#include "moc_ArrivedModel.cpp"
