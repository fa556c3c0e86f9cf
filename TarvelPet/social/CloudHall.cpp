#include "CloudHall.h"

#include "base/Composed.h"
#include "base/PersonScope.h"
#include "base/StoreProblem.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "backup/CloudBackup.h"
#include "cloud/CloudClient.h"
#include "cloud/SpendingOutcome.h"
#include "base/CloudError.h"
#include "cloud/models/CloudRecord.h"
#include "generation/PetForge.h"
#include "base/Analytics.h"
#include "base/Preview.h"
#include "world/Shelf.h"

#include <algorithm>
#include <QQmlEngine>
#include <QStringList>

using namespace TarvelKit;

namespace {

// The reply of "market/adopt-pet" and "market/pet-files".
struct HallAdoptReply {
    QString pet;
    QStringList moving;
    static HallAdoptReply decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        return HallAdoptReply{r.required<QString>(QStringLiteral("pet")), r.required<QStringList>(QStringLiteral("moving"))};
    }
};

// One element of the "pets_gone" reply.
struct HallGonePet {
    QString id;
    QString name;
    static HallGonePet decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        return HallGonePet{r.required<QString>(QStringLiteral("id")), r.required<QString>(QStringLiteral("name"))};
    }
};

// A pet of this computer that may have been adopted: its package and its cloud id.
struct HallCandidate {
    ObjectID manifestId;
    QString cloudId;
};

} // namespace

CloudHall::CloudHall(CloudClient& client, Environment environment, QObject* parent)
    : QObject(parent), m_client(client), m_environment(std::move(environment))
{
    if (CloudAccount* followed = m_environment.account) {
        connect(followed, &CloudAccount::stateChanged, this, &CloudHall::followAccount);
        connect(followed, &CloudAccount::meChanged, this, &CloudHall::followAccount);
        m_user = signedInUser();
    }
    // The listings stay (the Hall is everyone's), but none reads as the next person's own, and
    // a farewell said to the person who left is not said to the next.
    PersonScope::shared().join(this, QStringLiteral("hall"), [this] {
        m_user.clear();
        ++m_refreshRound;
        std::vector<CloudPetListing> listings = m_listings;
        for (CloudPetListing& listing : listings)
            listing.mine = false;
        setListings(std::move(listings));
        setFarewell(std::nullopt);
    }, [this] { return personState(); });
}

QString CloudHall::personState() const
{
    int mine = 0;
    for (const CloudPetListing& listing : m_listings)
        mine += listing.mine ? 1 : 0;
    return QStringLiteral("mine %1 farewell '%2'").arg(mine).arg(m_farewell.value_or(QString()));
}

CloudHall::~CloudHall()
{
    *m_alive = false;
}

CloudHall& CloudHall::shared()
{
    return Composed<CloudHall>::instance();
}

CloudHall* CloudHall::create(QQmlEngine*, QJSEngine*)
{
    CloudHall* hall = &shared();
    QQmlEngine::setObjectOwnership(hall, QQmlEngine::CppOwnership);
    return hall;
}

// ---- helpers ----

bool CloudHall::preview() const
{
    return m_environment.isPreview ? m_environment.isPreview() : isPreview();
}

CloudAccount& CloudHall::account() const
{
    return m_environment.account ? *m_environment.account : CloudAccount::shared();
}

CloudBackup& CloudHall::backup() const
{
    return m_environment.backup ? *m_environment.backup : CloudBackup::shared();
}

Shelf& CloudHall::shelf() const
{
    return *m_environment.shelf;
}

bool CloudHall::accountActive() const
{
    return account().state() == CloudAccount::State::active;
}

QString CloudHall::signedInUser() const
{
    if (account().state() == CloudAccount::State::signedOut)
        return {};
    if (const std::optional<CloudMe>& me = account().me())
        return me->userId;
    const std::optional<CloudSession>& session = m_client.stored();
    return session ? session->userId : QString();
}

bool CloudHall::usersOwn(const ObjectPackage& package) const
{
    return account().ownsPackage(package);
}

void CloudHall::followAccount()
{
    const QString user = signedInUser();
    if (user == m_user)
        return;
    m_user = user;
    // A reply in flight was asked for the previous user.
    ++m_refreshRound;
    std::vector<CloudPetListing> listings = m_listings;
    for (CloudPetListing& listing : listings)
        listing.mine = false;
    setListings(std::move(listings));
}

void CloudHall::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_environment.capture)
        m_environment.capture(event, properties);
}

QString CloudHall::notArrivedSentence()
{
    return tr("It's yours, but it hasn't arrived yet. Open Account › Pets to bring it home.");
}

QString CloudHall::message(std::exception_ptr error)
{
    // Nobody to be told: the person left, or the caller cancelled.
    if (StoreProblem::untold(error))
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& failure) {
        if (failure.kind() == CloudError::Kind::server) {
            const QString& code = failure.code();
            if (code == u"listing_gone")
                return tr("Somebody else gave this pet a home first.");
            if (code == u"own_listing")
                return tr("This one is yours.");
            if (code == u"official_pet")
                return tr("An official pet can't be passed on.");
            if (code == u"pet_not_saved")
                return tr("Save this pet to your account first, then try again.");
            if (code == u"too_soon")
                return tr("A pet that just arrived stays at least a week before it can move again.");
            if (code == u"bad_price")
                return tr("Ask between %1 and %2 paw coins.").arg(lowestPrice).arg(highestPrice);
        }
        return failure.message();
    } catch (...) {
        return describeFailure(std::current_exception());
    }
}

// ---- listings ----

QCoro::Task<> CloudHall::refresh()
{
    if (preview())
        co_return;
    auto alive = m_alive;
    const quint64 round = ++m_refreshRound;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> asking = m_client.rpc(QStringLiteral("pet_listings"),
                                                      jsonObject(QStringLiteral("p_limit"), JSONValue(double(listingLimit))),
                                                      accountActive());
        bytes = co_await std::move(asking);
    } catch (...) {
        co_return;
    }
    // A refresh started after this one answers for the hall.
    if (!*alive || round != m_refreshRound)
        co_return;
    try {
        setListings(decodeCloudReply<std::vector<CloudPetListing>>(bytes));
    } catch (...) {
    }
    setLoaded();
}

std::optional<CloudPetListing> CloudHall::myListing(const ObjectPackage& package) const
{
    const std::optional<CloudPet> record = CloudPet::read(package);
    if (!record || !account().ownsPet(*record))
        return std::nullopt;
    for (const CloudPetListing& listing : m_listings)
        if (listing.mine && listing.pet.id == record->id)
            return listing;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> CloudHall::list(ObjectPackage package, qint64 price, QString note)
{
    if (!usersOwn(package)) {
        // Nobody signed in: the pet may well be theirs once they sign in, which comes first.
        if (account().person().isEmpty())
            co_return CloudError(CloudError::Kind::notSignedIn).message();
        co_return tr("This pet belongs to another account, so it can't be rehomed from this one.");
    }
    auto alive = m_alive;
    // Begun for the person signed in now: it goes no further once they have left.
    const PersonScope::Token scope = PersonScope::shared().token();
    CloudPet record;
    try {
        QCoro::Task<CloudPet> registering = m_environment.registrar.client
                                                ? registeredCloudPet(package, m_environment.registrar)
                                                : registeredCloudPet(package);
        record = co_await std::move(registering);
    } catch (...) {
        co_return message(std::current_exception());
    }
    if (!*alive || !scope.open())
        co_return std::nullopt;
    // This pet's own backup decides, never a sentence another one left behind.
    QCoro::Task<CloudBackup::Outcome> backingUp = backup().backUp(package.manifest.id);
    const CloudBackup::Outcome saved = co_await std::move(backingUp);
    if (!*alive || !scope.open())
        co_return std::nullopt;
    if (saved)
        co_return saved;
    try {
        JSONValue::Object body;
        body[QStringLiteral("p_pet")] = JSONValue(record.id);
        body[QStringLiteral("p_price")] = JSONValue(double(price));
        body[QStringLiteral("p_note")] = JSONValue(note);
        QCoro::Task<QByteArray> listing = m_client.rpc(QStringLiteral("list_pet"), std::move(body), true);
        co_await std::move(listing);
    } catch (...) {
        co_return message(std::current_exception());
    }
    if (!*alive || !scope.open())
        co_return std::nullopt;
    capture(QStringLiteral("pet_listed"), {{QStringLiteral("price"), price}});
    co_await refresh();
    co_return std::nullopt;
}

QCoro::Task<> CloudHall::postUnlist(QString cloudId)
{
    auto alive = m_alive;
    // Begun for the person signed in now: it goes no further once they have left.
    const PersonScope::Token scope = PersonScope::shared().token();
    try {
        QCoro::Task<QByteArray> unlisting = m_client.rpc(QStringLiteral("unlist_pet"),
                                                         jsonObject(QStringLiteral("p_pet"), JSONValue(cloudId)), true);
        co_await std::move(unlisting);
    } catch (...) {
        // Dropped: the refreshed listings show whether it is still listed.
    }
    if (*alive && scope.open())
        co_await refresh();
}

QCoro::Task<> CloudHall::unlist(ObjectPackage package)
{
    const std::optional<CloudPet> record = CloudPet::read(package);
    if (!record || !account().ownsPet(*record))
        co_return;
    co_await postUnlist(record->id);
}

QCoro::Task<> CloudHall::unlistPet(QString cloudId)
{
    if (cloudId.isEmpty())
        co_return;
    co_await postUnlist(std::move(cloudId));
}

// ---- adopting ----

namespace {

// The codes "market/adopt-pet" refuses with: the adoption did not happen.
const QStringList& adoptRefusals()
{
    static const QStringList codes = {QStringLiteral("listing_gone"), QStringLiteral("own_listing"),
                                      QStringLiteral("official_pet"), QStringLiteral("pet_not_saved"),
                                      QStringLiteral("too_soon"),     QStringLiteral("bad_price")};
    return codes;
}

bool isListingGone(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        return error.kind() == CloudError::Kind::server && error.code() == u"listing_gone";
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<CloudHall::AdoptOutcome> CloudHall::adopt(CloudPetListing listing, std::function<void(const QString&)> checking)
{
    auto alive = m_alive;
    // Begun for the person signed in now: it goes no further once they have left.
    const PersonScope::Token scope = PersonScope::shared().token();
    // Coins are spent: through the account store's one gate, as every purchase is, so that no
    // other purchase is under way meanwhile and the client sends it only with the pass.
    std::optional<CloudAccount::PurchasePass> pass = account().beginPurchase(QStringLiteral("hall"));
    if (!pass)
        co_return AdoptOutcome{Adoption::failed, account().purchaseRefusal().value_or(QString())};
    HallAdoptReply reply;
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> adopting =
            m_client.function(QStringLiteral("market/adopt-pet"),
                              jsonObject(QStringLiteral("listing_id"), JSONValue(listing.id)), pass->spending());
        const QByteArray bytes = co_await std::move(adopting);
        reply = decodeCloudReply<HallAdoptReply>(bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    // No answer to read, or "listing_gone" (perhaps to an adoption of theirs whose answer was lost
    // before): the pet may be theirs all the same.
    if (failure) {
        const bool unheard = spendingOutcomeUnknown(failure, adoptRefusals());
        if (!unheard && !isListingGone(failure))
            co_return AdoptOutcome{Adoption::failed, message(failure)};
        // The coins may be spent and the pet theirs: what their account shows now decides, never
        // a guess of "it failed" or "somebody else". Until it has been read, this is still the
        // purchase under way.
        if (unheard && checking)
            checking(unheardSentence());
        QCoro::Task<bool> looking = adoptedMeanwhile(listing.pet.id);
        const bool theirs = co_await std::move(looking);
        if (!*alive || !scope.open())
            co_return AdoptOutcome{Adoption::failed, QString()};
        pass.reset();
        if (!theirs) {
            co_await refresh();
            co_return AdoptOutcome{Adoption::failed, unheard ? unheardNotShownSentence() : message(failure)};
        }
        reply = HallAdoptReply{listing.pet.id, {}};
    }
    pass.reset();
    if (!*alive || !scope.open())
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence()};
    // From here on the coins are spent and the pet is the user's.
    capture(QStringLiteral("pet_adopted_from_hall"),
            {{QStringLiteral("price"), listing.priceCoins}, {QStringLiteral("kitten"), listing.pet.isKitten()}});
    AdoptOutcome outcome;
    if (!reply.moving.isEmpty()) {
        try {
            QCoro::Task<QByteArray> moving = m_client.function(QStringLiteral("market/pet-files"),
                                                               jsonObject(QStringLiteral("pet_id"), JSONValue(reply.pet)));
            const QByteArray bytes = co_await std::move(moving);
            reply = decodeCloudReply<HallAdoptReply>(bytes);
        } catch (...) {
            outcome = AdoptOutcome{Adoption::notHome, notArrivedSentence()};
        }
    }
    if (!*alive || !scope.open())
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence()};
    if (!outcome.sentence) {
        QCoro::Task<AdoptOutcome> bringing = bringHome(reply.pet);
        outcome = co_await std::move(bringing);
    }
    if (*alive && scope.open())
        co_await refresh();
    co_return outcome;
}

QCoro::Task<bool> CloudHall::adoptedMeanwhile(QString petId)
{
    auto alive = m_alive;
    const PersonScope::Token scope = PersonScope::shared().token();
    // The balance as the backend has it now, whatever happened.
    QCoro::Task<> refreshingAccount = account().refresh();
    co_await std::move(refreshingAccount);
    if (!*alive || !scope.open())
        co_return false;
    // Its files may still be on their way to the person: asking for them is harmless when they
    // have come, and refused when the pet is not theirs.
    try {
        QCoro::Task<QByteArray> moving =
            m_client.function(QStringLiteral("market/pet-files"), jsonObject(QStringLiteral("pet_id"), JSONValue(petId)));
        co_await std::move(moving);
    } catch (...) {
    }
    if (!*alive || !scope.open())
        co_return false;
    QCoro::Task<> refreshingKept = backup().refresh();
    co_await std::move(refreshingKept);
    if (!*alive || !scope.open())
        co_return false;
    const std::vector<CloudKeptPet>& kept = backup().kept();
    co_return std::any_of(kept.begin(), kept.end(), [&petId](const CloudKeptPet& pet) { return pet.id == petId; });
}

QCoro::Task<CloudHall::AdoptOutcome> CloudHall::bringHome(QString petId)
{
    auto alive = m_alive;
    // Begun for the person signed in now: it goes no further once they have left.
    const PersonScope::Token scope = PersonScope::shared().token();
    QCoro::Task<> refreshingAccount = account().refresh();
    co_await std::move(refreshingAccount);
    if (!*alive || !scope.open())
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence()};
    // Adopted from a person who kept it on this computer: the copy here is the pet, theirs now.
    if (std::optional<AdoptOutcome> here = takeOver(petId))
        co_return *here;
    QCoro::Task<> refreshingKept = backup().refresh();
    co_await std::move(refreshingKept);
    if (!*alive || !scope.open())
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence()};
    std::optional<CloudKeptPet> kept;
    for (const CloudKeptPet& pet : backup().kept())
        if (pet.id == petId) {
            kept = pet;
            break;
        }
    if (!kept)
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence()};
    QCoro::Task<CloudBackup::Outcome> restoring = backup().restore(*kept);
    const CloudBackup::Outcome restored = co_await std::move(restoring);
    if (!*alive || !scope.open())
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence()};
    if (restored)
        co_return AdoptOutcome{Adoption::notHome, notArrivedSentence() + u' ' + *restored};
    co_return AdoptOutcome{Adoption::home, std::nullopt};
}

std::optional<CloudHall::AdoptOutcome> CloudHall::takeOver(const QString& petId)
{
    const QString person = account().person();
    if (person.isEmpty())
        return std::nullopt;
    for (const ObjectPackage& package : shelf().userTemplates()) {
        const std::optional<CloudPet> record = CloudPet::read(package);
        if (!record || record->id != petId)
            continue;
        const ObjectID id = package.manifest.id;
        if (record->owner != person) {
            // The backend has moved the pet to this person: its record here comes to name them, so
            // that it is theirs on this computer too and no install of it is refused for its last
            // owner's sake. A hand-over on the backend's word, not the person's change of another
            // account's pet (which the owner rule refuses): only the record's owner.
            CloudPet theirs = *record;
            theirs.owner = person;
            try {
                shelf().changePackage(
                    id, [&theirs](ObjectPackage& current) { CloudPet::write(theirs, current.root()); },
                    Shelf::Writer::handover);
            } catch (...) {
                return AdoptOutcome{Adoption::notHome,
                                    notArrivedSentence() + u' ' + describeFailure(std::current_exception())};
            }
        }
        if (shelf().instancesOf(id).empty())
            shelf().place(id);
        return AdoptOutcome{Adoption::home, std::nullopt};
    }
    return std::nullopt;
}

// ---- sending off ----

QCoro::Task<> CloudHall::sendOffSoldPets()
{
    if (!accountActive())
        co_return;
    auto alive = m_alive;
    // Begun for the person signed in now: it goes no further once they have left.
    const PersonScope::Token scope = PersonScope::shared().token();
    std::vector<HallCandidate> candidates;
    for (const ObjectPackage& package : shelf().userTemplates()) {
        if (!package.manifest.hasTag(QStringLiteral("pet")))
            continue;
        const std::optional<CloudPet> record = CloudPet::read(package);
        // Official pets came from the adoption centre and can never be passed on; another
        // account's pets are that account's to send off.
        if (!record || record->adoptedFrom || !account().ownsPet(*record))
            continue;
        candidates.push_back(HallCandidate{package.manifest.id, record->id});
    }
    if (candidates.empty())
        co_return;
    JSONValue::Array ids;
    for (const HallCandidate& c : candidates)
        ids.push_back(JSONValue(c.cloudId));
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> asking =
            m_client.rpc(QStringLiteral("pets_gone"), jsonObject(QStringLiteral("p_ids"), JSONValue(std::move(ids))), true);
        bytes = co_await std::move(asking);
    } catch (...) {
        co_return;
    }
    if (!*alive || !scope.open())
        co_return;
    std::vector<HallGonePet> gone;
    try {
        gone = decodeCloudReply<std::vector<HallGonePet>>(bytes);
    } catch (...) {
    }
    if (gone.empty())
        co_return;
    QStringList names;
    for (const HallGonePet& pet : gone) {
        names.append(pet.name);
        const auto match = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const HallCandidate& c) { return c.cloudId == pet.id; });
        if (match == candidates.end())
            continue;
        if (m_environment.cancelWork)
            m_environment.cancelWork(match->manifestId);
        shelf().uninstall(match->manifestId); // to the Trash; reports its own failures
    }
    if (!scope.open())
        co_return;
    setFarewell(tr("%1 went to a new home. The paw coins are in your account.").arg(names.join(QStringLiteral(", "))));
    co_await refresh();
}

// ---- published fields ----

void CloudHall::loadFixtures(std::vector<CloudPetListing> listings)
{
    setListings(std::move(listings));
    setLoaded();
}

void CloudHall::refreshNow()
{
    startDetached(refresh());
}

void CloudHall::clearFarewell()
{
    setFarewell(std::nullopt);
}

QVariantList CloudHall::listingsForQml() const
{
    QVariantList out;
    for (const CloudPetListing& listing : m_listings)
        out.append(QVariant::fromValue(listing));
    return out;
}

void CloudHall::setListings(std::vector<CloudPetListing> listings)
{
    if (listings == m_listings)
        return;
    m_listings = std::move(listings);
    emit listingsChanged();
}

void CloudHall::setLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    emit loadedChanged();
}

void CloudHall::setFarewell(std::optional<QString> farewell)
{
    if (farewell == m_farewell)
        return;
    m_farewell = std::move(farewell);
    emit farewellChanged();
}

#include "moc_CloudHall.cpp"
