#pragma once

// Whose a pet is here, as it stands at one moment: who is signed in and, once it has come, the
// cloud's list of their pets. The account store answers every door through it
// (CloudAccount::ownsPet, ownsPackage, ownership), and hands out a copy of it
// (CloudAccount::ownerRule) to work that runs on a worker thread: it is a plain value, and asking
// it reads only the package's own records (each within the record bound), so a worker may ask it
// of a package it holds while the account changes on the main thread.

#include <ObjectPackage.h>

#include <QSet>
#include <QString>
#include <optional>

struct CloudPet;

struct OwnerRule {
    // A backend is configured. Without one there are no accounts: every package is the
    // computer's, anybody's here.
    bool accounts = false;
    // The user id of the person signed in; empty while nobody is.
    QString person;
    // The cloud's list of the person's pets ("my_pets") has come for them, and what it names.
    bool listRead = false;
    QSet<QString> listed;

    // A record that names its owner is that account's alone; one written before owners were kept
    // is the person's when their list names it. Nobody signed in: no record is theirs.
    bool ownsPet(const CloudPet& record) const;
    // The same for a package: a guest visiting from a friend is nobody's here; a record (or a
    // maker) that is there but does not read is nobody's; a package never registered is its
    // maker's, or the computer's when it has none; else ownsPet.
    bool ownsPackage(const TarvelKit::ObjectPackage& package) const;
    // ownsPackage as far as it can be told now: none while the answer waits for the person's list
    // of pets (their record without an owner, the list not come yet).
    std::optional<bool> ownership(const TarvelKit::ObjectPackage& package) const;

    // A guest from a friend's ledge: its id is the visitors' own, which nothing brought in by a
    // person may take.
    static bool isVisitor(const TarvelKit::ObjectPackage& package);
};
