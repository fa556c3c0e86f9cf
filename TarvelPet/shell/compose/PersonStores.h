#pragma once

// The stores the composition makes that hold a person's state, listed here by the composition
// itself, whether or not each one joined the person scope: the two-person walk compares what each
// holds after a change of person with a fresh start's, so a store that forgot to join (or whose
// close leaves something behind) shows up there. Main thread.

#include <QString>

#include <functional>
#include <vector>

struct PersonStore {
    QString name;
    // Whether the store has been made (pages make some only when first shown).
    std::function<bool()> made;
    // What it holds for the person signed in now, in one line; only for a store that is made.
    std::function<QString()> state;
};

const std::vector<PersonStore>& personStores();
