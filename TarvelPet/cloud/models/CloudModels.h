#pragma once

// The records the backend's replies decode into. Every cloud store decodes with these and only
// these: `decodeCloudReply<CloudMe>(bytes)`, `decodeCloudReply<std::vector<CloudWork>>(bytes)`.
//
// What a record is:
//   - A plain struct, one file pair per top-level record; nested records are structs of their
//     own named after the path (CloudMeCoins) and reached through the outer record
//     (CloudMe::Coins). Fields in the order of the wire tables, wire keys written out in decode().
//   - Decoded once by the rules of CloudRecord.h: required is present, not null and of its type;
//     optional is missing or null for none; no defaults; unknown keys ignored; map keys verbatim;
//     one bad element fails its list and the reply; every error names its key path.
//     Never encoded, never sent back.
//   - Equal over all fields in order (texts under canonical equivalence, kept as sent); qHash
//     where the record is hashable, over the same fields. State words ("active", "open", …)
//     stay plain texts, and their users compare them exactly.
//
// How records reach the views (QML), the one way later stores use:
//   Every record is a Q_GADGET value type. A store publishes a record as a property (or a
//   QList/QVariantList of them, or a list model for long lists) and QML reads the gadget's
//   read-only-by-intent properties under the field names (camelCase, as in C++):
//     - required texts, numbers, truth values, dates, text lists and nested records read as
//       themselves;
//     - an optional reads as undefined when it is absent (`work.version === undefined`), else as
//       its value;
//     - lists of records read as arrays of gadgets, maps as plain objects (keys verbatim),
//       JSON payloads as plain JS values;
//     - derived members the views need are properties too (`work.authorName`, `gift.id`,
//       `kitten.displayName`, `keptPet.packageFile`, `file.bucket`, `rules.averageSize`,
//       `invites.nextRung`), and readers that take an argument are invokable
//       (`notice.detailText("pet_name")`, `invites.have(rung)`).
//   QML never builds records and never writes them back.

#include "CloudAdoptable.h"
#include "CloudAdopted.h"
#include "CloudCatalog.h"
#include "CloudComment.h"
#include "CloudDashboard.h"
#include "CloudEntry.h"
#include "CloudFriend.h"
#include "CloudFriendsList.h"
#include "CloudGift.h"
#include "CloudGuest.h"
#include "CloudInvites.h"
#include "CloudItem.h"
#include "CloudKeptPet.h"
#include "CloudLitter.h"
#include "CloudLitterRules.h"
#include "CloudMe.h"
#include "CloudNotice.h"
#include "CloudNumbers.h"
#include "CloudPetCard.h"
#include "CloudPetListing.h"
#include "CloudPostcard.h"
#include "CloudPrices.h"
#include "CloudQuote.h"
#include "CloudRecord.h"
#include "CloudRequest.h"
#include "CloudRights.h"
#include "CloudStreetHouse.h"
#include "CloudTrainingJob.h"
#include "CloudVisit.h"
#include "CloudVouchers.h"
#include "CloudWork.h"
#include "CloudYear.h"
