/*
 * Simulates a market where users list saved pets for coins and others adopt them. Listings, sales
 * not yet reported and unfinished moves are kept in this object, while balances come from the
 * account fake, pet records from the backup fake and file bytes from the cloud's buckets. An
 * adoption removes the listing, settles the coins, marks the sale and then hands the pet over,
 * either at once or, when `moving` is not empty, at the buyer's next "market/pet-files" request.
 * The seller's client hears of sales through "pets_gone".
 */
#include "FakeHallBackend.h"

#include "FakeAccountBackend.h"
#include "FakeBackupBackend.h"

#include "Files.h"
#include "ObjectPackage.h"
#include "ZipWriter.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <algorithm>

using Request = FakeCloud::Request;
using Caller = FakeCloud::Caller;
using Reply = FakeCloud::Reply;

namespace {

// Throws for a missing or non-string field, but lets an empty string through. Handlers call it
// before they change anything, so a malformed request has no effect.
QString hallText(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toString();
}

} // namespace

// The other three fakes are shared with the test, not owned, and must outlive the handlers that
// install() registers.
FakeHallBackend::FakeHallBackend(FakeCloud& cloud, FakeAccountBackend& account, FakeBackupBackend& backup, QObject* parent)
    : QObject(parent), m_cloud(cloud), m_account(account), m_backup(backup)
{
}

// Makes none of the checks of "list_pet", which calls this after its own. A field given in `pet`
// wins over the saved record, and that over a fallback: "miso" without a saved code or name is
// listed with code "MISO" and name "miso".
QString FakeHallBackend::addListing(const QString& seller, const QString& petId, qint64 price, const QString& note,
                                    QJsonObject pet)
{
    const FakeBackupBackend::Pet& saved = m_backup.pet(seller, petId);
    // Set whatever `pet` held, unlike the fields below, so the shown id agrees with the one used
    // to unlist and move the pet.
    pet.insert(QStringLiteral("id"), petId);
    if (!pet.contains(QStringLiteral("code")))
        pet.insert(QStringLiteral("code"), saved.code.isEmpty() ? petId.toUpper() : saved.code);
    if (!pet.contains(QStringLiteral("name")))
        pet.insert(QStringLiteral("name"), saved.name.isEmpty() ? petId : saved.name);
    // The pet's details as its owner's last backup sent them.
    if (!pet.contains(QStringLiteral("species")) && saved.species)
        pet.insert(QStringLiteral("species"), *saved.species);
    if (!pet.contains(QStringLiteral("breed")) && saved.breed)
        pet.insert(QStringLiteral("breed"), *saved.breed);
    if (!pet.contains(QStringLiteral("sex")) && saved.sex)
        pet.insert(QStringLiteral("sex"), *saved.sex);
    if (!pet.contains(QStringLiteral("tier"))) {
        const auto& plans = m_account.user(seller).pets;
        // A pet without a plan, or with an entry that has no value, is listed without a tier.
        if (const auto plan = plans.find(petId); plan != plans.end() && plan->second)
            pet.insert(QStringLiteral("tier"), *plan->second);
    }
    // Only the portrait is shown to others, not the package. "files" is inserted even without a
    // portrait, as an empty object.
    if (!pet.contains(QStringLiteral("files"))) {
        QJsonObject files;
        for (const FakeBackupBackend::File& file : saved.files)
            if (file.kind == u"portrait")
                files.insert(QStringLiteral("portrait"),
                             QJsonObject{{"store", file.store}, {"path", file.path}, {"bytes", file.bytes}});
        pet.insert(QStringLiteral("files"), files);
    }
    // A pet has at most one listing. Listing it again drops the old one and makes a new id, so a
    // buyer still holding the old id gets "listing_gone".
    std::erase_if(m_listings, [&](const Listing& l) { return l.petId == petId; });
    Listing listing{QStringLiteral("listing-%1").arg(++m_made),
                    seller,
                    m_names.count(seller) ? m_names.at(seller) : QStringLiteral("Somebody"),
                    petId,
                    price,
                    note,
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                    pet};
    // Put in front, so the list runs from newest to oldest, the order "pet_listings" keeps.
    m_listings.insert(m_listings.begin(), listing);
    return listing.id;
}

// Gives `owner` a pet as if a backup had saved it: an archive in both buckets and a record naming
// the files. The package is edited in a temporary copy, so `packageFolder` stays as it was. No
// listing is made, but the "package" file lets the pet pass the check in "list_pet".
void FakeHallBackend::seedSavedPet(const QString& owner, const QString& petId, const QString& name,
                                   const QString& packageFolder, const QString& temporary,
                                   const std::optional<TarvelKit::PetCard>& card)
{
    const QString work = TarvelKit::makeWorkFolder(temporary, QStringLiteral("tarvel-fake-hall-"));
    const QString copy = work + QStringLiteral("/") + petId;
    TarvelKit::copyTree(packageFolder, copy);
    // The copy takes on the new pet's identity before it is packed: for "miso" the object id
    // becomes "me/miso".
    TarvelKit::ObjectPackage package = TarvelKit::ObjectPackage::load(copy);
    package.manifest.id = TarvelKit::ObjectID(QStringLiteral("me/") + petId);
    package.manifest.name = TarvelKit::LocalizedText{{QStringLiteral("en"), name}};
    if (!package.manifest.hasTag(QStringLiteral("pet")))
        package.manifest.tags.push_back(QStringLiteral("pet"));
    package.save();
    // Has to be written before the folder is zipped, or the archive would lack it.
    if (card)
        TarvelKit::writeFileAtomically(copy + QStringLiteral("/card.json"), card->encode().serialized());
    QDir().mkpath(copy + QStringLiteral("/source"));
    // The code here must equal the one put in the record below, for example "TP-MISO" for "miso".
    TarvelKit::writeFileAtomically(copy + QStringLiteral("/source/cloud.json"),
                                   QJsonDocument(QJsonObject{{"id", petId}, {"code", "TP-" + petId.toUpper()}})
                                       .toJson(QJsonDocument::Compact));
    // Placed beside the copied folder, not inside it, so the archive does not take itself in.
    const QString zip = work + QStringLiteral("/package.zip");
    const TarvelKit::ZipWriter::Written written = TarvelKit::ZipWriter::writeFolder(copy, zip);
    // The owner must be the first path segment, since transfer() replaces everything before the
    // first "/".
    const QString path = owner + QStringLiteral("/") + petId + QStringLiteral("/package.zip");
    const QByteArray bytes = TarvelKit::readFile(zip);
    m_cloud.putObject(QStringLiteral("pet-vault"), path, bytes);
    // The same archive is its ticket for visits.
    const QString visitorPath = owner + QStringLiteral("/") + petId + QStringLiteral("/visitor.zip");
    m_cloud.putObject(QStringLiteral("pet-media"), visitorPath, bytes);
    // The work folder can go now because the archive's bytes are already in memory.
    TarvelKit::removeQuietly(work);
    FakeBackupBackend::Pet& pet = m_backup.pet(owner, petId);
    pet.name = name;
    pet.code = QStringLiteral("TP-") + petId.toUpper();
    pet.localObjectId = package.manifest.id.rawValue;
    // Without a card, the details already in the record are kept; with one, a missing sex clears
    // the old value.
    if (card) {
        pet.species = card->species;
        pet.breed = card->breed;
        pet.sex = card->sex ? std::optional<QString>(TarvelKit::PetCard::text(*card->sex)) : std::nullopt;
    }
    // transfer() gets the bucket's name by removing "supabase:" from the store, so it must name
    // the bucket the bytes were put in above.
    pet.files.push_back(FakeBackupBackend::File{QStringLiteral("package"), QStringLiteral("supabase:pet-vault"), path,
                                                written.bytes, std::nullopt});
    pet.files.push_back(FakeBackupBackend::File{QStringLiteral("visitor"), QStringLiteral("supabase:pet-media"),
                                                visitorPath, written.bytes, std::nullopt});
}

// Builds the view of one caller: "mine" depends on who asks, and the seller appears by name, not
// by user id. An empty note is left out.
QJsonObject FakeHallBackend::listed(const Listing& listing, const QString& caller) const
{
    QJsonObject out{{"id", listing.id},
                    {"price_coins", listing.price},
                    {"listed_at", listing.listedAt},
                    {"seller", listing.sellerName},
                    {"mine", listing.seller == caller},
                    {"pet", listing.pet}};
    if (!listing.note.isEmpty())
        out.insert(QStringLiteral("note"), listing.note);
    return out;
}

// Moves the backup record and copies the file bytes to paths under the new owner; the objects at
// the old paths are not removed.
void FakeHallBackend::transfer(const QString& from, const QString& to, const QString& petId)
{
    auto& sellers = m_backup.pets(from);
    auto found = sellers.find(petId);
    // A pet the seller no longer has is skipped without a signal.
    if (found == sellers.end())
        return;
    // Copied first, because erasing the entry invalidates `found`.
    FakeBackupBackend::Pet pet = found->second;
    sellers.erase(found);
    for (FakeBackupBackend::File& file : pet.files) {
        const QString bucket = QString(file.store).remove(QStringLiteral("supabase:"));
        // Keeps the path from its first "/" on: "u1/miso/package.zip" moved to "u2" becomes
        // "u2/miso/package.zip".
        const QString moved = to + file.path.mid(file.path.indexOf(u'/'));
        if (std::optional<QByteArray> bytes = m_cloud.object(bucket, file.path))
            m_cloud.putObject(bucket, moved, *bytes);
        file.path = moved;
    }
    m_backup.pets(to)[petId] = pet;
    // Emitted last, when the new owner's record and files can already be read.
    emit adopted(to, petId);
}

// Only "pet_listings" is open to callers without a user, so it alone copes with an empty id; the
// other handlers dereference c.userId and need a signed-in caller.
void FakeHallBackend::install()
{
    m_cloud.addRPC(
        QStringLiteral("pet_listings"),
        [this](const Request& r, const Caller& c) {
            const qint64 limit = r.json().value(QStringLiteral("p_limit")).toInteger(120);
            const QString caller = c.userId.value_or(QString());
            QJsonArray out;
            // The first pass takes the caller's own listings, the second everyone else's, and both
            // count towards the limit. With a limit of 2 and listings A (other), B (own), C
            // (other), the answer is B, A. Without a user the first pass finds nothing.
            for (int own = 1; own >= 0; --own)
                for (const Listing& listing : m_listings)
                    if ((!caller.isEmpty() && listing.seller == caller) == bool(own) && out.size() < limit)
                        out.append(listed(listing, caller));
            return Reply::json(out);
        },
        FakeCloud::Access::anyone);

    m_cloud.addRPC(QStringLiteral("list_pet"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString petId = hallText(body, "p_pet");
        const QString note = hallText(body, "p_note");
        const QJsonValue price = body.value(QStringLiteral("p_price"));
        // A price sent as text, even "500", is a malformed request and not a bad price.
        if (!price.isDouble())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        // Both bounds are allowed prices. toInteger() gives 0 for a fraction such as 150.5, which
        // is therefore refused here.
        if (price.toInteger() < 100 || price.toInteger() > 50000)
            throw FakeCloud::Failure{400, QStringLiteral("bad_price")};
        // A pet the user got through an offer cannot be listed.
        for (const auto& [offer, adopted] : m_account.user(*c.userId).adopted)
            if (adopted == petId)
                throw FakeCloud::Failure{400, QStringLiteral("official_pet")};
        const auto& mine = m_backup.pets(*c.userId);
        const auto pet = mine.find(petId);
        // A record alone is not enough; one of its files must be the package.
        const bool saved = pet != mine.end()
                           && std::any_of(pet->second.files.begin(), pet->second.files.end(),
                                          [](const FakeBackupBackend::File& f) { return f.kind == u"package"; });
        if (!saved)
            throw FakeCloud::Failure{400, QStringLiteral("pet_not_saved")};
        addListing(*c.userId, petId, price.toInteger(), note);
        return Reply{204, {}};
    });

    m_cloud.addRPC(QStringLiteral("unlist_pet"), [this](const Request& r, const Caller& c) {
        const QString petId = hallText(r.json(), "p_pet");
        // Both pet and seller must match, so someone else's listing stays; the answer is 204 even
        // when nothing was removed.
        std::erase_if(m_listings, [&](const Listing& l) { return l.petId == petId && l.seller == *c.userId; });
        return Reply{204, {}};
    });

    m_cloud.addRPC(QStringLiteral("pets_gone"), [this](const Request& r, const Caller& c) {
        const QJsonValue ids = r.json().value(QStringLiteral("p_ids"));
        if (!ids.isArray())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        // Every sale of the caller's not told yet, whether or not the caller asked about that pet.
        QJsonArray out;
        for (const QString& id : m_sold[*c.userId])
            out.append(QJsonObject{{"id", id}, {"name", m_petNames.count(id) ? m_petNames.at(id) : id}});
        // Forgotten once reported, so each sale is told a single time.
        m_sold.erase(*c.userId);
        return Reply::json(out);
    });

    m_cloud.addFunction(QStringLiteral("market/adopt-pet"), [this](const Request& r, const Caller& c) {
        const QString listingId = hallText(r.json(), "listing_id");
        const auto found = std::find_if(m_listings.begin(), m_listings.end(),
                                        [&](const Listing& l) { return l.id == listingId; });
        // All refusals come before the first change, so a failed adoption leaves listing and coins
        // untouched.
        if (found == m_listings.end())
            throw FakeCloud::Failure{404, QStringLiteral("listing_gone")};
        if (found->seller == *c.userId)
            throw FakeCloud::Failure{400, QStringLiteral("own_listing")};
        FakeAccountBackend::User& buyer = m_account.user(*c.userId);
        // A balance equal to the price is enough.
        if (buyer.coins < found->price)
            throw FakeCloud::Failure{402, QStringLiteral("insufficient_coins")};
        // A copy, since the erase below invalidates `found` and the rest still needs the listing.
        const Listing listing = *found;
        m_listings.erase(found);
        m_account.moveCoins(*c.userId, -listing.price, QStringLiteral("adoption"));
        // A tenth is held back, rounded down by the integer division: at a price of 155 the buyer
        // pays 155, 15 are kept and the seller gets 140.
        m_account.moveCoins(listing.seller, listing.price - listing.price * 10 / 100, QStringLiteral("adoption_sale"));
        markSold(listing.seller, listing.petId, listing.pet.value(QStringLiteral("name")).toString());
        if (moving.isEmpty())
            transfer(listing.seller, *c.userId, listing.petId);
        else
            m_pending[listing.petId] = {listing.seller, *c.userId};
        return Reply::json(QJsonObject{{"pet", listing.petId}, {"moving", QJsonArray::fromStringList(moving)}});
    });

    m_cloud.addFunction(QStringLiteral("market/pet-files"), [this](const Request& r, const Caller& c) {
        const QString petId = hallText(r.json(), "pet_id");
        // Only the recorded buyer can complete the move; other callers, and a repeated request,
        // get the same answer with nothing moved.
        if (auto pending = m_pending.find(petId); pending != m_pending.end() && pending->second.second == *c.userId) {
            transfer(pending->second.first, pending->second.second, petId);
            // Erased after the transfer, which takes the two user ids by reference from this
            // entry.
            m_pending.erase(pending);
        }
        return Reply::json(QJsonObject{{"pet", petId}, {"moving", QJsonArray{}}});
    });
}
