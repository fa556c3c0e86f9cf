/*
 * Keeps saved pets in a map from user id to pet id and answers four procedures from it.
 * `install()` puts the handlers on the cloud. Each one checks its JSON body first, throwing a
 * `Failure` that FakeCloud turns into an error reply, and then reads or changes the map, creating
 * rows through `pet()` where needed. The handlers dereference the caller's user id, so they need a
 * signed-in caller.
 */
#include "FakeBackupBackend.h"

#include "FakeAccountBackend.h"

#include <set>

namespace {

// Throws on a missing, non-string or empty value. The handlers call it before they touch a pet, so
// a request refused here changes nothing.
QString requiredText(const QJsonObject& body, const char* key)
{
    // A missing key gives an undefined value, which fails `isString()` like a wrong type does.
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        throw FakeCloud::Failure{400, QStringLiteral("PGRST100")};
    return value.toString();
}

} // namespace

// Nothing is registered until `install()`. The account is a bare pointer that is not owned, and
// the handlers capture `this`, so both objects must outlive the requests the cloud serves.
FakeBackupBackend::FakeBackupBackend(FakeCloud& cloud, FakeAccountBackend* account, QObject* parent)
    : QObject(parent), m_cloud(cloud), m_account(account)
{
}

// Makes the row when it is missing: id "ab1" gets the code "TP-AB1" and the name "ab1". The
// reference stays good while other pets are added, since a std::map does not move its elements.
FakeBackupBackend::Pet& FakeBackupBackend::pet(const QString& userId, const QString& petId)
{
    std::map<QString, Pet>& mine = m_pets[userId];
    auto it = mine.find(petId);
    if (it == mine.end()) {
        Pet made;
        made.code = QStringLiteral("TP-") + petId.toUpper();
        made.name = petId;
        it = mine.emplace(petId, std::move(made)).first;
    }
    return it->second;
}

// An unset optional is left out of the record, not sent as null. The checksum, breed, sex and last
// patch are kept but not listed.
QJsonObject FakeBackupBackend::listed(const QString& petId, const Pet& pet)
{
    QJsonArray files;
    for (const File& file : pet.files)
        files.append(QJsonObject{{"kind", file.kind}, {"store", file.store}, {"path", file.path}, {"bytes", file.bytes}});
    QJsonObject record{{"id", petId}, {"code", pet.code}, {"name", pet.name}, {"status", pet.status}, {"files", files}};
    if (pet.localObjectId)
        record.insert(QStringLiteral("local_object_id"), *pet.localObjectId);
    if (pet.species)
        record.insert(QStringLiteral("species"), *pet.species);
    return record;
}

void FakeBackupBackend::install()
{
    using Request = FakeCloud::Request;
    using Caller = FakeCloud::Caller;
    using Reply = FakeCloud::Reply;

    m_cloud.addRPC(QStringLiteral("set_pet_file"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        File file;
        const QString petId = requiredText(body, "p_pet");
        file.kind = requiredText(body, "p_kind");
        file.store = requiredText(body, "p_store");
        file.path = requiredText(body, "p_path");
        // Qt answers `isDouble()` for whole JSON numbers too, so this refuses a missing or
        // non-number size.
        if (!body.value(QStringLiteral("p_bytes")).isDouble())
            throw FakeCloud::Failure{400, QStringLiteral("PGRST100")};
        file.bytes = body.value(QStringLiteral("p_bytes")).toInteger();
        if (body.contains(QStringLiteral("p_sha256")))
            file.sha256 = body.value(QStringLiteral("p_sha256")).toString();
        // The slash is part of the test: for caller "u1" the path "u1/a.bin" passes, while
        // "u12/a.bin" is refused.
        if (!file.path.startsWith(*c.userId + u'/'))
            throw FakeCloud::Failure{400, QStringLiteral("bad_path")};
        // Fetched after the checks, because `pet()` would create a row even for a refused request.
        Pet& kept = pet(*c.userId, petId);
        // Dropping the old entry first keeps one file per kind. A kind that is registered again
        // moves to the end of the order.
        std::erase_if(kept.files, [&](const File& f) { return f.kind == file.kind; });
        kept.files.push_back(file);
        emit fileRegistered(*c.userId, petId, file);
        return Reply{204, {}};
    });
    m_cloud.addRPC(QStringLiteral("update_pet"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString petId = requiredText(body, "p_pet");
        if (!body.value(QStringLiteral("p_patch")).isObject())
            throw FakeCloud::Failure{400, QStringLiteral("PGRST100")};
        const QJsonObject patch = body.value(QStringLiteral("p_patch")).toObject();
        Pet& kept = pet(*c.userId, petId);
        // The stored patch is replaced as a whole, while the fields below build up over calls: a
        // key that is absent, null or not a string leaves its field as it was.
        kept.patch = patch;
        if (patch.value(QStringLiteral("name")).isString())
            kept.name = patch.value(QStringLiteral("name")).toString();
        if (patch.value(QStringLiteral("status")).isString())
            kept.status = patch.value(QStringLiteral("status")).toString();
        if (patch.value(QStringLiteral("local_object_id")).isString())
            kept.localObjectId = patch.value(QStringLiteral("local_object_id")).toString();
        if (patch.value(QStringLiteral("species")).isString())
            kept.species = patch.value(QStringLiteral("species")).toString();
        if (patch.value(QStringLiteral("breed")).isString())
            kept.breed = patch.value(QStringLiteral("breed")).toString();
        if (patch.value(QStringLiteral("sex")).isString())
            kept.sex = patch.value(QStringLiteral("sex")).toString();
        emit petUpdated(*c.userId, petId, patch);
        return Reply{204, {}};
    });
    m_cloud.addRPC(QStringLiteral("my_pets"), [this](const Request&, const Caller& c) {
        // Ids are gathered first because `pet()` below may insert into the map being read. The set
        // also merges pets known to both sides and sorts them.
        std::set<QString> ids;
        for (const auto& [id, pet] : m_pets[*c.userId])
            ids.insert(id);
        if (m_account)
            for (const auto& [id, tier] : m_account->user(*c.userId).pets)
                ids.insert(id);
        QJsonArray list;
        for (const QString& id : ids) {
            // For a pet known to the account alone, `pet()` creates a row here with default
            // details.
            QJsonObject record = listed(id, pet(*c.userId, id));
            if (m_account) {
                // A pet the account does not hold, or holds without a tier, is listed without
                // "rights".
                const auto& plans = m_account->user(*c.userId).pets;
                // A planned pet's rights carry its plan's packs, as the account's own list does.
                if (auto plan = plans.find(id); plan != plans.end() && plan->second)
                    record.insert(QStringLiteral("rights"),
                                  QJsonObject{{"tier", *plan->second},
                                              {"packs", FakeAccountBackend::tierPacks(*plan->second)},
                                              {"made", QJsonObject{}},
                                              {"redo_left", 0},
                                              {"relearns_left", 0}});
            }
            list.append(record);
        }
        return Reply::json(list);
    });
    m_cloud.addRPC(QStringLiteral("delete_pet"), [this](const Request& r, const Caller& c) {
        const QString petId = requiredText(r.json(), "p_pet");
        std::map<QString, Pet>& mine = m_pets[*c.userId];
        // Looked up with `find()`, as `pet()` would create an unknown pet just to delete it. A
        // second delete of the same pet also answers "not_found".
        auto it = mine.find(petId);
        if (it == mine.end() || it->second.status == QStringLiteral("deleted"))
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        // Collected before the files are cleared, since the reply must still name them. The stored
        // objects themselves are not removed here.
        QJsonArray files;
        for (const File& file : it->second.files)
            files.append(QJsonObject{{"store", file.store}, {"path", file.path}});
        it->second.files.clear();
        it->second.status = QStringLiteral("deleted");
        return Reply::json(QJsonObject{{"files", files}});
    });
}
