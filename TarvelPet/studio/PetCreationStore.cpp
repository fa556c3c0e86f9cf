/*
 * Keeps one unfinished pet creation in a root folder: a JSON draft, a photos folder beside it and
 * a folder for each making attempt. storePhoto copies a chosen picture in under a new name, save
 * writes the draft that refers to such pictures by bare name, and load reads the draft back and
 * refuses it when a name, an id or a photo file does not hold up. Failures leave as FileError,
 * whose operation and error number creationErrorSentence later turns into text for the person.
 * Where an Operations function is set, it takes the place of the real file call.
 */
#include "PetCreationStore.h"

#include "PictureRefusal.h"
#include "base/ErrorText.h"
#include "platform/Clock.h"

#include <Files.h>
#include <JSONCoding.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using TarvelKit::FileError;
using TarvelKit::JSONDecoder;
using TarvelKit::JSONValue;
using TarvelKit::ObjectID;
using TarvelKit::PetCard;

namespace {

const QString draftName = QStringLiteral("draft.json");
// The order matters: decodeCard puts the birthday in dates[0] and the homecoming in dates[1].
const char* const dateKeys[] = {"birthday", "cameHome"};

[[noreturn]] void corrupt(const QString& path)
{
    // EBADMSG is the mark for a draft that was read but makes no sense; creationErrorSentence
    // looks for it before it looks at the operation.
    throw FileError(QStringLiteral("read"), path, EBADMSG);
}

// Seconds since 2001-01-01 UTC for the card's dates, as the record writes them.
JSONValue encodeCard(const PetCard& card)
{
    JSONValue value = card.encode();
    // A reference into value, so the dates set below replace whatever form the card's own encoding
    // gave them.
    JSONValue::Object& object = *value.object();
    if (card.birthday)
        object["birthday"] = Clock::referenceSeconds(*card.birthday);
    if (card.cameHome)
        object["cameHome"] = Clock::referenceSeconds(*card.cameHome);
    return value;
}

QDateTime fromReferenceSeconds(double seconds)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // Rounded to whole milliseconds: 60.5 seconds becomes 60500 ms, half a second past 00:01 on 1
    // January 2001.
    return reference.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// Takes the two dates out of the object before the card decodes itself, because here they are
// numbers of seconds, and puts them on the finished card. An absent or null date stays unset.
PetCard decodeCard(const JSONDecoder& d)
{
    JSONValue::Object object = d.keyed().object();
    std::optional<QDateTime> dates[2];
    for (int i = 0; i < 2; ++i) {
        const auto found = object.find(QString::fromLatin1(dateKeys[i]));
        if (found == object.end())
            continue;
        if (!found->second.isNull()) {
            const std::optional<double> seconds = found->second.number();
            // The error carries the path with the date's key added, so it points at the value and
            // not at the card.
            if (!seconds || !std::isfinite(*seconds))
                JSONDecoder(found->second, d.path() + QStringList{QString::fromLatin1(dateKeys[i])}).typeMismatch("a date");
            dates[i] = fromReferenceSeconds(*seconds);
        }
        // Erased when null as well, so the card's own decoder sees neither key.
        object.erase(found);
    }
    PetCard card = PetCard::decode(JSONDecoder(JSONValue(object), d.path()));
    card.birthday = dates[0];
    card.cameHome = dates[1];
    return card;
}

bool isSlotName(const QString& key)
{
    return key == QLatin1String("face") || key == QLatin1String("side");
}

// A bare file name: its own last component, and neither "." nor "..".
bool isBareName(const QString& value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        return false;
    // A slash could lead out of the photos folder, and a zero character would end the path early
    // in the C calls.
    return !value.contains(u'/') && !value.contains(QChar(0));
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link in the photos folder does not count as a
    // regular file.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bytes of the file at `path` itself (a link is not followed); -1 when it cannot be told.
qint64 fileSize(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

// What a path leads to, a symbolic link followed: a regular file (a photo chosen through a link
// is its target), never a folder, a device or a pipe (opening a pipe would wait for a writer).
bool leadsToRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Asks the open descriptor and not the path, so the answer is about the very file that will be
// read.
bool isOpenRegularFile(const QFile& file)
{
    struct stat info {};
    return ::fstat(file.handle(), &info) == 0 && S_ISREG(info.st_mode);
}

void copyOpenedOrThrow(QFile& source, const QString& name, const QString& to);

// A photo over the bound is refused before anything is written: EFBIG, naming the source.
void refuseOverBound(const QFile& source, const QString& name)
{
    if (PetCreationStore::overPhotoBound(source.handle()))
        throw FileError(QStringLiteral("copy"), name, EFBIG);
}

void copyFileOrThrow(const QString& from, const QString& to)
{
    QFile source(from);
    if (!leadsToRegularFile(from))
        throw FileError(QStringLiteral("copy"), from, ENOENT);
    // Checked again after opening, because the path may have come to lead elsewhere since the
    // first check.
    if (!source.open(QIODevice::ReadOnly) || !isOpenRegularFile(source))
        throw FileError(QStringLiteral("copy"), from, EACCES);
    refuseOverBound(source, from);
    copyOpenedOrThrow(source, from, to);
}

// Copies what `source` holds from its start into a new file `to`, at most photoByteLimit bytes: a
// source that grows past the bound while it is read is refused (EFBIG, naming `name`, the file the
// person chose) and nothing of it is kept.
void copyOpenedOrThrow(QFile& source, const QString& name, const QString& to)
{
    // A duplicated descriptor shares its read position with the original, which may stand anywhere
    // in the file.
    if (!source.seek(0))
        throw FileError(QStringLiteral("copy"), name, EIO);
    QFile target(to);
    // NewOnly refuses a name already taken. This throws directly and not through fail, which would
    // remove a file that this call did not create.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileError(QStringLiteral("copy"), to, EEXIST);
    // For use once the target is ours: it closes and deletes the partial copy before throwing, so
    // a failed copy leaves no file behind.
    const auto fail = [&target](const QString& path, int error) {
        target.close();
        target.remove();
        throw FileError(QStringLiteral("copy"), path, error);
    };
    qint64 copied = 0;
    while (!source.atEnd()) {
        // One byte past the bound is enough to know.
        const qint64 room = PetCreationStore::photoByteLimit + 1 - copied;
        // Reads at most 1 MiB at a time. With exactly photoByteLimit bytes copied, room is 1: one
        // more byte makes the sum exceed the bound and the copy is refused, while a source that
        // ends there passes.
        const QByteArray chunk = source.read(std::min<qint64>(1 << 20, room));
        // An empty chunk means the end or a read error; the check of source.error() after the loop
        // tells them apart.
        if (chunk.isEmpty())
            break;
        if (copied + chunk.size() > PetCreationStore::photoByteLimit)
            fail(name, EFBIG);
        if (target.write(chunk) != chunk.size())
            fail(to, ENOSPC);
        copied += chunk.size();
    }
    // QFile buffers what is written, so a failing disk may show itself only at the flush.
    if (source.error() != QFileDevice::NoError || !target.flush())
        fail(to, EIO);
}

void makeFolder(const QString& path)
{
    // mkpath makes missing parents too and succeeds when the folder is already there.
    if (!QDir().mkpath(path))
        throw FileError(QStringLiteral("create"), path, EACCES);
}

} // namespace

PetCard PetCreationStore::Saved::emptyCard()
{
    return PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
}

PetCreationStore::Saved PetCreationStore::Saved::fresh(const QUuid& generationID)
{
    Saved saved;
    // Written without braces in capitals, the same form that names the photo copies; load accepts
    // it back through QUuid::fromString.
    saved.generationID = generationID.toString(QUuid::WithoutBraces).toUpper();
    return saved;
}

bool PetCreationStore::overPhotoBound(int opened)
{
    struct stat info {};
    // A size that cannot be told counts as over the bound.
    return ::fstat(opened, &info) != 0 || qint64(info.st_size) > photoByteLimit;
}

PetCreationStore::PetCreationStore(QString root, Operations operations)
    : m_root(std::move(root)), m_operations(std::move(operations))
{
}

QString PetCreationStore::draftPath() const
{
    return m_root + u'/' + draftName;
}

QString PetCreationStore::photosFolder() const
{
    return m_root + QStringLiteral("/photos");
}

QString PetCreationStore::attemptFolder(const QString& generationID) const
{
    // Lies inside the root, so remove and setAside take the attempts along with the draft and the
    // photos.
    return m_root + QStringLiteral("/attempt-") + generationID;
}

// The keys must match those decode asks for. demo and expectedObjectID are left out when unset,
// and decode reads just these two as optional; dropping any other key would make the next load
// call the draft corrupt.
QByteArray PetCreationStore::encode(const Saved& saved)
{
    JSONValue::Object o;
    JSONValue::Object photos;
    for (const auto& [slot, file] : saved.photos)
        photos[slot] = file;
    o["photos"] = JSONValue(std::move(photos));
    o["card"] = encodeCard(saved.card);
    o["name"] = saved.name;
    o["preset"] = TarvelKit::toJSON(saved.preset);
    o["editedSpecies"] = saved.editedSpecies;
    o["editedBreed"] = saved.editedBreed;
    o["editedLooks"] = saved.editedLooks;
    TarvelKit::putIfPresent(o, "demo", saved.demo);
    o["generationID"] = saved.generationID;
    o["making"] = saved.making;
    TarvelKit::putIfPresent(o, "expectedObjectID", saved.expectedObjectID);
    return JSONValue(std::move(o)).serialized(TarvelKit::JSONFormat::compact());
}

PetCreationStore::Saved PetCreationStore::decode(const QByteArray& bytes, const QString& path)
{
    try {
        const JSONValue tree = JSONValue::parse(bytes);
        const JSONDecoder d(tree);
        const auto k = d.keyed();
        Saved saved;
        saved.photos = k.required<std::map<QString, QString>>("photos");
        saved.card = decodeCard(k.at("card", "an object"));
        saved.name = k.required<QString>("name");
        saved.preset = k.required<std::vector<QString>>("preset");
        saved.editedSpecies = k.required<bool>("editedSpecies");
        saved.editedBreed = k.required<bool>("editedBreed");
        saved.editedLooks = k.required<bool>("editedLooks");
        saved.demo = k.optional<bool>("demo");
        saved.generationID = k.required<QString>("generationID");
        saved.making = k.required<bool>("making");
        saved.expectedObjectID = k.optional<ObjectID>("expectedObjectID");
        return saved;
    } catch (const TarvelKit::DecodeError&) {
        // The decoder's detail is dropped here: callers see one FileError naming the draft,
        // whichever key was at fault.
        corrupt(path);
    }
}

// No draft file gives none, which is an ordinary start; a draft that exists but fails a check
// throws, so the caller can tell the two apart and set the folder aside.
std::optional<PetCreationStore::Saved> PetCreationStore::load() const
{
    const QString path = draftPath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    Saved saved = decode(TarvelKit::readFile(path), path);
    // Text that is no UUID parses to the null one, as does an id of all zeros; both are refused.
    // The id also becomes part of a folder name in attemptFolder.
    if (QUuid::fromString(saved.generationID).isNull())
        corrupt(path);
    // The names are checked first, because the next loop joins them to the photos folder and looks
    // at the files.
    for (const auto& [slot, file] : saved.photos) {
        if (!isSlotName(slot) || !isBareName(file))
            corrupt(path);
    }
    // Every photo named is a file of the creation, within the bound a photo is taken at: one kept
    // larger (by an older version) is never read again, and the creation is set aside with it.
    for (const auto& [slot, file] : saved.photos) {
        if (!isRegularFile(photosFolder() + u'/' + file) || fileSize(photosFolder() + u'/' + file) > photoByteLimit)
            corrupt(path);
    }
    return saved;
}

void PetCreationStore::save(const Saved& saved) const
{
    // The first save of a creation may come before any photo, so the root may not exist yet.
    makeFolder(m_root);
    const QByteArray bytes = encode(saved);
    if (m_operations.writeFile)
        m_operations.writeFile(draftPath(), bytes);
    else
        TarvelKit::writeFileAtomically(draftPath(), bytes);
}

QString PetCreationStore::storePhoto(const QString& source, const QUuid& name) const
{
    // -1 stands for no open descriptor, which makes the copy open the source by its path.
    return storePhoto(source, name, -1);
}

// Copies by one of three ways: the caller's copy function, the descriptor already open, or the
// path. It returns the full path of the copy, while Saved.photos needs just the last component,
// since load refuses a name with a slash.
QString PetCreationStore::storePhoto(const QString& source, const QUuid& name, int opened) const
{
    const QString fileName = QFileInfo(source).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    const QString extension = dot > 0 ? fileName.mid(dot + 1) : QString();
    // The new name keeps only the source's extension, so two photos both called cat.png do not
    // collide: each becomes its own UUID followed by .png.
    const QString copy = photosFolder() + u'/' + name.toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
    if (m_operations.copyFile) {
        makeFolder(photosFolder());
        m_operations.copyFile(source, copy);
    } else if (opened >= 0) {
        // The file already opened is read again from its start; its path is not opened again.
        const int fd = ::dup(opened);
        QFile from;
        // AutoCloseHandle gives the duplicate to the QFile, which closes it at the end; the
        // caller's own descriptor stays open.
        if (fd < 0 || !from.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // A QFile that failed to open has not taken the descriptor over, so it is closed by
            // hand.
            if (fd >= 0)
                ::close(fd);
            throw FileError(QStringLiteral("copy"), source, EACCES);
        }
        if (!isOpenRegularFile(from))
            throw FileError(QStringLiteral("copy"), source, EACCES);
        // Both checks come before the folder is made, so a refused photo leaves nothing on disk.
        refuseOverBound(from, source);
        makeFolder(photosFolder());
        copyOpenedOrThrow(from, source, copy);
    } else {
        makeFolder(photosFolder());
        copyFileOrThrow(source, copy);
    }
    return copy;
}

// Removes the whole creation and lets a failure reach the caller, unlike removeQuietly.
void PetCreationStore::remove() const
{
    if (m_operations.removeTree)
        m_operations.removeTree(m_root);
    else
        TarvelKit::removeTree(m_root);
}

// Renames the whole root to a sibling, photos and attempts included, so the next load finds no
// draft and a new creation can start while the old files are kept. Gives none when there is no
// root to move; the id keeps one set-aside folder from meeting another.
std::optional<QString> PetCreationStore::setAside(const QUuid& id) const
{
    if (!QFileInfo::exists(m_root))
        return std::nullopt;
    const QString aside = m_root + QStringLiteral(".unreadable-") + id.toString(QUuid::WithoutBraces).toUpper();
    if (m_operations.moveAside)
        m_operations.moveAside(m_root, aside);
    else
        TarvelKit::moveWithoutReplacing(m_root, aside);
    return aside;
}

void PetCreationStore::removeQuietly(const QString& path) const
{
    try {
        if (m_operations.removeTree)
            m_operations.removeTree(path);
        else
            TarvelKit::removeTree(path);
    } catch (const std::exception&) {
        // An abandoned attempt left behind takes room, nothing more.
    }
}

// The order of the tests decides the sentence. The format mark comes first, whatever the
// operation, and a copy refused for size comes before the general copy failure. A corrupt draft
// thus reads as “draft.json” not being in the correct format, and errors that match no test get
// the shared wording.
QString creationErrorSentence(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const FileError*>(&error)) {
        // Only the last component is shown, not the folders above it.
        const QString name = QFileInfo(file->path()).fileName();
        if (file->errorNumber() == EBADMSG)
            return QCoreApplication::translate("PetCreationStore",
                                               "The file “%1” couldn’t be opened because it isn’t in the correct format.")
                .arg(name);
        if (file->operation() == QLatin1String("write"))
            return QCoreApplication::translate("PetCreationStore", "The file “%1” couldn’t be saved.").arg(name);
        if (file->operation() == QLatin1String("remove") || file->operation() == QLatin1String("delete"))
            return QCoreApplication::translate("PetCreationStore", "“%1” couldn’t be removed.").arg(name);
        if (file->operation() == QLatin1String("copy") && file->errorNumber() == EFBIG)
            return pictureRefusalSentence(PictureRefusal::photoTooLarge, name);
        if (file->operation() == QLatin1String("copy"))
            return QCoreApplication::translate("PetCreationStore", "“%1” couldn’t be copied.").arg(name);
    }
    return errorSentence(error);
}

// Rethrows to get the exception's type back, so the pointer must hold one: std::rethrow_exception
// is undefined for null. Anything not derived from std::exception gets the shared wording.
QString creationErrorSentence(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return creationErrorSentence(thrown);
    } catch (...) {
        return errorSentence(error);
    }
}
