/*
 * Keeps one process-wide list of stores, unique by name, which listPersonStore fills and the check
 * against the person scope reads back.
 */
#include "shell/compose/PersonStores.h"

#include "base/PersonScope.h"

#include <algorithm>

namespace {

std::vector<PersonStore>& listed()
{
    static std::vector<PersonStore> stores;
    return stores;
}

} // namespace

const std::vector<PersonStore>& personStores()
{
    return listed();
}

void listPersonStore(PersonStore store)
{
    std::vector<PersonStore>& stores = listed();
    const auto same = std::find_if(stores.begin(), stores.end(), [&](const PersonStore& s) { return s.name == store.name; });
    if (same != stores.end())
        *same = std::move(store);
    else
        stores.push_back(std::move(store));
}

QStringList personStoresOutsideTheScope()
{
    // The test asks made() first, because object() may be called only for a store that already
    // exists.
    QStringList outside;
    for (const PersonStore& store : personStores())
        if (store.made() && !PersonScope::shared().holds(store.object()))
            outside.push_back(store.name);
    return outside;
}
