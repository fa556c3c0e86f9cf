#include "CloudPet.h"

#include "base/AppLanguage.h"
#include "base/CloudError.h"
#include "base/Composed.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudFlight.h"
#include "cloud/models/CloudRecord.h"
#include "world/PetFiles.h"
#include "world/PetMaker.h"
#include "platform/Clock.h"
#include "world/Shelf.h"

#include <Files.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <cerrno>
#include <coroutine>
#include <exception>
#include <map>
#include <memory>
#include <vector>

using namespace TarvelKit;

CloudPet CloudPet::decode(const JSONDecoder& d)
{
    const KeyedReader k = d.keyed();
    return CloudPet{k.required<QString>(QStringLiteral("id")), k.required<QString>(QStringLiteral("code")),
                    k.optional<QString>(QStringLiteral("adoptedFrom")), k.optional<QString>(QStringLiteral("owner"))};
}

JSONValue CloudPet::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("code")] = code;
    putIfPresent(o, QStringLiteral("adoptedFrom"), adoptedFrom);
    putIfPresent(o, QStringLiteral("owner"), owner);
    return o;
}

std::optional<CloudPet> CloudPet::read(const ObjectPackage& package)
{
    const std::optional<QString> path = package.url(fileName());
    if (!path)
        return std::nullopt;
    try {
        return decodeJSON<CloudPet>(readFileWithin(*path)); // a record larger than a record is none
    } catch (const Error&) {
        return std::nullopt; // missing, unreadable or not a record: the pet is registered anew
    }
}

bool CloudPet::hasRecordFile(const ObjectPackage& package)
{
    const std::optional<QString> path = package.url(fileName());
    return path && QFileInfo::exists(*path);
}

void CloudPet::write(const CloudPet& record, const QString& folder)
{
    const QString path = QDir(folder).filePath(fileName());
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileError(QStringLiteral("create folder"), parent, errno ? errno : EIO);
    writeFileAtomically(path, record.encode().serialized(JSONFormat::compact()));
}

namespace {

// The registration reply: both keys required.
CloudPet decodeReply(const QByteArray& bytes)
{
    const JSONValue tree = JSONValue::parse(bytes);
    const CloudReader r{JSONDecoder(tree)};
    return CloudPet{r.required<QString>(QStringLiteral("id")), r.required<QString>(QStringLiteral("code")),
                    std::nullopt, std::nullopt};
}

// The card as the backend keeps it: dates as seconds since 1 January 2001.
JSONValue cardForBackend(const PetCard& card)
{
    JSONValue value = card.encode();
    JSONValue::Object* o = value.object();
    if (!o)
        return value;
    const auto date = [&](const QString& key, const std::optional<QDateTime>& when) {
        if (when)
            (*o)[key] = Clock::referenceSeconds(*when);
    };
    date(QStringLiteral("birthday"), card.birthday);
    date(QStringLiteral("cameHome"), card.cameHome);
    return value;
}

// One registration in flight for a package folder; the first caller runs it, later ones wait.
using RegistrationFlight = CloudFlight<CloudPet>;

std::map<QString, std::shared_ptr<RegistrationFlight>>& flights()
{
    static std::map<QString, std::shared_ptr<RegistrationFlight>> table;
    return table;
}

QString flightKey(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

QCoro::Task<CloudPet> registerPet(ObjectPackage package, CloudPetRegistrar registrar)
{
    const PetCard card = registrar.card ? registrar.card(package) : petCard(package);
    const QStringList languages = registrar.languages ? registrar.languages() : appLanguages();
    JSONValue::Object body = cloudPetRegistrationBody(package, card, languages);
    CloudClient& client = registrar.client ? *registrar.client : CloudClient::shared();
    // The maker is whoever is signed in now: the call belongs to their session (it ends with
    // Cancelled when another person signs in meanwhile), and the pet is theirs from here on.
    co_await client.loadStored();
    const std::optional<CloudSession> session = client.stored();
    if (!session)
        throw CloudError(CloudError::Kind::notSignedIn);
    const QString maker = session->userId;
    // Made here by another person: theirs to register, as it is theirs to change.
    if (PetMaker::hasFile(package)) {
        if (const std::optional<PetMaker> made = PetMaker::read(package); !made || made->person != maker)
            throw AnotherAccountsPet();
    }
    // An installed pet's record goes in through the world store's door, which is asked first, so
    // that another account's pet is not registered for this one at all.
    Shelf* store = registrar.shelf ? registrar.shelf : Composed<Shelf>::isMade() ? &Shelf::shared() : nullptr;
    const QPointer<Shelf> shelf(store);
    const ObjectID id = package.manifest.id;
    const std::optional<ObjectPackage> installed = shelf ? shelf->templateFor(id) : std::nullopt;
    if (installed && !shelf->mayChange(*installed))
        throw AnotherAccountsPet();
    QCoro::Task<QByteArray> posting = client.rpc(QStringLiteral("register_pet"), std::move(body), true);
    const QByteArray reply = co_await std::move(posting);
    CloudPet record = decodeReply(reply);
    record.owner = maker;
    if (!installed) {
        CloudPet::write(record, package.root()); // a folder no catalogue holds: nobody's pet yet
        co_return record;
    }
    // Gone meanwhile (with the app, or removed): there is no folder left to keep the record in.
    if (shelf)
        shelf->changePackage(
            id, [&record](ObjectPackage& current) { CloudPet::write(record, current.root()); },
            PackageWriter::person);
    co_return record;
}

} // namespace

JSONValue::Object cloudPetRegistrationBody(const ObjectPackage& package, const PetCard& card,
                                           const QStringList& languages)
{
    JSONValue::Object pet;
    pet[QStringLiteral("name")] = package.manifest.name.resolved(languages);
    pet[QStringLiteral("local_object_id")] = package.manifest.id.rawValue;
    putIfPresent(pet, QStringLiteral("species"), card.species);
    putIfPresent(pet, QStringLiteral("breed"), card.breed);
    if (card.sex)
        pet[QStringLiteral("sex")] = PetCard::text(*card.sex);
    try {
        JSONValue encoded = cardForBackend(card);
        if (encoded.isObject())
            pet[QStringLiteral("card")] = std::move(encoded);
    } catch (const Error&) {
        // A card that does not encode is left out.
    }
    return JSONValue::Object{{QStringLiteral("p_pet"), JSONValue(std::move(pet))}};
}

QCoro::Task<CloudPet> registeredCloudPet(ObjectPackage package)
{
    CloudPetRegistrar registrar;
    QCoro::Task<CloudPet> registering = registeredCloudPet(std::move(package), std::move(registrar));
    CloudPet record = co_await std::move(registering);
    co_return record;
}

QCoro::Task<CloudPet> registeredCloudPet(ObjectPackage package, CloudPetRegistrar registrar)
{
    const QString key = flightKey(package.root());
    std::shared_ptr<RegistrationFlight> running;
    if (auto it = flights().find(key); it != flights().end())
        running = it->second;
    if (running) {
        // Someone is registering this pet right now: share the outcome.
        co_await running->wait();
        if (running->error)
            std::rethrow_exception(running->error);
        CloudPet shared = *running->result;
        co_return shared;
    }
    if (std::optional<CloudPet> kept = CloudPet::read(package)) {
        if (kept->owner) {
            CloudClient* client = registrar.client ? registrar.client
                                  : Composed<CloudClient>::isMade() ? &CloudClient::shared()
                                                                    : nullptr;
            const std::optional<CloudSession> session = client ? client->stored() : std::nullopt;
            // Nobody signed in: the call that follows asks for a sign-in first.
            if (session && *kept->owner != session->userId)
                throw AnotherAccountsPet();
        }
        co_return *kept;
    }

    auto flight = std::make_shared<RegistrationFlight>();
    flights()[key] = flight;
    try {
        QCoro::Task<CloudPet> registration = registerPet(std::move(package), std::move(registrar));
        CloudPet record = co_await std::move(registration);
        flight->result = record;
    } catch (...) {
        flight->error = std::current_exception();
    }
    if (auto it = flights().find(key); it != flights().end() && it->second == flight)
        flights().erase(it);
    flight->finish();
    if (flight->error)
        std::rethrow_exception(flight->error);
    // A copy: GCC 12 moves from the expression of a co_return, and the waiters still read it.
    CloudPet mine = *flight->result;
    co_return mine;
}
