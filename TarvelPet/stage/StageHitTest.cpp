#include "StageHitTest.h"

#include "life/Life.h"
#include "life/ObjectArt.h"
#include "stage/StageGeometry.h"
#include "stage/StageInteraction.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <algorithm>

namespace {

std::optional<StageTarget> pieceTarget(const StageHitPiece& piece, const QPointF& p)
{
    const QRectF& rect = piece.frame;
    const QRectF grown = rect.adjusted(-stageHitTolerance, -stageHitTolerance, stageHitTolerance, stageHitTolerance);
    if (!containsHalfOpen(grown, p))
        return std::nullopt;
    const double width = std::max(rect.width(), 1.0);
    const double height = std::max(rect.height(), 1.0);
    double nx = (p.x() - rect.left()) / width;
    const double ny = (p.y() - rect.top()) / height;
    if (piece.mirrored)
        nx = 1 - nx;
    const QPointF unit(nx, ny);

    if (piece.toolScreen && containsHalfOpen(*piece.toolScreen, unit)) {
        const QRectF& s = *piece.toolScreen;
        if (!piece.controls)
            return StageTarget::object(piece.id);
        const QPointF onScreen((nx - s.left()) / s.width(), (ny - s.top()) / s.height());
        const bool onControl = std::any_of(piece.controls->begin(), piece.controls->end(),
                                           [&](const QRectF& c) { return containsHalfOpen(c, onScreen); });
        return onControl ? StageTarget::screen(piece.id) : StageTarget::object(piece.id);
    }
    if (piece.silhouette
        && piece.silhouette->contains(unit, QSizeF(stageHitTolerance / width, stageHitTolerance / height)))
        return StageTarget::object(piece.id);
    return std::nullopt;
}

} // namespace

std::optional<StageTarget> stageTarget(const StageHitScene& scene, const QPointF& point)
{
    // The bubble views lie above every piece, so a shown alert takes the point wherever it is drawn.
    for (auto it = scene.alerts.rbegin(); it != scene.alerts.rend(); ++it)
        if (containsHalfOpen(it->frame, point))
            return StageTarget::bubble(it->owner);
    for (auto it = scene.pieces.rbegin(); it != scene.pieces.rend(); ++it)
        if (auto target = pieceTarget(*it, point))
            return target;
    return std::nullopt;
}

StageHitPiece stageHitPiece(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life* life,
                            const StageGeometry& geometry, const StageInteraction& interaction,
                            std::optional<int> window)
{
    std::optional<Life::Moment> moment;
    if (life)
        moment = life->currentMoment();
    double x = moment ? moment->x : instance.placement.x;
    if (const auto& carry = interaction.carry(); carry && carry->id == instance.id())
        x = carry->x;

    StageHitPiece piece;
    piece.id = instance.id();
    piece.frame = geometry.pieceFrame(instance, package, ObjectArt::aspectRatio(package), x, 0.5);
    piece.mirrored = (moment && moment->facingLeft) != instance.placement.flipped;
    piece.silhouette = ObjectArt::silhouette(package, moment ? moment->frame : std::nullopt);
    piece.toolScreen = ObjectArt::toolScreen(package);
    if (piece.toolScreen && window) {
        QList<QRectF> controls;
        if (const auto byWindow = interaction.toolControls.constFind(instance.id());
            byWindow != interaction.toolControls.constEnd())
            controls = byWindow->value(*window);
        piece.controls = std::move(controls);
    }
    return piece;
}
