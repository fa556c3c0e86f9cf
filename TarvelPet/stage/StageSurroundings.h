#pragma once

// What the driving stage view tells each behaviour engine about the ledge. A life walks in run
// fractions and knows nothing of windows or pixels; the view writes the ledge's length and the
// piece's height into it on every layout (`updateLedgeUnits`) and, once per new piece, hands it
// its hooks (`connectLife`): where it arrives is stored, where the other pieces stand, and for a
// pet what it can use, how far its paw reaches and how it pushes another piece.
//
// The hooks hold the view and the life weakly: once either is gone they answer as an empty ledge
// (no ranges, no things, no reach) and change nothing. They keep the instance id and the package
// the piece had when it was made. Main thread only.

#include "StageGeometry.h"
#include "life/Life.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Shelf;
class StageLayerView;

namespace StageSurroundings {

using TarvelKit::Instance;
using TarvelKit::ObjectPackage;

// What the driving view lends the hooks.
struct Stage {
    // The driving view; the hooks answer "gone" once it is destroyed.
    QPointer<QObject> view;
    // The view's current geometry; asked only while `view` lives.
    std::function<StageGeometry()> geometry;
    // The world store the pieces come from.
    QPointer<Shelf> shelf;
    // The registered life of an instance, or null.
    std::function<Life*(const QUuid&)> lifeFor;
    // Width over height of a package's still picture.
    std::function<double(const ObjectPackage&)> aspectRatio;
    // The inked part of a package's pictures in unit coordinates; none for the default middle half.
    std::function<std::optional<QRectF>(const ObjectPackage&)> inkBounds;
    // What a pet can use on the ledge now (positions in run fractions). Missing: nothing.
    std::function<std::vector<Life::Thing>(const Shelf&, const StageGeometry&)> ledgeThings;
    // The reach of a paw clip in widths of the pet's picture. Missing: no clip reaches.
    std::function<std::optional<Life::Paw>(const ObjectPackage&, const QString& clip)> clipReach;

    // The app's stage: the shared Shelf and Lives registry and the picture art. `ledgeThings` and
    // `clipReach` are left for the caller to fill in.
    static Stage app(QObject* view, std::function<StageGeometry()> geometry);
};

// Writes the ledge's length (`shelfUnits`) and the piece's drawn height (`heightUnits`), both in
// dock heights, for the geometry, the instance's scale and the package's size.
void updateLedgeUnits(Life& life, const StageGeometry& geometry, const Instance& instance,
                      const ObjectPackage& package);

// Hands a new piece's life its hooks: `onArrive` and `surroundings` for every piece, and `things`,
// `paw` and `nudge` for a pet (its manifest tags hold "pet"). Other pieces get those three cleared.
void connectLife(const Stage& stage, const QUuid& instanceID, const ObjectPackage& package, Life& life);

// The run fractions that the ink of `package` covers when a life draws it at `x`.
std::pair<double, double> inkSpan(const Stage& stage, const Life& life, const ObjectPackage& package, double x);

// The piece's half width and the stretches of the ledge the other placed pieces take up (each at
// the place it walks to, when it walks). Pet props, sky pieces, pieces without an installed
// package and pieces without a life never stand in the way.
Life::Surroundings surroundings(const Stage& stage, const QUuid& instanceID, const ObjectPackage& package,
                                Life* own);

// The reach of a paw clip as run fractions, measured at where the pet is now; none when the clip
// has no reach, the view is gone or the instance is no longer placed.
std::optional<Life::Paw> pawReach(const Stage& stage, const QUuid& instanceID, const ObjectPackage& package,
                                  Life* own, const QString& clip);

// A pet pushes another piece: that piece's life slides by dx, never closer than 0.04 to either end.
void nudge(const Stage& stage, const QUuid& other, double dx);

// Makes a driving stage view hand every new piece's life its hooks and ledge units before it
// starts, and write its ledge units again on every layout. `base` gives the store, the lives, the
// art and a pet's things and reach; its view and geometry are the stage view's own.
void attach(StageLayerView& view, Stage base = Stage::app(nullptr, {}));

} // namespace StageSurroundings
