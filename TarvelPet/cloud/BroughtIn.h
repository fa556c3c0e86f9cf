#pragma once

// Whose a package brought in from outside (a dropped folder or archive, a Market download) is on
// this computer. A file can say anything of whose it is, so what it says is kept only where it is
// the person's own: its maker record never, its cloud record only when it is the record of the
// person signed in here. A cloud record of another account (or of nobody here now, or one that
// does not read, a record larger than a record included) is taken out before the install, so a
// package from outside never makes a pet another account's here; what comes in is its bringer's,
// to change and remove as their own. A person's own saved copy, brought back through their
// account, keeps its record: it does not come this way.
//
// A record written before owners were kept is the person's when the cloud's list of their pets
// names it; brought in before that list has come, it is set aside (out of the package, which goes
// in as its bringer's) and waits for the list: put back into the installed package when the list
// names the pet, dropped when it does not, or when the person leaves first.
//
// The records are read and settled on the worker that stages the package, against a copy of the
// owner rule taken on the main thread (broughtInRule); nothing here reads a store from the worker.

#include "cloud/CloudPet.h"
#include "cloud/OwnerRule.h"

#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QObject>
#include <QPointer>
#include <map>
#include <optional>

class CloudAccount;
class Shelf;

// What settling left of a staged package's cloud record.
struct SettledRecord {
    // The person the rule spoke for (empty: nobody signed in).
    QString person;
    // A record without an owner, taken out to wait for the person's list of pets.
    std::optional<CloudPet> waiting;
};

// The owner rule that settles what is brought in to `shelf` now: the account's that rules the
// shelf (CloudAccount::ruleRemovals); without one, every record stays, as every package may go.
// Main thread.
OwnerRule broughtInRule(const Shelf& shelf);

// On a package staged from outside, before it is installed, on the worker that staged it: its
// maker record is taken out (PetMaker::forgetIn) and its cloud record stays only when `rule` gives
// the package, as it stands, to the person; a record waiting for the person's list is taken out
// and answered. Throws TarvelKit::FileError when a record cannot be taken out.
SettledRecord settleBroughtIn(const TarvelKit::ObjectPackage& staged, const OwnerRule& rule);

// Just before the settled package goes in, on the main thread: when somebody else is signed in
// by now (a drop waits for its replace question as long as the person likes), the record it kept
// is theirs no more: it is taken out, and the one set aside is dropped. Throws
// TarvelKit::FileError when the record cannot be taken out.
void recheckBroughtIn(const TarvelKit::ObjectPackage& staged, SettledRecord& settled, const QString& personNow);

// After the install of `id`: a record set aside waits on the shelf for the person's list.
void keepWaiting(Shelf& shelf, const TarvelKit::ObjectID& id, const SettledRecord& settled);

// The records brought in that wait for their person's list of pets: made by the account store as
// a child of the world store it rules (one per shelf), asked again whenever the rule may have
// changed (Shelf::removalRulesChanged). Main thread.
class BroughtInWaiting : public QObject {
    Q_OBJECT

public:
    BroughtInWaiting(CloudAccount& account, Shelf& shelf);

    // The shelf's waiting room; none when no account rules it.
    static BroughtInWaiting* of(const Shelf& shelf);
    // The account's rule now.
    OwnerRule rule() const;
    // The account that rules the shelf from now on.
    void follow(CloudAccount& account);
    // Keeps `record` for the package installed as `id`, brought in while `person` was signed in,
    // and settles it on the next turn if the list is there by then.
    void keep(const TarvelKit::ObjectID& id, const CloudPet& record, const QString& person);
    // How many records wait.
    size_t size() const { return m_waiting.size(); }

private:
    struct Waiting {
        CloudPet record;
        QString person;
    };

    void settleSoon();
    void settle();

    QPointer<CloudAccount> m_account;
    Shelf& m_shelf;
    std::map<TarvelKit::ObjectID, Waiting> m_waiting;
    bool m_settling = false;
};
