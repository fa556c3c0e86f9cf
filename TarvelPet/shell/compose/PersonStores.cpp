#include "shell/compose/PersonStores.h"

#include "backup/CloudBackup.h"
#include "base/Composed.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "market/ShareToMarket.h"
#include "social/CloudHall.h"
#include "social/CloudLitters.h"
#include "social/CloudSocial.h"
#include "studio/Studio.h"

namespace {

template <class Store>
PersonStore listed(const char* name)
{
    return PersonStore{QString::fromLatin1(name), [] { return Composed<Store>::isMade(); },
                       [] { return Composed<Store>::instance().personState(); }};
}

} // namespace

const std::vector<PersonStore>& personStores()
{
    static const std::vector<PersonStore> stores{
        listed<CloudSocial>("social"),
        listed<CloudHall>("hall"),
        listed<CloudLitters>("litters"),
        listed<CloudBackup>("backup"),
        listed<CloudMarket>("market"),
        listed<SeriesStore>("series"),
        listed<Studio>("studio"),
        // Made on its own, not by a maker, and always there.
        PersonStore{QStringLiteral("share"), [] { return true; }, [] { return ShareToMarket::shared().personState(); }},
    };
    return stores;
}
