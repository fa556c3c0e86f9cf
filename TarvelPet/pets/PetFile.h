#pragma once

// The one value every profile and papers screen shows about a pet, whoever it belongs to: the
// pets on this computer (PetFile(package, owner)), friends' pets and the pets of the sample data. It holds
// what is shown (name, a summary line, label/value facts, the look that stands for the pet, its
// photos, its parents, themselves PetFiles) and two rules about the viewer (`open`: its photos
// and papers may be shown; `mine`: it is the user's own).
//
// A plain value: equality and hashing take every field in order, facts, photos and parents
// element by element, parents recursively; handed-in papers compare and hash the file they carry
// with these. QML reads it as the value type `petFile` (read-only properties).

#include "ObjectID.h"
#include "ObjectPackage.h"
#include "PetCard.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One label/value row of a pet file.
struct PetFact {
    Q_GADGET
    QML_VALUE_TYPE(petFact)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
public:
    QString label;
    QString value;
    bool operator==(const PetFact&) const = default;
};

struct PetFile {
    Q_GADGET
    QML_VALUE_TYPE(petFile)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
    Q_PROPERTY(QVariantList facts READ factList CONSTANT)
    Q_PROPERTY(QString look READ lookText CONSTANT)
    Q_PROPERTY(int coat MEMBER coat CONSTANT)
    Q_PROPERTY(QString whose MEMBER whose CONSTANT)
    // "male", "female", "unknown", or empty for none.
    Q_PROPERTY(QString sex READ sexText CONSTANT)
    Q_PROPERTY(bool open MEMBER open CONSTANT)
    Q_PROPERTY(QStringList photos MEMBER photos CONSTANT)
    Q_PROPERTY(QVariantList parents READ parentList CONSTANT)
    Q_PROPERTY(bool mine MEMBER mine CONSTANT)
    Q_PROPERTY(bool sample MEMBER sample CONSTANT)
    Q_PROPERTY(QString parentLine READ parentLine CONSTANT)

public:
    using Fact = PetFact;

    QString id;                                     // papers are matched to a pet by this
    QString name;
    QString summary;                                // may be empty
    QList<Fact> facts;
    TarvelKit::ObjectID look;                       // the look whose picture stands for the pet
    int coat = 0;                                   // coat colour index of the look's picture
    QString whose;                                  // "Yours" for the user's own pets
    std::optional<TarvelKit::PetCard::Sex> sex;
    bool open = false;                              // its photos and papers may be shown
    QStringList photos;                             // the photos it was drawn from (file paths)
    QList<PetFile> parents;
    bool mine = false;
    bool sample = false;

    // Whose a pet on this computer is to the person signed in, as the owner rule of every door
    // that changes a pet tells it (Shelf::mayChange; CloudAccount::isAnotherAccounts).
    enum class Owner {
        person,         // theirs to change
        anotherAccount, // known to be another account's
        notKnown,       // not theirs to change, and not known to be another's: their list of pets
                        // has not come yet, or nobody is signed in (the maker is away)
    };

    PetFile() = default;
    // The file of a pet on this computer: its card, history and joined date through the pet
    // files, its identity card's facts. The person's own pet is theirs ("Yours", `mine`) with its
    // source photos. Any other is nobody's here to hand papers in for (`mine` false) and keeps the
    // photos it was made from to its person; it is called "Another account's" when it is known
    // to be, and nothing while that cannot be told. Whose it is must be said: a caller cannot
    // make a file that offers a write by forgetting to ask. Never fails.
    PetFile(const TarvelKit::ObjectPackage& package, Owner owner);

    // Above the name of a parent: "Father · <whose>", "Mother · <whose>", or `whose` alone.
    QString parentLine() const;

    bool operator==(const PetFile&) const;
    bool operator!=(const PetFile& other) const { return !(*this == other); }

private:
    QVariantList factList() const;
    QVariantList parentList() const;
    QString lookText() const { return look.rawValue; }
    QString sexText() const;
};

size_t qHash(const PetFact& fact, size_t seed = 0);
size_t qHash(const PetFile& file, size_t seed = 0);
