#pragma once

// The stores the composition makes that hold a person's state, listed by the composition itself as
// it says how to make each one (`compose`): a store with a `personState` is listed whether or not
// it joined the person scope. The two-person walk compares what each holds after a change of
// person with a fresh start's, so a store that forgot to join (or whose close leaves something
// behind) shows up there, and `personStoresOutsideTheScope` names a made one that never joined.
// Main thread.

#include "base/Composed.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct PersonStore {
    QString name;
    // Whether the store has been made (pages make some only when first shown).
    std::function<bool()> made;
    // What it holds for the person signed in now, in one line; only for a store that is made.
    std::function<QString()> state;
    // The store itself; only for a store that is made.
    std::function<QObject*()> object;
};

// Every store listed so far, in the order the composition listed them.
const std::vector<PersonStore>& personStores();
// Lists a store (one of the same name is replaced).
void listPersonStore(PersonStore store);
// The names of the listed stores that are made and are not members of the person scope.
QStringList personStoresOutsideTheScope();

// Says how the composition makes `Store`; one that keeps a person's state is listed as it is.
template <class Store>
void compose(std::function<Store*()> maker)
{
    Composed<Store>::setMaker(std::move(maker));
    if constexpr (requires(const Store& store) { store.personState(); }) {
        listPersonStore(PersonStore{QString::fromLatin1(Store::staticMetaObject.className()),
                                    [] { return Composed<Store>::isMade(); },
                                    [] { return Composed<Store>::instance().personState(); },
                                    [] { return static_cast<QObject*>(&Composed<Store>::instance()); }});
    }
}
