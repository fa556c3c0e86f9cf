/*
 * Answers reads of a pet's card and history from two in-memory tables and writes both files so
 * that the next read can hit. read() stats the file, returns the held value when the stamp is
 * equal, and otherwise decodes the file and stores the result. saveCard and recordEvent set an
 * undecodable old file aside, write the new one, then put the value in the table under the new
 * stamp. Events and pictures go through the change function in Neighbours, while saveCard writes
 * straight into the folder it is handed.
 */
#include "PetFiles.h"

#include "base/ErrorText.h"
#include "base/Composed.h"
#include "world/PetHistoryNews.h"

#include "ShippedAnimals.h"
#include "platform/Clock.h"
#include "world/Shelf.h"

#include "Crypto.h"
#include "Files.h"
#include "JSONCoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <sys/stat.h>

using namespace TarvelKit;

namespace {

// Pretty, sorted, "/" written as "\/".
constexpr JSONFormat petFileFormat{true, true};

// A folder with or without its trailing slash gives the same path, and so the same table key.
QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The date as the file holds it: whole seconds.
QDateTime wholeSeconds(const QDateTime& date)
{
    if (!date.isValid())
        return date;
    // The remainder is made non-negative first, so the date moves back and not towards 1970: -1500
    // ms leaves -500, which becomes 500, and the result is -2000 ms.
    const qint64 past = (date.toMSecsSinceEpoch() % 1000 + 1000) % 1000; // also before 1970
    return date.addMSecs(-past);
}

std::optional<QDateTime> wholeSeconds(const std::optional<QDateTime>& date)
{
    if (!date)
        return std::nullopt;
    return wholeSeconds(*date);
}

} // namespace

std::optional<QDateTime> FileStamp::modifiedDate() const
{
    if (!modified)
        return std::nullopt;
    // The division drops everything below a millisecond, so two different stamps can give the same
    // date; compare stamps to detect a change.
    return QDateTime::fromMSecsSinceEpoch(*modified / 1'000'000, Qt::UTC);
}

FileStamp fileStamp(const QString& path)
{
    struct stat info {};
    // Any stat failure gives the empty stamp, not just a missing file, and read() then treats the
    // file as absent.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec), qint64(info.st_size)};
}

PetFiles::Neighbours PetFiles::Neighbours::of(Shelf& shelf, const Clock& clock, SpeciesCatalog catalog)
{
    // The functions below may outlive the shelf. Once it is gone the guard is null: no package is
    // found, no write runs and reports are dropped.
    QPointer<Shelf> guarded(&shelf);
    Neighbours n;
    n.templateFor = [guarded](const ObjectID& id) -> std::optional<ObjectPackage> {
        return guarded ? guarded->templateFor(id) : std::nullopt;
    };
    n.change = [guarded](const ObjectID& id, const std::function<void(ObjectPackage&)>& write, PackageWriter writer) {
        return guarded && guarded->changePackage(id, write, writer);
    };
    n.report = [guarded](const QString& path, const QString& text) {
        if (guarded)
            guarded->setProblem(path, text);
    };
    // Just the address is kept, so the clock must outlive the PetFiles built from these
    // neighbours.
    n.clock = &clock;
    n.catalog = std::move(catalog);
    return n;
}

PetFiles::PetFiles(Neighbours neighbours) : m_neighbours(std::move(neighbours)) {}

PetFiles& PetFiles::shared()
{
    return Composed<PetFiles>::instance();
}

// MARK: - Tables

template <class Value>
Value PetFiles::decode(const QByteArray& bytes)
{
    // Counted before decoding, so a file that fails to decode counts too.
    ++m_decodes;
    return decodeJSON<Value>(bytes);
}

template <class Value>
void PetFiles::remember(Table<Value>& table, const QString& path, const FileStamp& stamp, Value value)
{
    const std::lock_guard lock(m_lock);
    table.cache.insert_or_assign(path, std::pair{stamp, std::move(value)});
}

template <class Value>
std::optional<Value> PetFiles::read(Table<Value>& table, const QString& path)
{
    // The stamp is taken before the bytes are read. If the file changes in between, the newer
    // value sits under the older stamp and the next read decodes again; the other order could pin
    // an old value under the new stamp.
    const FileStamp stamp = fileStamp(path);
    {
        const std::lock_guard lock(m_lock);
        const auto hit = table.cache.find(path);
        if (hit != table.cache.end() && hit->second.first == stamp)
            return hit->second.second;
    }
    if (!stamp.modified && !stamp.size)
        return std::nullopt; // no file: nothing cached, nothing reported

    QString failure;
    try {
        Value value = decode<Value>(readFile(path));
        const std::lock_guard lock(m_lock);
        // Tested before the insert: with 128 files held a new one makes 129, and the next miss
        // empties the table first.
        if (table.cache.size() > tableLimit)
            table.cache.clear();
        table.cache.insert_or_assign(path, std::pair{stamp, value});
        return value;
    } catch (const std::exception& error) {
        failure = errorSentence(error);
    }

    bool report = false;
    {
        const std::lock_guard lock(m_lock);
        const auto seen = table.reported.find(path);
        // A failed decode is not cached, so later reads of the same broken file decode it again;
        // the stamp kept here silences the repeated report until the file changes.
        if (seen == table.reported.end() || !(seen->second == stamp)) {
            if (table.reported.size() >= tableLimit)
                table.reported.clear();
            table.reported.insert_or_assign(path, stamp);
            report = true;
        }
    }
    // Reported with the lock released: the mutex is not recursive, and without an application
    // object the report function runs inside this call.
    if (report)
        postReport(path, failure);
    return std::nullopt;
}

void PetFiles::postReport(const QString& path, const QString& text)
{
    if (!m_neighbours.report)
        return;
    // After the current call has returned, on the main thread; the report function outlives
    // nothing it is not given.
    auto report = m_neighbours.report;
    QObject* receiver = QCoreApplication::instance();
    if (!receiver) {
        report(path, text);
        return;
    }
    // The lambda owns copies of the function and both texts, so it does not need this object to be
    // alive when the event loop runs it.
    QMetaObject::invokeMethod(
        receiver, [report, path, text] { report(path, text); }, Qt::QueuedConnection);
}

void PetFiles::keepUnreadable(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path + QStringLiteral(".unreadable-") + newUUIDText() + QStringLiteral(".json"), bytes);
}

size_t PetFiles::cachedCards() const
{
    const std::lock_guard lock(m_lock);
    return m_cards.cache.size();
}

size_t PetFiles::cachedHistories() const
{
    const std::lock_guard lock(m_lock);
    return m_histories.cache.size();
}

size_t PetFiles::decodeCount() const
{
    return m_decodes;
}

// MARK: - Card

PetCard PetFiles::card(const ObjectPackage& package)
{
    if (auto card = read(m_cards, inFolder(package.root(), cardFile)))
        return *std::move(card);
    // Built on each call and not put in the table, so it follows the manifest's current tags.
    return PetCard(speciesTag(package.manifest), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
}

void PetFiles::saveCard(const PetCard& card, const QString& folder)
{
    const QString path = inFolder(folder, cardFile);
    if (QFileInfo::exists(path)) {
        // Read directly and not through the table, because the exact bytes are needed for the
        // copy. An error from reading leaves here before the write, so the old file stays.
        const QByteArray old = readFile(path);
        try {
            (void)decode<PetCard>(old);
        } catch (const DecodeError&) {
            keepUnreadable(path, old);
        }
    }
    writeFileAtomically(path, encodeJSON(card, petFileFormat));
    // The cache holds what the file now holds: its dates in whole seconds.
    PetCard written = card;
    // Without this a birthday at 12:00:00.750 would keep its fraction while cached and lose it at
    // the next decode.
    written.birthday = wholeSeconds(card.birthday);
    written.cameHome = wholeSeconds(card.cameHome);
    remember(m_cards, path, fileStamp(path), std::move(written));
}

// MARK: - History

PetHistory PetFiles::history(const QString& folder)
{
    if (auto history = read(m_histories, inFolder(folder, historyFile)))
        return *std::move(history);
    return PetHistory();
}

bool PetFiles::throughDoor(const ObjectPackage& package, const std::function<void(const ObjectPackage&)>& write) const
{
    // No door, no write: a PetFiles without a world store writes into no pet's folder.
    if (!m_neighbours.change)
        return false;
    // The write is captured by reference, so the change function must run it before returning and
    // must not store it.
    return m_neighbours.change(
        package.manifest.id, [&write](ObjectPackage& current) { write(current); }, PackageWriter::upkeep);
}

void PetFiles::recordEvent(const ObjectID& id, PetHistory::Kind kind, std::map<QString, QString> detail)
{
    const std::optional<ObjectPackage> package =
        m_neighbours.templateFor ? m_neighbours.templateFor(id) : std::nullopt;
    if (!package)
        return;
    // Gives the report below a path even when the door fails before the write runs; the write
    // replaces it with the path in the package it is given.
    QString path = inFolder(package->root(), historyFile);
    bool written = false;
    try {
        written = throughDoor(*package, [&](const ObjectPackage& current) {
            path = inFolder(current.root(), historyFile);
            if (QFileInfo::exists(path)) {
                const QByteArray old = readFile(path);
                try {
                    (void)decode<PetHistory>(old);
                } catch (const DecodeError&) {
                    keepUnreadable(path, old);
                }
            }
            // For an undecodable file this gives an empty history, and the write below then
            // replaces that file, which is why its bytes are kept first.
            PetHistory history = this->history(current.root());
            const QDateTime now = m_neighbours.clock ? m_neighbours.clock->now() : QDateTime::currentDateTimeUtc();
            // The details are moved out here, so the write can run just once per event.
            history.append(kind, std::move(detail), wholeSeconds(now.toUTC()));
            writeFileAtomically(path, encodeJSON(history, petFileFormat));
            remember(m_histories, path, fileStamp(path), std::move(history));
        });
    } catch (const std::exception& error) {
        if (m_neighbours.report)
            m_neighbours.report(path, errorSentence(error));
        return;
    }
    // Sent after the file and the table both hold the event, so a listener that calls history() at
    // once finds it.
    if (written)
        emit PetHistoryNews::shared().recorded(id.rawValue);
}

// MARK: - Pictures, species, joined date

std::optional<QString> PetFiles::keepHistoryPicture(const ObjectPackage& package) const
{
    const std::optional<QString> source = package.url(package.manifest.look.still);
    if (!source)
        return std::nullopt;
    // QFile::copy refuses an existing destination, so each picture gets a fresh name.
    const QString path = historyPictures + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                         + QStringLiteral(".png");
    bool copied = false;
    try {
        // A pet that is no longer installed keeps nothing.
        throughDoor(package, [&](const ObjectPackage&) {
            const QString destination = inFolder(package.root(), path);
            QDir().mkpath(QFileInfo(destination).absolutePath());
            // QFile::copy reports failure by its result and does not throw, so this flag, not the
            // door's answer, decides whether a path is returned. It also stays false when the door
            // never runs the write.
            copied = QFile::copy(*source, destination);
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!copied)
        return std::nullopt;
    return path;
}

std::optional<QString> PetFiles::speciesTag(const ObjectManifest& manifest) const
{
    for (const QString& tag : manifest.tags)
        if (m_neighbours.catalog.species(tag))
            return tag;
    return std::nullopt;
}

PetCard petCard(const ObjectPackage& package)
{
    return PetFiles::shared().card(package);
}

void savePetCard(const PetCard& card, const QString& folder)
{
    PetFiles::shared().saveCard(card, folder);
}

PetHistory petHistory(const QString& folder)
{
    return PetFiles::shared().history(folder);
}

void recordPetEvent(const ObjectID& id, PetHistory::Kind kind, std::map<QString, QString> detail)
{
    PetFiles::shared().recordEvent(id, kind, std::move(detail));
}

std::optional<QString> keepHistoryPicture(const ObjectPackage& package)
{
    return PetFiles::shared().keepHistoryPicture(package);
}

std::optional<QString> speciesTag(const ObjectManifest& manifest)
{
    return PetFiles::shared().speciesTag(manifest);
}

std::optional<QDateTime> joinedDate(const ObjectPackage& package, const PetHistory& history)
{
    // Takes the first match in stored order, without comparing dates.
    for (const auto& event : history.events())
        if (event.kind == PetHistory::Kind::cameToDesk)
            return event.date;
    // This belongs to the folder on this disk, so a copied package counts from the day of the
    // copy.
    const QDateTime born = QFileInfo(package.root()).birthTime();
    if (!born.isValid())
        return std::nullopt;
    return born;
}
