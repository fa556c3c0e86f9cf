#pragma once

#include "Life.h"
#include "ObjectID.h"
#include "ObjectManifest.h"
#include "AnimalSpecies.h"
#include "WorldDocument.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <map>
#include <optional>

class PetDiary;
class Shelf;

// The behaviour engine of every placed piece, one per instance id. The stage asks for a piece's
// life when it first shows the piece (`make`); the hit test, the input and the menus look lives up
// by id. A new life is neither running nor live: the stage sets it running, and the visibility of
// its figures together with the power guard decide whether it simulates.
//
// The registry follows the world store: a life whose instance leaves the ledge is stopped and
// dropped, and so is a life whose package was replaced or removed, so that the next `make` builds
// it again with the new look. Main thread only.
class Lives : public QObject {
    Q_OBJECT
public:
    // What the registry hands every new life (clock, media time, wake timer, power guard, seed).
    // `catalog` gives species temperaments.
    Lives(Shelf& shelf, PetDiary& diary, LifeEnvironment services, TarvelKit::SpeciesCatalog catalog = {},
          QObject* parent = nullptr);
    ~Lives() override;

    // The app's registry, over the shared world store, diary and power guard. Also hands the
    // shared diary its way to ask whether a placed pet sleeps.
    static Lives& shared();

    // The registered life, or null.
    Life* life(const QUuid& id) const;
    // The life of `instance`, made and registered when missing; an existing life is returned as it
    // is, whatever look is passed.
    Life* make(const TarvelKit::Instance& instance, const TarvelKit::Look& look);
    // Re-evaluates every figure's visibility and every life's `live`.
    void refreshVisibility();
    // Stops and forgets one life; an unknown id is ignored.
    void remove(const QUuid& id);
    // Stops and forgets the lives of every placed instance of a package.
    void removeAll(const TarvelKit::ObjectID& templateID);

    std::size_t count() const { return m_lives.size(); }

    // The temperament a piece starts with: the manifest's own, else its species', else 0.45;
    // limited to 0 … 1, and 0 for a value that is not a number.
    static double startingTemperament(const std::optional<TarvelKit::ObjectManifest>& manifest,
                                      const TarvelKit::SpeciesCatalog& catalog);

signals:
    // A life was stopped and dropped; its object is deleted once control returns to the event loop.
    void removed(const QUuid& id);

private:
    struct Entry {
        QPointer<Life> life;
        TarvelKit::ObjectID templateID;
        // The template as it was when the life was made; none when it was not installed.
        std::optional<TarvelKit::ObjectManifest> manifest;
        QString root;
    };

    void stop(const QUuid& id);
    // Drops the lives of instances no longer placed and of packages that changed.
    void followInstances();
    void followTemplates();

    Shelf& m_shelf;
    PetDiary& m_diary;
    LifeEnvironment m_services;
    TarvelKit::SpeciesCatalog m_catalog;
    std::map<QUuid, Entry> m_lives;
};
