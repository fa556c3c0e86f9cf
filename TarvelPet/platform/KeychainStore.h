#pragma once

// The app's small secrets (the signed-in session, the tool lab's credentials), one text per
// account name, all under one service name.
//
// Implementations: SecretServiceKeychain (the desktop's Secret Service through libsecret) for
// the app, FakeKeychain (memory) for tests. Calls are synchronous and may block: an unlock
// prompt of a locked keyring waits for the user. CloudClient therefore calls its keychain only
// from one worker thread, one call after another; other callers keep it off the GUI thread too.
//
// Where no Secret Service answers, `get` finds nothing and `set` fails: secrets then live only
// in the memory of the running process. They are never written to a file instead.

#include <QString>
#include <optional>

class KeychainStore {
public:
    virtual ~KeychainStore();

    // The item's text, or none (missing, unreadable, locked, no service).
    virtual std::optional<QString> get(const QString& account) = 0;
    // Stores `value` (adding or replacing the item); an empty value deletes the item. 0 on
    // success, a deletion of a missing item included; any failure is non-zero.
    virtual int set(const QString& value, const QString& account) = 0;

    // The app's service name. Linux builds carry no signing team, so it never has a suffix.
    static QString defaultService();
    // The desktop's Secret Service under defaultService().
    static KeychainStore& shared();
};

// The update handover: another platform copies every secret into a file before an update
// installs and reads it back at the next launch. Here the service name never changes across
// updates, so nothing is ever written; a file left by an earlier build is still consumed.
namespace KeychainHandover {

// ".keychain-handover.json" in the data folder.
QString defaultPath();

// Writes nothing: a clear-text copy of every secret is not needed on Linux.
void write();

// Consumes the file at `path`: reads it, deletes it whatever it holds, and when it came from a
// build with another signing team (this build has none), fills in the accounts that have no
// item yet. The file's values never replace an existing item. Never fails visibly.
void read(KeychainStore& keychain, const QString& path = defaultPath());

} // namespace KeychainHandover
