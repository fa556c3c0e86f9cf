#pragma once

// Who writes into a package's folder through the Shelf's one door (Shelf::changePackage). Every
// caller names it: the door asks the owner rule of the person's writes only.
enum class PackageWriter {
    // The person here: a setting they chose, a name, a card, a look, a move they asked for, the
    // cloud identity their registration gives the pet. The owner rule is asked.
    person,
    // The app's own upkeep of the files it made (cutting moves again for a newer cut and stamping
    // the pet with it, fitting the box to the drawn poses): it changes nothing a person chose and
    // runs for every piece, whoever is signed in; the events and pictures the app adds to a pet's
    // history, after the action they record passed its own door.
    upkeep,
    // The backend's word that a pet changed hands: its cloud record comes to name the person the
    // backend answered is its owner now. The owner rule is not asked (until this write the pet is
    // its last owner's), so the caller writes only the record's owner, and only on that answer.
    handover,
};
