/*
 * Tells each life on the ledge where its neighbours are and how large it is there, and carries its
 * arrivals and pushes back. attach() installs two hooks on a layer view: one wires a piece's life
 * through connectLife(), the other refreshes its size in ledge units. The callbacks set on a life
 * each hold a copy of the Stage and look up geometry, shelf and lives when called, so they follow
 * later changes. Positions and widths passed to a life are fractions of the ledge's run, while
 * heightUnits and shelfUnits are measured in dock heights.
 */
#include "StageSurroundings.h"

#include "base/Composed.h"
#include "StageLayerView.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "world/Shelf.h"

#include <algorithm>

using namespace TarvelKit;

namespace StageSurroundings {

namespace {

// At least 1, because callers divide by it and a run may be empty.
double runWidth(const StageGeometry& geometry)
{
    const auto [lower, upper] = geometry.run();
    return std::max(upper - lower, 1.0);
}

double aspectOf(const Stage& stage, const ObjectPackage& package)
{
    return stage.aspectRatio ? stage.aspectRatio(package) : 1.0;
}

// Checked before the shelf is dereferenced or geometry() called, since the callbacks can outlive
// the view and the shelf.
bool gone(const Stage& stage) { return !stage.view || !stage.shelf || !stage.geometry; }

} // namespace

Stage Stage::app(QObject* view, std::function<StageGeometry()> geometry)
{
    // A copy, so the view and geometry set below stay out of the shared instance.
    Stage stage = Composed<Stage>::instance();
    stage.view = view;
    stage.geometry = std::move(geometry);
    return stage;
}

void updateLedgeUnits(Life& life, const StageGeometry& geometry, const Instance& instance,
                      const ObjectPackage& package)
{
    const double dock = geometry.dock.height();
    const auto [lower, upper] = geometry.run();
    const double depth = geometry.flat ? 0.0 : geometry.depthRatio();
    // With a dock 80 high and a run of 1200, shelfUnits is 15; a piece of height 1 at scale 1 and
    // depth 0.2 gets heightUnits 1.5 * 0.9 = 1.35. The values are stored, so they go stale when
    // the geometry changes until this runs again.
    life.shelfUnits = (upper - lower) / std::max(dock, 1.0);
    life.heightUnits = package.manifest.size.height * instance.placement.scale * 1.5 * (1 - 0.5 * depth) * dock
                       / std::max(dock, 1.0);
}

std::pair<double, double> inkSpan(const Stage& stage, const Life& life, const ObjectPackage& package, double x)
{
    return StageGeometry::inkSpan(life.heightUnits, life.shelfUnits, aspectOf(stage, package),
                                  stage.inkBounds ? stage.inkBounds(package) : std::nullopt, x);
}

Life::Surroundings surroundings(const Stage& stage, const QUuid& instanceID, const ObjectPackage& package,
                                Life* own)
{
    if (gone(stage) || !own)
        return {};
    const StageGeometry geometry = stage.geometry();
    const double lower = geometry.run().first;
    const double width = runWidth(geometry);
    const Shelf& shelf = *stage.shelf;

    Life::Surroundings result;
    for (const Instance& other : shelf.instances()) {
        if (other.id() == instanceID || other.placement.layer != Placement::Layer::ledge)
            continue;
        const auto templ = shelf.templates().find(other.templateID);
        if (templ == shelf.templates().end() || templ->second.manifest.hasTag(QStringLiteral("pet-prop")))
            continue;
        Life* life = stage.lifeFor ? stage.lifeFor(other.id()) : nullptr;
        if (!life)
            continue;
        const Life::Moment moment = life->currentMoment();
        // A piece on the move counts where it is heading, not where it is now, so a plan made from
        // this keeps its destination free.
        const double x = moment.heading.value_or(moment.x);
        const QRectF frame = geometry.pieceFrame(other, templ->second, aspectOf(stage, templ->second), x, 0.5);
        const auto [from, to] = inkSpan(stage, *life, templ->second, (frame.center().x() - lower) / width);
        result.others.push_back({from, to});
    }
    // Only the width of the span is used, so the position 0 is arbitrary.
    const auto [from, to] = inkSpan(stage, *own, package, 0);
    // Half the drawn width plus a margin of 15% of the height: a span of 0.08 with 1.35 height
    // units on 15 shelf units gives 0.04 + 0.0135 = 0.0535.
    result.halfWidth = (to - from) * 0.5 + own->heightUnits * 0.15 / std::max(own->shelfUnits, 1.0);
    return result;
}

std::optional<Life::Paw> pawReach(const Stage& stage, const QUuid& instanceID, const ObjectPackage& package,
                                  Life* own, const QString& clip)
{
    const auto reach = stage.clipReach ? stage.clipReach(package, clip) : std::nullopt;
    if (!reach || gone(stage))
        return std::nullopt;
    const auto& placed = stage.shelf->instances();
    const auto instance =
        std::find_if(placed.begin(), placed.end(), [&](const Instance& i) { return i.id() == instanceID; });
    if (instance == placed.end())
        return std::nullopt;
    const StageGeometry geometry = stage.geometry();
    const std::optional<double> x = own ? std::optional<double>(own->currentMoment().x) : std::nullopt;
    const double w = geometry.pieceFrame(*instance, package, aspectOf(stage, package), x, 0.5).width()
                     / runWidth(geometry);
    // The clip's distances are fractions of the piece's frame; w turns them into fractions of the
    // run. A frame 120 wide on a run of 1200 makes w 0.1, so a front of 0.6 becomes 0.06. `at` is
    // passed on unscaled.
    Life::Paw paw{reach->front * w, reach->reach * w, reach->at, std::nullopt};
    if (reach->slide)
        paw.slide = *reach->slide * w;
    return paw;
}

void nudge(const Stage& stage, const QUuid& other, double dx)
{
    Life* life = stage.lifeFor ? stage.lifeFor(other) : nullptr;
    if (!life)
        return;
    // Keeps the pushed piece off the ends of the run: 0.94 pushed by 0.05 stops at 0.96.
    life->slide(std::clamp(life->currentMoment().x + dx, 0.04, 0.96));
}

void connectLife(const Stage& stage, const QUuid& instanceID, const ObjectPackage& package, Life& life)
{
    // The callbacks below are stored in the life itself, so they refer to it weakly.
    QPointer<Life> weak(&life);
    QPointer<Shelf> shelf = stage.shelf;
    // Needs only the shelf, so an arrival is still recorded once the view is gone.
    life.onArrive = [shelf, instanceID](double x) {
        if (shelf)
            shelf->move(instanceID, x);
    };
    life.surroundings = [stage, instanceID, package, weak] {
        return surroundings(stage, instanceID, package, weak.data());
    };
    if (!package.manifest.hasTag(QStringLiteral("pet"))) {
        // Cleared rather than left alone, so a life connected before as a pet keeps no old
        // callbacks.
        life.things = nullptr;
        life.paw = nullptr;
        life.nudge = nullptr;
        return;
    }
    life.things = [stage]() -> std::vector<Life::Thing> {
        if (gone(stage) || !stage.ledgeThings)
            return {};
        return stage.ledgeThings(*stage.shelf, stage.geometry());
    };
    life.paw = [stage, instanceID, package, weak](const QString& clip) {
        return pawReach(stage, instanceID, package, weak.data(), clip);
    };
    life.nudge = [stage](const QUuid& other, double dx) {
        if (stage.view)
            nudge(stage, other, dx);
    };
}

void attach(StageLayerView& view, Stage base)
{
    QPointer<StageLayerView> weak(&view);
    base.view = &view;
    // Replaces whatever geometry `base` came with; it must be set before the hooks below copy
    // `base`.
    base.geometry = [weak] { return weak ? weak->geometry() : StageGeometry(); };
    view.connectLife = [base](StageLayerView& stage, const QUuid& id) {
        const StageLayerView::Piece* piece = stage.piece(id);
        if (!piece || !piece->life)
            return;
        connectLife(base, id, piece->package, *piece->life);
        // A piece placed while the ledge shows starts running before the next layout: its first
        // plan must already walk on this ledge, not on a new life's default one.
        updateLedgeUnits(*piece->life, stage.geometry(), piece->instance, piece->package);
    };
    view.updateLedgeUnits = [](StageLayerView& stage, const QUuid& id) {
        const StageLayerView::Piece* piece = stage.piece(id);
        if (piece && piece->life)
            updateLedgeUnits(*piece->life, stage.geometry(), piece->instance, piece->package);
    };
}

} // namespace StageSurroundings
