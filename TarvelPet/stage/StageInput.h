#pragma once

#include "stage/StageGeometry.h"
#include "stage/StageHitTest.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Bubbles;
class Life;
class Shelf;
class StageInteraction;

namespace TarvelKit {
class Instance;
class ObjectPackage;
}

// The pointer shapes of the stage.
enum class StageCursor { arrow, openHand, closedHand };

// Turns the pointer into actions on the pieces of the ledge. A press on a piece becomes a click,
// which runs the piece's primary action, or, once the pointer has moved 4 points from the press, a
// carry: the piece's behaviour engine halts, the piece slides along the ledge under the pointer
// (`StageInteraction::carry`, limited to 0…1) and on release the engine is placed there and the
// world store keeps the new position. A right-click or Control-click asks for the piece's context
// menu. Positions are stage coordinates (see StageHitScene).
//
// While the world cannot be saved nothing is carried: the piece would only jump back on the next
// launch. The press then stays where it is, a status line over the piece says why, and its release
// runs nothing. A drop whose position the store did not keep puts the piece back where the store
// has it. Main thread only.
class StageInput {
public:
    using Instance = TarvelKit::Instance;
    using ObjectPackage = TarvelKit::ObjectPackage;

    // What the input reaches outside itself; `app()` holds the app's shared stores.
    struct Environment {
        // The target under a stage point.
        std::function<std::optional<StageTarget>(const QPointF&)> targetAt;
        std::function<StageGeometry()> geometry;
        QPointer<Shelf> shelf;
        QPointer<StageInteraction> interaction;
        // The registered behaviour engine of an instance, or null.
        std::function<Life*(const QUuid&)> life;
        // A click on a piece that is not a local tool.
        std::function<void(const Instance&, const ObjectPackage&, Life&)> primaryAction;
        // Where the word about a refused carry goes; none: nowhere.
        QPointer<Bubbles> bubbles;

        static Environment app();
    };

    // The press in progress: the pressed instance, where the press began, and the instance's
    // ledge position then.
    struct Press {
        QUuid id;
        QPointF at;
        double x = 0;
    };

    // A press becomes a carry once the pointer is this far from where it began (points).
    static constexpr double dragThreshold = 4.0;
    // How long the word about a refused or lost move stays, in seconds.
    static constexpr double noticeDuration = 4.0;
    // The key of that status line on the bubble board.
    static inline const QString noticeKey = QStringLiteral("carry");

    explicit StageInput(Environment services);

    Environment& services() { return m_services; }

    // A left press; `control`: the Control key is held (then it is a context click). `screenPos` is
    // the pointer in global screen coordinates (as QMenu::popup takes them).
    void press(const QPointF& at, bool control, const QPointF& screenPos);
    void drag(const QPointF& at);
    void release(const QPointF& at);
    // A right-click.
    void contextClick(const QPointF& at, const QPointF& screenPos);
    // The pointer moved with no button held.
    void hover(const QPointF& at);
    // The press was taken away (the window went, another item took the mouse): a carry is dropped
    // where it is, a click runs nothing.
    void cancel();

    // The cursor for a target: a pet shows the open hand, or the closed hand while carried; anything
    // else the arrow.
    StageCursor cursorFor(const std::optional<StageTarget>& target, bool closed) const;
    void updateStageCursor(const std::optional<StageTarget>& target, bool closed);

    // Asked for the context menu of a placed piece (its instance id) at a global screen position.
    std::function<void(std::optional<QUuid> id, QPointF screenPos)> onMenu;
    // The cursor to show now.
    std::function<void(StageCursor)> onCursor;

    const std::optional<Press>& pressed() const { return m_pressed; }
    bool carrying() const { return m_carrying; }
    // The press tried to become a carry while the world could not be saved.
    bool refused() const { return m_refused; }

    // The messages, in English (the keys of the string table).
    static QString readOnlyText();
    static QString notKeptText();

private:
    const Instance* instance(const QUuid& id) const;
    std::optional<ObjectPackage> package(const Instance& instance) const;
    Life* life(const QUuid& id) const;
    std::optional<StageTarget> targetAt(const QPointF& at) const;
    void drop();
    void notice(const QUuid& owner, const QString& text);
    void endPress();

    Environment m_services;
    std::optional<Press> m_pressed;
    bool m_carrying = false;
    bool m_refused = false;
};
