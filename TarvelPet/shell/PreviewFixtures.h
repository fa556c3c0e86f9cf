#pragma once

// Preview mode's invented data: a signed-in (or pending, or signed-out) sample user with a purse,
// gifts and invitations, a community market with works and notices, friends with their street
// houses and shop items, Adoption Hall listings and litters, and a kept pet. The launch assigns it
// once, in place of the account polling, when TARVEL_PREVIEW is set (shell/Preview.h).
//
// The records are built by plain functions of the moment `now` (every date is relative to it),
// so that they can be checked without any store. `applyPreviewFixtures` assigns them to the
// stores in a fixed order (account, market, social, hall, litters, share request, Studio route,
// kept pet); nothing is saved or sent, except the demo pet the "teach" routes install into the
// data folder. Main thread.

#include "cloud/CloudAccount.h"
#include "cloud/models/CloudKeptPet.h"
#include "cloud/models/CloudLitter.h"
#include "cloud/models/CloudLitterRules.h"
#include "cloud/models/CloudNotice.h"
#include "cloud/models/CloudPetListing.h"
#include "cloud/models/CloudStreetHouse.h"
#include "cloud/models/CloudFriend.h"
#include "cloud/models/CloudItem.h"
#include "cloud/models/CloudRequest.h"
#include "cloud/models/CloudWork.h"
#include "cloud/CloudPet.h"
#include "studio/StudioRoute.h"

#include <ObjectPackage.h>

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class CloudBackup;
class CloudHall;
class CloudMarket;
class CloudSocial;
class Shelf;
struct ShareRequest;

namespace PreviewFixtures {

// The sample user's address, at a domain reserved for examples.
QString sampleEmail();
// The sample invitation and gift codes, in the letters and numbers of invitation codes.
QString sampleInviteCode();
QString sampleGiftCode();
// The demo pet's cloud id, which the "teach-moves" rights are kept under.
QString demoPetCloudId();

// The price catalogue, the same in every account state; its founder bonus ends 30 days after now.
CloudCatalog catalog(const QDateTime& now);
// The account's fields for the value of TARVEL_PREVIEW: "out" signed out with the catalogue alone,
// "pending" pending, anything else active. The rights hold the demo pet's plan only with the
// route "teach-moves".
CloudAccount::Fixtures account(const QString& value, const std::optional<QString>& route, const QDateTime& now);

std::vector<CloudWork> works(const QDateTime& now);
// The works the user wrote (`mine.author`), in order.
std::vector<CloudWork> ownWorks(const std::vector<CloudWork>& works);
std::vector<CloudNotice> notices(const QDateTime& now);

struct Social {
    QString friendCode;
    std::vector<CloudStreetHouse> street;
    std::vector<CloudFriend> friends;
    std::vector<CloudRequest> incoming;
    std::vector<CloudItem> items;
};
Social social(const QDateTime& now);

std::vector<CloudPetListing> listings(const QDateTime& now);
std::vector<CloudLitter> litters(const QDateTime& now);
CloudLitterRules litterRules();
std::vector<CloudKeptPet> kept();
// The demo pet's cloud record, written by the "teach" routes.
CloudPet demoPetRecord();

} // namespace PreviewFixtures

// Where the fixtures go. Null stores and empty hooks are skipped.
struct PreviewTargets {
    CloudAccount* account = nullptr;
    CloudMarket* market = nullptr;
    CloudSocial* social = nullptr;
    CloudHall* hall = nullptr;
    // The litters and their rules.
    std::function<void(std::vector<CloudLitter>, CloudLitterRules)> litters;
    // The starter pieces (the "share" route) and the install of the demo pet ("teach" routes).
    Shelf* shelf = nullptr;
    std::function<void(ShareRequest)> share;
    std::function<void(StudioRoute)> routeStudio;
    // The demo pet package of the app's resources; none when it cannot be read.
    std::function<std::optional<TarvelKit::ObjectPackage>()> demoPet;
    CloudBackup* backup = nullptr;
};

// Assigns the fixtures for `value` (TARVEL_PREVIEW; none: nothing at all) and acts on `route`
// (TARVEL_PREVIEW_ROUTE: "share", "teach", "teach-moves"; any other route is left to the views
// that read it). `now` is read once from `clock`. Never throws.
void applyPreviewFixtures(const std::optional<QString>& value, const std::optional<QString>& route,
                          const Clock& clock, const PreviewTargets& targets);

// The app's: the process's preview switches, the system clock and the shared stores.
void applyPreviewFixtures();
