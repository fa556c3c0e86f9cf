/*
 * Carries a pointer press on a placed piece through to a click, a carry or a refusal. press()
 * records the piece and its starting position, drag() decides once the pointer has travelled far
 * enough whether a carry may start, and release() or cancel() settles the outcome and ends in
 * endPress(), which resets the shared press state. While carrying, the position lives only in the
 * StageInteraction; the engine and the shelf receive it in drop(). Every service is checked before
 * use, so a missing one makes its step do nothing.
 */
#include "StageInput.h"

#include "base/Composed.h"
#include "life/Bubbles.h"
#include "life/Life.h"
#include "life/Lives.h"
#include "life/PrimaryAction.h"
#include "stage/StageInteraction.h"
#include "world/Shelf.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace {

double limited(double x)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(x > 0))
        return 0;
    return x > 1 ? 1 : x;
}

} // namespace

StageInput::Environment StageInput::Environment::app()
{
    return Composed<Environment>::instance();
}

StageInput::StageInput(Environment services) : m_services(std::move(services)) {}

QString StageInput::readOnlyText()
{
    return QCoreApplication::translate("StageInput", "Tarvel is read-only");
}

QString StageInput::notKeptText()
{
    return QCoreApplication::translate("StageInput", "Couldn’t save the new place");
}

// The pointer leads into the shelf's own list, so look the piece up again after anything that may
// change the store, as drop() does after the move.
const Instance* StageInput::instance(const QUuid& id) const
{
    if (!m_services.shelf)
        return nullptr;
    const auto& instances = m_services.shelf->instances();
    const auto it = std::find_if(instances.begin(), instances.end(), [&](const Instance& i) { return i.id() == id; });
    return it == instances.end() ? nullptr : &*it;
}

std::optional<ObjectPackage> StageInput::package(const Instance& instance) const
{
    return m_services.shelf ? m_services.shelf->package(instance) : std::nullopt;
}

Life* StageInput::life(const QUuid& id) const
{
    return m_services.life ? m_services.life(id) : nullptr;
}

std::optional<StageTarget> StageInput::targetAt(const QPointF& at) const
{
    return m_services.targetAt ? m_services.targetAt(at) : std::nullopt;
}

void StageInput::press(const QPointF& at, bool control, const QPointF& screenPos)
{
    if (control) {
        contextClick(at, screenPos);
        return;
    }
    const auto target = targetAt(at);
    if (!target || target->kind != StageTarget::Kind::object)
        return;
    const Instance* pressed = instance(target->id);
    if (!pressed)
        return;
    // The engine's current x wins over the stored placement, because a piece that has wandered is
    // drawn where its engine has it.
    double x = pressed->placement.x;
    if (Life* l = life(target->id))
        x = l->currentMoment().x;
    m_pressed = Press{target->id, at, x};
    m_refused = false;
}

void StageInput::drag(const QPointF& at)
{
    if (!m_pressed || m_refused)
        return;
    const double dx = at.x() - m_pressed->at.x();
    const double dy = at.y() - m_pressed->at.y();
    if (!m_carrying) {
        // The straight-line distance counts: an offset of (3, 2) is about 3.6 points and still a
        // click, while (3, 3) is about 4.2 and starts a carry.
        if (std::hypot(dx, dy) < dragThreshold)
            return;
        if (!m_services.shelf || !m_services.shelf->canSave()) {
            // Stays set until the press ends, so further moves neither retry nor repeat the
            // notice, and release() runs no click.
            m_refused = true;
            notice(m_pressed->id, readOnlyText());
            return;
        }
        m_carrying = true;
        if (Life* l = life(m_pressed->id))
            l->change([l] { l->halt(); });
        updateStageCursor(StageTarget::object(m_pressed->id), true);
    }
    const StageGeometry geometry = m_services.geometry ? m_services.geometry() : StageGeometry{};
    const auto [lower, upper] = geometry.run();
    // Measured from the press rather than the previous move, so rounding and limiting never
    // accumulate. With a run from 100 to 900, a press at x 0.5 and a pointer 80 points to the
    // right give 0.5 + 80 / 800 = 0.6. The lower bound of 1 keeps an empty run from dividing by
    // zero.
    const double x = limited(m_pressed->x + dx / std::max(upper - lower, 1.0));
    if (m_services.interaction)
        m_services.interaction->setCarry(StageInteraction::Carry{m_pressed->id, x});
}

// Needs a press in progress: m_pressed is read unchecked, and both callers test it first.
void StageInput::drop()
{
    const QUuid id = m_pressed->id;
    const auto carry = m_services.interaction ? m_services.interaction->carry() : std::nullopt;
    if (carry) {
        Life* l = life(id);
        if (l)
            l->place(carry->x);
        if (m_services.shelf) {
            m_services.shelf->move(id, carry->x);
            // The store did not keep the new position (the save failed and it put the pieces back,
            // or the world turned read-only meanwhile): the piece goes back where the store has it,
            // so that what is seen is what the next launch shows.
            const Instance* kept = instance(id);
            // Exact comparison suffices, since a kept move stores the very value that was passed
            // in.
            if (kept && kept->placement.x != carry->x) {
                if (l)
                    l->place(kept->placement.x);
                notice(id, notKeptText());
            }
        }
    }
    // Cleared only after the engine has its final place; cleared earlier, the piece would fall
    // back to the engine's old x.
    if (m_services.interaction)
        m_services.interaction->setCarry(std::nullopt);
}

void StageInput::release(const QPointF& at)
{
    if (!m_pressed) {
        m_carrying = false;
        return;
    }
    if (m_carrying) {
        drop();
        updateStageCursor(targetAt(at), false);
    } else if (!m_refused) {
        const QUuid id = m_pressed->id;
        const Instance* clicked = instance(id);
        const auto pkg = clicked ? package(*clicked) : std::nullopt;
        Life* l = life(id);
        // A click on a local tool's object area runs nothing here.
        if (clicked && pkg && l && !isLocalTool(pkg->manifest) && m_services.primaryAction) {
            // The action may change the store's instances; hand it a copy.
            const Instance copy = *clicked;
            m_services.primaryAction(copy, *pkg, *l);
        }
    }
    endPress();
}

void StageInput::cancel()
{
    // A press that never became a carry skips this and is simply forgotten, without running the
    // primary action.
    if (m_pressed && m_carrying) {
        drop();
        updateStageCursor(std::nullopt, false);
    }
    endPress();
}

void StageInput::endPress()
{
    m_pressed.reset();
    m_carrying = false;
    m_refused = false;
}

void StageInput::contextClick(const QPointF& at, const QPointF& screenPos)
{
    const auto target = targetAt(at);
    if (!target || target->kind == StageTarget::Kind::bubble)
        return;
    const Instance* clicked = instance(target->id);
    // A menu is requested only for a piece that still has its instance, package and engine.
    if (!clicked || !package(*clicked) || !life(target->id))
        return;
    if (onMenu)
        onMenu(target->id, screenPos);
}

void StageInput::hover(const QPointF& at)
{
    if (m_carrying)
        return;
    // Over anything but an object, onCursor is not called, so the last reported cursor stands.
    const auto target = targetAt(at);
    if (target && target->kind == StageTarget::Kind::object)
        updateStageCursor(target, false);
}

StageCursor StageInput::cursorFor(const std::optional<StageTarget>& target, bool closed) const
{
    if (!target || target->kind != StageTarget::Kind::object)
        return StageCursor::arrow;
    const Instance* over = instance(target->id);
    const auto pkg = over ? package(*over) : std::nullopt;
    if (!pkg || !pkg->manifest.hasTag(QStringLiteral("pet")))
        return StageCursor::arrow;
    return closed ? StageCursor::closedHand : StageCursor::openHand;
}

void StageInput::updateStageCursor(const std::optional<StageTarget>& target, bool closed)
{
    if (onCursor)
        onCursor(cursorFor(target, closed));
}

void StageInput::notice(const QUuid& owner, const QString& text)
{
    Bubbles* bubbles = m_services.bubbles;
    if (!bubbles)
        return;
    bubbles->post(owner, BubbleKind::status, text, noticeKey);
    bubbles->refresh();
    QPointer<Bubbles> later(bubbles);
    // The board is the timer's context object, so Qt drops the callback if the board is destroyed
    // before the 4000 ms are over.
    QTimer::singleShot(int(noticeDuration * 1000), bubbles, [later, owner] {
        if (!later)
            return;
        later->clear(owner, noticeKey);
        later->refresh();
    });
}
