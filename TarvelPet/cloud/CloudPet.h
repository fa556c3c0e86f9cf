#pragma once

// A pet's identity on the backend: the backend's id of the pet and its public code, kept inside
// the pet's own package as "source/cloud.json", so the identity moves with the package.
//
// `registeredCloudPet` is the one way to get the record of a package: the file answers when it
// holds a usable record; otherwise the pet is registered with the backend ("register_pet") and
// the file is written. Every feature that talks to the backend about a pet (training, look
// drawing, backup, sharing, friends, litters) takes the pet's cloud id from here.
//
// One registration per package folder at a time: a call that arrives while the folder's
// registration is in flight waits for it and gets its record (or its error) instead of
// registering the pet a second time, which would split the pet's identity on the backend. The
// flight is forgotten when it ends, so after a failure the next call tries again. Nothing else
// is kept in memory.
//
// Main thread; `CloudPet::write` runs on the calling thread.

#include "world/AnotherAccountsPet.h"

#include <JSONCoding.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CloudClient;
class Shelf;

struct CloudPet {
    QString id;   // the backend's id of the pet
    QString code; // its public code
    std::optional<QString> adoptedFrom; // set for a pet that came from an adoption
    // The user id of the account the pet is: the account that registered it here (its maker), or
    // the one it came from (adopted or brought back from a saved copy). None in a record written
    // before owners were kept: such a pet is this computer's, and an account acts for it only when
    // the cloud lists it among that account's pets (CloudAccount::ownsPet).
    std::optional<QString> owner;

    bool operator==(const CloudPet&) const = default;

    // "id" and "code" required strings, "adoptedFrom" and "owner" optional strings (null counts
    // as absent); other keys are ignored. Whose a record written before owners were kept is, the
    // account store decides (CloudAccount::ownsPet).
    static CloudPet decode(const TarvelKit::JSONDecoder& d);
    // "id", "code", and "adoptedFrom" and "owner" only when present (never null).
    TarvelKit::JSONValue encode() const;

    // The file inside a package folder.
    static QString fileName() { return QStringLiteral("source/cloud.json"); }

    // The record of the package's file; none when the file is missing, unreadable or does not
    // decode (none of which is reported).
    static std::optional<CloudPet> read(const TarvelKit::ObjectPackage& package);
    // Whether the package holds the file at all, readable or not.
    static bool hasRecordFile(const TarvelKit::ObjectPackage& package);
    // Writes the record atomically into <folder>/source/cloud.json, making "source" first.
    // Throws TarvelKit::FileError, or EncodeError.
    static void write(const CloudPet& record, const QString& folder);
};

// What a registration uses besides the package. Empty members take the app's: the shared cloud
// client, the pet's card from its package files, the user's languages for names, the shared world
// store (none made: the file is written as it is).
struct CloudPetRegistrar {
    CloudClient* client = nullptr;
    // The world store whose one door the record of an installed pet is written through.
    Shelf* shelf = nullptr;
    std::function<TarvelKit::PetCard(const TarvelKit::ObjectPackage&)> card;
    std::function<QStringList()> languages;
};

// The body of "register_pet" for a package and its card.
TarvelKit::JSONValue::Object cloudPetRegistrationBody(const TarvelKit::ObjectPackage& package,
                                                      const TarvelKit::PetCard& card, const QStringList& languages);

// The package's cloud record: from its file, else by registering the pet and writing the file.
// Throws the cloud client's errors, a DecodeError for a reply without "id" or "code", and the
// errors of writing the file; nothing is written then. A record that names another account than
// the signed-in one as its owner throws AnotherAccountsPet: every feature that asks the backend
// about a pet comes through here, so none acts for somebody else's pet. (A record without an owner
// is the features' own to refuse first, by CloudAccount::ownsPet, which knows the cloud's list.)
// The record of a pet the world store holds is written through its door as the person's write:
// a pet the person here may not change (Shelf::mayChange) throws AnotherAccountsPet before the
// registration is sent, and its folder stays as it was.
QCoro::Task<CloudPet> registeredCloudPet(TarvelKit::ObjectPackage package);
QCoro::Task<CloudPet> registeredCloudPet(TarvelKit::ObjectPackage package, CloudPetRegistrar registrar);
