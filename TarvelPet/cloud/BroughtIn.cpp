#include "cloud/BroughtIn.h"

#include "cloud/CloudAccount.h"
#include "world/PetMaker.h"
#include "world/Shelf.h"

#include <Error.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBroughtIn, "com.mivato.tarvel.cloud.broughtin")

namespace {

void takeOutRecord(const TarvelKit::ObjectPackage& staged)
{
    const QString path = QDir(staged.root()).filePath(CloudPet::fileName());
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw TarvelKit::FileError(QStringLiteral("remove"), path, errno);
}

} // namespace

OwnerRule broughtInRule(const Shelf& shelf)
{
    if (const BroughtInWaiting* waiting = BroughtInWaiting::of(shelf))
        return waiting->rule();
    return OwnerRule{};
}

SettledRecord settleBroughtIn(const TarvelKit::ObjectPackage& staged, const OwnerRule& rule)
{
    PetMaker::forgetIn(staged.root());
    SettledRecord settled{rule.person, std::nullopt};
    if (!CloudPet::hasRecordFile(staged))
        return settled;
    // The owner rule reads the record as the package holds it (its outside maker record already
    // gone): another account's record, or one that does not read, is nobody's here.
    const std::optional<bool> owns = rule.ownership(staged);
    if (owns == true)
        return settled;
    if (!owns)
        settled.waiting = CloudPet::read(staged);
    takeOutRecord(staged);
    return settled;
}

void recheckBroughtIn(const TarvelKit::ObjectPackage& staged, SettledRecord& settled, const QString& personNow)
{
    if (settled.person == personNow)
        return;
    takeOutRecord(staged);
    settled.waiting.reset();
}

void keepWaiting(Shelf& shelf, const TarvelKit::ObjectID& id, const SettledRecord& settled)
{
    if (!settled.waiting)
        return;
    if (BroughtInWaiting* waiting = BroughtInWaiting::of(shelf))
        waiting->keep(id, *settled.waiting, settled.person);
}

// ---- the waiting room ----

BroughtInWaiting::BroughtInWaiting(CloudAccount& account, Shelf& shelf)
    : QObject(&shelf)
    , m_account(&account)
    , m_shelf(shelf)
{
    connect(&shelf, &Shelf::removalRulesChanged, this, &BroughtInWaiting::settleSoon);
}

BroughtInWaiting* BroughtInWaiting::of(const Shelf& shelf)
{
    return shelf.findChild<BroughtInWaiting*>(QString(), Qt::FindDirectChildrenOnly);
}

void BroughtInWaiting::follow(CloudAccount& account)
{
    m_account = &account;
}

OwnerRule BroughtInWaiting::rule() const
{
    // The account gone (the app closing): nobody is signed in, so no record stays.
    return m_account ? m_account->ownerRule() : OwnerRule{true, {}, false, {}};
}

void BroughtInWaiting::keep(const TarvelKit::ObjectID& id, const CloudPet& record, const QString& person)
{
    m_waiting.insert_or_assign(id, Waiting{record, person});
    settleSoon();
}

void BroughtInWaiting::settleSoon()
{
    if (m_settling || m_waiting.empty())
        return;
    m_settling = true;
    QMetaObject::invokeMethod(this, &BroughtInWaiting::settle, Qt::QueuedConnection);
}

void BroughtInWaiting::settle()
{
    m_settling = false;
    const OwnerRule now = rule();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const Waiting& waiting = it->second;
        // Kept for the person who brought it in: once they have left it is nobody's to keep.
        if (now.person != waiting.person) {
            it = m_waiting.erase(it);
            continue;
        }
        if (!now.listRead) {
            ++it;
            continue;
        }
        if (now.ownsPet(waiting.record)) {
            // The person's own pet: its identity goes back in, unless it has one again by now (the
            // person registered it meanwhile, or removed it).
            const TarvelKit::ObjectID id = it->first;
            const CloudPet record = waiting.record;
            try {
                m_shelf.changePackage(
                    id,
                    [&record](TarvelKit::ObjectPackage& current) {
                        if (!CloudPet::hasRecordFile(current))
                            CloudPet::write(record, current.root());
                    },
                    PackageWriter::person);
            } catch (const std::exception& error) {
                qCWarning(lcBroughtIn) << "a brought-in pet's record could not be put back:" << error.what();
            }
        }
        it = m_waiting.erase(it);
    }
}
