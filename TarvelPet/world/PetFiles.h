#pragma once

// A pet's two files inside its package folder, read and written for the whole app: "card.json"
// (its `PetCard`) and "history.json" (its `PetHistory`), plus the copies of its picture kept under
// "source/history/", its species from the manifest tags and the day it joined.
//
// Pages read a pet's card and history every time they draw, so reads go through process-wide
// caches keyed by the file's path and checked against a `FileStamp` (one `stat`): a read that hits
// costs that stat and a lookup, and a file is decoded only when its stamp changed. The caches and
// the tables of reported files are emptied whole when they grow past 128 files.
//
// Reading never fails: a missing file gives the fallback quietly; one that does not decode gives
// the fallback and one report per file state (path and stamp), posted to the world store's problem
// slot after the current call returns. Writing never overwrites a file that does not decode: its
// exact bytes are first kept beside it as "<file>.unreadable-<UUID>.json". Files are written
// pretty, with sorted keys and "/" escaped as "\/", always atomically.
//
// The free functions work on `PetFiles::shared()`, over `Shelf::shared()`, the system clock and the
// app's species catalog; tests build their own `PetFiles` over their own neighbours.
// Main thread (the tables are locked, so a stray caller elsewhere cannot break them).

#include "AnimalSpecies.h"
#include "ObjectID.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "PetCard.h"
#include "PetHistory.h"
#include "world/PackageWriter.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

class Clock;
class Shelf;

// What a cached value was read from: the file's content modification time in nanoseconds since
// 1970 and its size in bytes; both none when the file cannot be examined (it is missing).
struct FileStamp {
    std::optional<qint64> modified;
    std::optional<qint64> size;

    // The modification time as a date (millisecond precision); none without one.
    std::optional<QDateTime> modifiedDate() const;

    bool operator==(const FileStamp&) const = default;
};

// One `stat` of the file (links followed).
FileStamp fileStamp(const QString& path);

class PetFiles {
public:
    // What the files ask of their neighbours.
    struct Neighbours {
        // The installed package of an id (the world store's templates), or none.
        std::function<std::optional<TarvelKit::ObjectPackage>(const TarvelKit::ObjectID&)> templateFor;
        // Puts a file's path and the failure's sentence into the world store's problem slot.
        // Called on the main thread; reads post it, event records call it at once.
        std::function<void(const QString& path, const QString& sentence)> report;
        // The world store's one door for writes into an installed pet's folder
        // (Shelf::changePackage): false when no package is held under the id; throws the write's
        // errors. Unset: no event or picture is written into any pet's folder.
        std::function<bool(const TarvelKit::ObjectID&, const std::function<void(TarvelKit::ObjectPackage&)>&,
                           PackageWriter)>
            change;
        // The time events are dated with.
        const Clock* clock = nullptr;
        // The species that tags name.
        TarvelKit::SpeciesCatalog catalog;

        // Over a world store: its templates, its door and its problem slot.
        static Neighbours of(Shelf& shelf, const Clock& clock, TarvelKit::SpeciesCatalog catalog);
    };

    // Bound on each table: a cache is emptied before an insert when it holds more than this many
    // files, a report table when it holds this many or more.
    static constexpr size_t tableLimit = 128;

    static inline const QString cardFile = QStringLiteral("card.json");
    static inline const QString historyFile = QStringLiteral("history.json");
    static inline const QString historyPictures = QStringLiteral("source/history/");

    explicit PetFiles(Neighbours neighbours);

    // Over the shared world store, the system clock and the app's species catalog.
    static PetFiles& shared();

    // The card of a pet package; a missing or unreadable file gives the fallback card: the
    // species from the manifest's tags and nothing else.
    TarvelKit::PetCard card(const TarvelKit::ObjectPackage& package);
    // Writes "card.json" into the package folder, keeping a file that does not decode aside first.
    // Throws the kit's FileError (reading the old file, keeping it, writing) or EncodeError;
    // when keeping the old file fails, nothing is written.
    void saveCard(const TarvelKit::PetCard& card, const QString& folder);

    // The history of the package folder; missing or unreadable gives no events.
    TarvelKit::PetHistory history(const QString& folder);
    // Appends one event, dated now (whole seconds), to the history of the installed pet `id`,
    // through the world store's door as the app's upkeep: the app records what happened (it
    // came home, learned, was drawn again, renamed) after the action itself passed its own door,
    // so the event is never refused for the person, also while whose the pet is cannot be told
    // yet. Nothing at all for an id that is not installed, or without a door. Failures go to the
    // problem slot at once, and the file keeps what it held.
    void recordEvent(const TarvelKit::ObjectID& id, TarvelKit::PetHistory::Kind kind,
                     std::map<QString, QString> detail);

    // Copies the package's still picture to "source/history/<lower-case uuid>.png", whatever its
    // format, through the world store's door as the app's upkeep (the picture of a history
    // event); the path relative to the package folder, or none when there is no safe still path,
    // the pet is not installed, there is no door or the copy fails.
    std::optional<QString> keepHistoryPicture(const TarvelKit::ObjectPackage& package) const;

    // The first tag of the manifest that is a species id of the catalog; none when no tag is.
    std::optional<QString> speciesTag(const TarvelKit::ObjectManifest& manifest) const;

    // Bookkeeping for tests and benchmarks: entries in the tables, and how many times card or
    // history bytes were decoded.
    size_t cachedCards() const;
    size_t cachedHistories() const;
    size_t decodeCount() const;

private:
    template <class Value>
    struct Table {
        std::unordered_map<QString, std::pair<FileStamp, Value>> cache;
        std::unordered_map<QString, FileStamp> reported;
    };

    // The value of the file through the table's cache; none when the file is missing or does not
    // decode (then reported once per stamp).
    template <class Value>
    std::optional<Value> read(Table<Value>& table, const QString& path);
    template <class Value>
    void remember(Table<Value>& table, const QString& path, const FileStamp& stamp, Value value);
    template <class Value>
    Value decode(const QByteArray& bytes);
    // Writes the bytes of a file that does not decode beside it; throws FileError.
    static void keepUnreadable(const QString& path, const QByteArray& bytes);
    void postReport(const QString& path, const QString& sentence);
    // Runs `write` on the package through the world store's door as the app's upkeep; whether it
    // ran (false: the package is no longer held, or there is no door). Throws the write's errors.
    bool throughDoor(const TarvelKit::ObjectPackage& package,
                     const std::function<void(const TarvelKit::ObjectPackage&)>& write) const;

    Neighbours m_neighbours;
    mutable std::mutex m_lock;
    Table<TarvelKit::PetCard> m_cards;
    Table<TarvelKit::PetHistory> m_histories;
    std::atomic<size_t> m_decodes = 0;
};

// The app's pet files (`PetFiles::shared()`).
TarvelKit::PetCard petCard(const TarvelKit::ObjectPackage& package);
void savePetCard(const TarvelKit::PetCard& card, const QString& folder);
TarvelKit::PetHistory petHistory(const QString& folder);
void recordPetEvent(const TarvelKit::ObjectID& id, TarvelKit::PetHistory::Kind kind,
                    std::map<QString, QString> detail = {});
std::optional<QString> keepHistoryPicture(const TarvelKit::ObjectPackage& package);
std::optional<QString> speciesTag(const TarvelKit::ObjectManifest& manifest);

// The day a pet joined: the date of the first "cameToDesk" event of its history, else the birth
// time of its package folder; none when the file system keeps no birth time.
std::optional<QDateTime> joinedDate(const TarvelKit::ObjectPackage& package, const TarvelKit::PetHistory& history);
