/*
 * Carries a pet from chosen photos, through recognition and a card the person can edit, to a drawn
 * and installed pet, keeping the unfinished creation on disk throughout. Photos are copied into
 * the store and checked there, then recognition fills the card fields the person has not edited,
 * and making draws a draft and installs it. Recognition and making are coroutines, each tied to a
 * run with a stop and a token, and after a wait they touch the Studio only if it still exists and
 * their run is still current. Changes go through one shared saved record, written before the steps
 * that depend on it.
 */
#include "Studio.h"
#include "StudioIntake.h"

#include "base/Composed.h"
#include "base/OffThread.h"
#include "base/AppLog.h"
#include "base/PersonScope.h"
#include "PictureDialogs.h"
#include "PictureRefusal.h"
#include "base/AppLanguage.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudConfig.h"
#include "base/ErrorText.h"
#include "generation/PetForge.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "base/Analytics.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Files.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <cerrno>
#include <cxxabi.h>
#include <typeinfo>

using TarvelKit::FileError;
using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;
using TarvelKit::PetCard;

// A running recognition or making: its stop and the token it was started under.
struct Studio::Run {
    std::stop_source stop;
    // Compared with the Studio's current token when the run resumes: a different one means a later
    // start or a cancellation has replaced this run, and its result is dropped.
    QUuid token;
};

namespace {

// The type name of a failure, without namespaces ("RasterError", "FileError").
QString failureTypeName(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // The reference is to a polymorphic base, so typeid gives the type actually thrown, not
        // std::exception.
        const char* mangled = typeid(error).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
        // The demangler allocates with malloc, so its buffer is released with free, and only after
        // the QString has copied it. Freeing null is harmless when demangling failed.
        std::free(demangled);
        // For "TarvelKit::FileError" the last "::" is at 9, so the name is taken from 11:
        // "FileError". A name without a namespace is returned whole.
        const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
        return colons >= 0 ? name.mid(colons + 2) : name;
    } catch (...) {
        return QStringLiteral("Error");
    }
}

// Rethrowing is the way to ask an exception_ptr for its type. A stop the person asked for is told
// apart here, so that make neither reports it nor shows it as a problem.
bool isCancellation(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TarvelKit::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

size_t qHash(const StudioRoute& route, size_t seed)
{
    // Ids that differ only in letter case hash alike. A missing id or instance hashes like an
    // empty string or a null uuid, which can at worst cause a collision, since equality still
    // decides.
    return qHashMulti(seed, int(route.kind), route.id ? route.id->rawValue.toLower() : QString(),
                      route.instance.value_or(QUuid()), route.draft);
}

QString slotName(StudioSlot slot)
{
    return slot == StudioSlot::face ? QStringLiteral("face") : QStringLiteral("side");
}

// The inverse of slotName. These words are the photo keys in the saved record, so changing one
// would make restore skip the photos saved under the old word.
std::optional<StudioSlot> slotNamed(const QString& name)
{
    if (name == QLatin1String("face"))
        return StudioSlot::face;
    if (name == QLatin1String("side"))
        return StudioSlot::side;
    return std::nullopt;
}

// The store takes its files from m_environment, because the parameter has been moved from by then.
// This relies on m_environment being declared ahead of m_store in the class.
Studio::Studio(Shelf& shelf, Settings& settings, const Clock& clock, const QString& dataFolder,
               Environment environment, QObject* parent)
    : QObject(parent)
    , m_shelf(shelf)
    , m_settings(settings)
    , m_clock(clock)
    , m_environment(std::move(environment))
    , m_store(dataFolder + QStringLiteral("/PetCreation"), m_environment.files)
{
    m_recognitionToken = newUuid();
    m_makingToken = newUuid();
    // There is a usable record before restore runs, so a Studio that finds nothing on disk, or
    // cannot read it, still has a generation id to work with.
    m_saved = Saved::fresh(newUuid());
    // The pet in the making is its maker's, whenever the Studio is made: parked under their
    // account when they leave, found again when they sign in; the next person starts on the
    // Studio's landing page.
    parkAnothersCreation();
    restore();
    PersonScope& scope = PersonScope::shared();
    scope.join(this, QStringLiteral("studio"), [this] { parkCreation(PersonScope::shared().leaving()); }, [this] { return personState(); });
    connect(&scope, &PersonScope::opened, this, &Studio::unparkCreation);
}

QString Studio::personState() const
{
    // "kept" tells whether the store's folder exists on disk, independently of the photos held in
    // memory.
    return QStringLiteral("route %1 name '%2' photos %3 kept %4 problem '%5'")
        .arg(int(m_route.kind))
        .arg(m_name)
        .arg(m_photos.size())
        .arg(QFileInfo::exists(m_store.root()) ? 1 : 0)
        .arg(m_problem.text());
}

Studio::~Studio()
{
    // A name still being typed when the app quits is kept with the creation: every other change
    // was written as it was made.
    if (!m_restoringCreation && !m_photos.empty() && !m_storeBlocked && m_saved.name != m_name) {
        // Only the name is taken over. The rest of m_saved stays as it was last set, and the
        // comparison above avoids a write when the name is already there.
        m_saved.name = m_name;
        try {
            m_store.save(m_saved);
        } catch (const std::exception&) {
            // nothing to tell anyone any more: the creation keeps the name it had
        }
    }
    // A run is shared with its coroutine and outlives this object. The stop asks it to end early,
    // and its QPointer, null by then, keeps it from touching the Studio.
    if (m_recognizer)
        m_recognizer->stop.request_stop();
    if (m_making)
        m_making->stop.request_stop();
}

Studio& Studio::shared()
{
    return Composed<Studio>::instance();
}

Studio* Studio::create(QQmlEngine*, QJSEngine*)
{
    Studio* studio = &shared();
    // The instance belongs to the C++ side. Without this the QML engine could take ownership of
    // the object returned to it and delete it.
    QQmlEngine::setObjectOwnership(studio, QQmlEngine::CppOwnership);
    return studio;
}

QUuid Studio::newUuid() const
{
    return m_environment.newUuid ? m_environment.newUuid() : QUuid::createUuid();
}

// ---- published fields ----

void Studio::setRoute(const Route& route)
{
    if (route == m_route)
        return;
    // Compared with the arrival of the carried pet itself, so setting that route does not end the
    // typing, while going anywhere else does, another pet's arrival included.
    if (m_carried && route != Route::arrived(m_carried->pet)) {
        // Leaving the arrival ends the typing: what was typed names the pet.
        nameArrived(m_carried->pet);
        m_carried.reset();
    }
    m_route = route;
    emit routeChanged();
    if (m_route == Route::home())
        offerParkedSoon();
}

void Studio::offerParkedSoon()
{
    // Once whatever freed the Studio has finished.
    const QPointer<Studio> self(this);
    // Queued, so it runs from the event loop after the current call has unwound, and offerParked
    // looks at the state as it is then, not as it was when asked.
    QMetaObject::invokeMethod(
        this, [self] {
            if (self)
                self->offerParked();
        },
        Qt::QueuedConnection);
}

void Studio::offerParked()
{
    const QString person = PersonScope::shared().person();
    // Parked work comes back only for a signed-in person, on the landing page, and when no
    // creation is held that it would collide with. Otherwise it stays parked until the next offer,
    // such as the next return home.
    if (person.isEmpty() || m_route != Route::home() || holdsCreation())
        return;
    unparkCreation(person);
}

void Studio::setPhotoProblem(std::optional<QString> problem)
{
    m_photoProblem = std::move(problem);
    emit creationChanged();
}

void Studio::setCard(const PetCard& card)
{
    const PetCard old = m_card;
    m_card = card;
    // A field that changes outside recognition counts as edited by the person, and later
    // recognitions leave it alone. If only the breed changes, only m_editedBreed is set, and the
    // next result may still fill species and looks.
    if (!m_applyingRecognition) {
        if (old.species != card.species)
            m_editedSpecies = true;
        if (old.breed != card.breed)
            m_editedBreed = true;
        if (old.looks != card.looks)
            m_editedLooks = true;
    }
    emit creationChanged();
    // Recognition and resetCard set the flag and do their own saving, or need none, so the card is
    // not written from here for them.
    if (!m_applyingRecognition)
        saveCreation();
}

void Studio::setName(const QString& name)
{
    m_name = name;
    emit creationChanged();
    saveCreation();
}

// Keeps the typed text in memory only, so a keystroke does not write the draft. keepName or the
// destructor writes it later, as does any other save in between.
void Studio::typeName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit creationChanged();
}

void Studio::keepName()
{
    // m_saved.name is the name of the last save, so a difference means typing that has not been
    // kept yet.
    if (m_saved.name != m_name)
        saveCreation();
}

void Studio::setNameTyping(bool typing)
{
    m_nameTyping = typing;
}

std::optional<QString> Studio::carriedName(const ObjectID& pet) const
{
    // The typed name counts only for the pet that was carried over and only while its arrived
    // screen is the route. Otherwise callers get nothing.
    if (m_carried && m_carried->pet == pet && m_route == Route::arrived(pet))
        return m_carried->typed;
    return std::nullopt;
}

void Studio::typeArrivedName(const ObjectID& pet, const QString& typed)
{
    // carriedName comes first because it also establishes that m_carried holds a value before it
    // is read.
    if (!carriedName(pet) || m_carried->typed == typed)
        return;
    m_carried->typed = typed;
    emit creationChanged();
}

void Studio::nameArrived(const ObjectID& pet)
{
    if (!m_carried || m_carried->pet != pet)
        return;
    const QString trimmed = m_carried->typed.trimmed();
    // A blank entry keeps the name the pet was installed with. Typing "  Rex " renames it to "Rex"
    // once, and a further call finds that name in `named` and does nothing.
    if (trimmed.isEmpty() || trimmed == m_carried->named)
        return;
    m_carried->named = trimmed;
    if (m_environment.renamePet)
        m_environment.renamePet(pet, trimmed);
}

bool Studio::creationIsDemo() const
{
    // The choice recorded when making started outweighs the setting, so switching demo mode later
    // does not change a creation already under way. The setting decides only while none is
    // recorded.
    return m_saved.demo.value_or(m_settings.boolean(QString::fromLatin1(demoModeKey), false));
}

QString Studio::attemptFolder() const
{
    return m_store.attemptFolder(m_saved.generationID);
}

// ---- restoring ----

void Studio::restore()
{
    // While this is set, saveCreation returns without writing, so the setCard call below cannot
    // overwrite the record with a half restored one.
    m_restoringCreation = true;
    std::optional<Saved> record;
    try {
        record = m_store.load();
    } catch (const std::exception& error) {
        m_problem.set(creationErrorSentence(error));
        // Kept aside, never overwritten: the photos and a maybe submitted attempt stay on disk.
        const QString folderName = QFileInfo(m_store.root()).fileName();
        try {
            if (const std::optional<QString> aside = m_store.setAside(newUuid()))
                m_startNote = setAsideSentence(QFileInfo(*aside).fileName());
        } catch (const std::exception&) {
            // Where it stands, the next save would overwrite its draft and removing a photo would
            // delete its photos and attempt: nothing of this folder is touched until the next run.
            m_storeBlocked = blockedSentence(folderName);
            m_startNote = *m_storeBlocked;
        }
        m_restoringCreation = false;
        return;
    }
    if (!record) {
        m_restoringCreation = false;
        return;
    }
    m_saved = *record;
    // The pet may have been installed just before the app ended. Then the creation is finished
    // here, and its photos and card need not be restored.
    if (completeArrival()) {
        m_restoringCreation = false;
        return;
    }
    // The record holds bare file names, joined here to the current photos folder. An entry whose
    // key is no known slot is passed over.
    for (const auto& [key, file] : record->photos)
        if (const std::optional<Slot> slot = slotNamed(key))
            m_photos[*slot] = m_store.photosFolder() + u'/' + file;
    setCard(record->card);
    m_name = record->name;
    // These come after setCard, which has just marked the fields that differ from the empty card
    // as edited. The saved flags replace those marks, so that recognised values do not turn into
    // the person's own.
    m_editedSpecies = record->editedSpecies;
    m_editedBreed = record->editedBreed;
    m_editedLooks = record->editedLooks;
    // A making was under way when the app last ended. It is not resumed by itself: the sentence
    // asks the person to continue.
    if (record->making)
        m_problem.set(keptSentence());
    m_restoringCreation = false;
    emit creationChanged();
}

// Finishes a creation whose pet is already on the shelf. The expected id is saved before the
// install, so this works after a restart or an interrupted making. True means the creation has
// been dealt with and the caller must go no further.
bool Studio::completeArrival()
{
    if (!m_saved.expectedObjectID)
        return false;
    const ObjectID pet = *m_saved.expectedObjectID;
    if (!m_shelf.templateFor(pet))
        return false;
    // A making still running would otherwise go on for a pet that is already here.
    cancelMaking();
    // Placed only when it has no instance yet, so repeating this after a failed clean-up does not
    // put a second one out.
    if (m_shelf.instancesOf(pet).empty())
        m_shelf.place(pet);
    setRoute(Route::arrived(pet));
    finishCreation(); // a failure leaves its sentence in `problem` and the record as it was
    return true;
}

// ---- photos ----

namespace {

// A photo opened for its check, and why it is not taken, if it is not. Any thread.
struct CheckedPhoto {
    Raster::PictureFile file;
    std::optional<PictureRefusal> refusal;
};

CheckedPhoto checkPhoto(const QString& path)
{
    CheckedPhoto checked;
    if (path.isEmpty()) {
        checked.refusal = PictureRefusal::unreadable;
        return checked;
    }
    checked.file = Raster::PictureFile::open(path);
    checked.refusal = Studio::photoRefusal(checked.file);
    return checked;
}

// A photo brought in, copied before it is checked: the file is opened once and copied from that
// descriptor into the creation's photos (within the photo bound), and the copy is what is checked
// and what is kept, so a file changed or swapped under its path after it was opened is never kept
// unchecked. A file over the bound is refused before anything is written; a copy refused is
// removed. Any thread.
struct CopiedPhoto {
    QString copy; // the copy, checked and taken; empty when none is kept
    std::optional<PictureRefusal> refusal;
    std::optional<QString> failure; // the copy could not be made: why, in a sentence
};

CopiedPhoto copyAndCheckPhoto(const PetCreationStore& store, const QString& path, const QUuid& name)
{
    CopiedPhoto copied;
    const Raster::PictureFile source = path.isEmpty() ? Raster::PictureFile() : Raster::PictureFile::open(path);
    // A file that did not open still goes through photoRefusal, so that its path and description
    // decide which refusal is shown.
    if (!source.isOpen()) {
        copied.refusal = Studio::photoRefusal(source);
        return copied;
    }
    if (PetCreationStore::overPhotoBound(source.handle())) {
        copied.refusal = PictureRefusal::photoTooLarge;
        return copied;
    }
    QString copy;
    try {
        copy = store.storePhoto(path, name, source.handle());
    } catch (const std::exception& error) {
        copied.failure = creationErrorSentence(error);
        return copied;
    }
    // The copy is opened afresh by its own path, so the check covers the bytes that were written,
    // not those of the source.
    copied.refusal = Studio::photoRefusal(Raster::PictureFile::open(copy));
    if (copied.refusal)
        store.removeQuietly(copy);
    else
        copied.copy = copy;
    return copied;
}

} // namespace

std::optional<PictureRefusal> Studio::photoRefusal(const QString& path)
{
    return checkPhoto(path).refusal;
}

std::optional<PictureRefusal> Studio::photoRefusal(const Raster::PictureFile& file)
{
    // The size bound comes first, before any of the file is decoded.
    if (file.isOpen() && PetCreationStore::overPhotoBound(file.handle()))
        return PictureRefusal::photoTooLarge;
    // Described once; then decoded small from the same descriptor: JPEGs at a reduced scale, PNGs
    // row by row, no picture held whole. The decoder's verdict names the cause: a picture only too
    // large says so. What the file is comes from that answer, never from its name alone: a file
    // neither holding a picture nor named as one is no photo.
    const PictureDescription described = Raster::describe(file);
    if (!isPictureOrNamedOne(file.path(), described))
        return PictureRefusal::unreadable;
    // Only a known kind with a good verdict goes on to be decoded. Anything else is refused with
    // the cause the description gives.
    if (!described.isKnownPicture() || described.verdict != PictureDescription::Verdict::picture)
        return pictureRefusal(file.path(), described);
    try {
        // A header can describe a picture whose data is damaged, so the photo is taken only once
        // it decodes. A null image is refused just as a thrown error is.
        if (!Raster::image(file, photoCheckSide).isNull())
            return std::nullopt;
    } catch (const std::exception& error) {
        return pictureRefusal(file.path(), described, &error);
    }
    return pictureRefusal(file.path(), described);
}

bool Studio::readsAsPhoto(const QString& path)
{
    return !photoRefusal(path);
}

QString Studio::photoRefusalSentence(PictureRefusal refusal, const QString& chosen)
{
    // A damaged photo is the photo problem of the slots; a picture too large, or a file of another
    // kind, says so.
    return refusal == PictureRefusal::unreadable ? unreadablePhotoSentence() : pictureRefusalSentence(refusal, chosen);
}

namespace {

// The photo problem a photo at `path` shows: its refusal's sentence, none when it is taken.
std::optional<QString> photoProblemOf(const std::optional<PictureRefusal>& refusal, const QString& path)
{
    if (!refusal)
        return std::nullopt;
    return Studio::photoRefusalSentence(*refusal, QFileInfo(path).fileName());
}

} // namespace

// The same check as readsAsPhoto, but it also publishes the outcome: a refusal becomes the photo
// problem, and a photo that passes clears the former one.
bool Studio::isReadablePhoto(const QString& path)
{
    const std::optional<PictureRefusal> refusal = photoRefusal(path);
    setPhotoProblem(photoProblemOf(refusal, path));
    return !refusal;
}

// Copies and checks on the calling thread and returns the outcome directly, where takePhoto does
// that work on a worker and reports through photoTaken.
bool Studio::setPhoto(const QString& path, Slot slot)
{
    if (m_storeBlocked) {
        setPhotoProblem(m_storeBlocked);
        return false;
    }
    const CopiedPhoto copied = copyAndCheckPhoto(m_store, path, newUuid());
    // A failed copy has its own sentence. Otherwise the refusal decides, and a photo that was
    // taken clears the problem. The sentence names the chosen file, not the copy.
    setPhotoProblem(copied.failure ? copied.failure : photoProblemOf(copied.refusal, path));
    return !copied.copy.isEmpty() && placePhoto(copied.copy, slot);
}

bool Studio::keepCopy(const QString& copy, Slot slot, quint64 creation)
{
    if (creation != m_creationsForgotten || m_storeBlocked) {
        // Its person left, or the creation was cleared, while it was copied: the copy is no part
        // of the creation there is now (a folder made anew for it would hold it), so it goes.
        m_store.removeQuietly(copy);
        return false;
    }
    return placePhoto(copy, slot);
}

bool Studio::placePhoto(const QString& copy, Slot slot)
{
    m_photos[slot] = copy;
    emit creationChanged();
    // False means the draft was not written. saveCreation has already set the photo problem, and
    // no recognition is started.
    if (!saveCreation())
        return false;
    recognizePhotos();
    return true;
}

void Studio::takePhoto(const QString& path, Slot slot)
{
    checkAndStorePhoto(path, slot);
}

// Path and slot are taken by value because the coroutine outlives the call that started it. On
// each path where the Studio still exists, photoTaken is emitted exactly once, so a listener can
// count on an answer.
QCoro::Task<> Studio::checkAndStorePhoto(QString path, Slot slot)
{
    const QPointer<Studio> self(this);
    // The count rises whenever a creation is forgotten. If it was 3 here and is 4 after the wait,
    // the photo was meant for a creation that is gone, and its copy is removed.
    const quint64 creation = m_creationsForgotten;
    if (m_storeBlocked) {
        setPhotoProblem(m_storeBlocked);
        emit photoTaken(false);
        co_return;
    }
    // Opened once, copied and the copy checked on a worker: what is checked is what is kept.
    const PetCreationStore store = m_store;
    QCoro::Task<CopiedPhoto> checking = offThread([store, path, name = newUuid()] { return copyAndCheckPhoto(store, path, name); });
    const CopiedPhoto copied = co_await std::move(checking);
    if (!self) {
        if (!copied.copy.isEmpty())
            store.removeQuietly(copied.copy);
        co_return;
    }
    if (creation != m_creationsForgotten) {
        // Brought to a creation that is gone (its person left): nothing of it is this one's.
        if (!copied.copy.isEmpty())
            store.removeQuietly(copied.copy);
        emit photoTaken(false);
        co_return;
    }
    setPhotoProblem(copied.failure ? copied.failure : photoProblemOf(copied.refusal, path));
    if (copied.copy.isEmpty()) {
        emit photoTaken(false);
        co_return;
    }
    emit photoTaken(keepCopy(copied.copy, slot, creation));
}

void Studio::choosePhoto(Slot slot)
{
    if (!m_environment.pickPhoto)
        return;
    const QString message = slot == Slot::face ? tr("Choose a photo of its face.")
                                               : tr("Choose a photo of its whole body, from the side.");
    // No value means nothing was chosen, and the photos and any problem shown stay as they are.
    if (const std::optional<QString> chosen = m_environment.pickPhoto(message))
        takePhoto(*chosen, slot);
}

void Studio::removePhoto(Slot slot)
{
    if (!m_photos.count(slot))
        return;
    // Removing the last photo ends the creation, so its folder goes first. If that fails, the
    // photo stays in its slot and memory still agrees with the disk.
    if (m_photos.size() == 1) {
        if (m_storeBlocked) {
            setPhotoProblem(m_storeBlocked);
            return;
        }
        try {
            m_store.remove();
        } catch (const std::exception& error) {
            setPhotoProblem(creationErrorSentence(error));
            return;
        }
    }
    m_photos.erase(slot);
    emit creationChanged();
    if (!m_photos.empty()) {
        recognizePhotos();
        saveCreation();
        return;
    }
    // With no photos left, a recognition still running must not fill the card that is reset below.
    // The stop and the new token both see to that.
    cancelRecognizer();
    m_recognitionToken = newUuid();
    m_recognition.reset();
    m_recognizing = false;
    m_waitingToGo = false;
    resetCard();
    m_saved = Saved::fresh(newUuid());
    emit creationChanged();
}

QStringList Studio::orderedPhotos() const
{
    QStringList list;
    // The face comes before the side whatever order they were added in, so the generator gets the
    // photos in a steady order.
    for (const Slot slot : {Slot::face, Slot::side})
        if (const auto found = m_photos.find(slot); found != m_photos.end())
            list.push_back(found->second);
    return list;
}

bool Studio::canGoOn() const
{
    // Going on is allowed while recognition runs, because startMaking then waits for its result.
    // Once it has ended, a species is required.
    return !m_photos.empty() && (m_recognizing || m_card.species.has_value());
}

void Studio::cancelRecognizer()
{
    if (m_recognizer)
        m_recognizer->stop.request_stop();
    m_recognizer.reset();
}

// Starts over with all current photos and drops any earlier run, so only the newest set of photos
// can fill the card.
void Studio::recognizePhotos()
{
    cancelRecognizer();
    m_recognizing = true;
    m_recognitionToken = newUuid();
    auto run = std::make_shared<Run>();
    run->token = m_recognitionToken;
    // Set before recognize is called: the coroutine runs at once up to its first suspension, and
    // it clears m_recognizer when it finishes.
    m_recognizer = run;
    emit creationChanged();
    recognize(orderedPhotos(), run); // runs on by itself
}

QCoro::Task<> Studio::recognize(QStringList photos, std::shared_ptr<Run> run)
{
    const QPointer<Studio> self(this);
    std::shared_ptr<PetGenerator> generator =
        m_environment.makeGenerator ? m_environment.makeGenerator(m_settings.boolean(QString::fromLatin1(demoModeKey)))
                                    : nullptr;
    if (!generator)
        co_return;
    Recognition result;
    try {
        result = co_await generator->recognize(photos, run->stop.get_token());
    } catch (...) {
        co_return; // recognition never fails; a generator that does anyway counts as stopped
    }
    // The Studio may have gone, the run may have been stopped, or newer photos may have started
    // another one. The pointer is tested first because the token is read through it.
    if (!self || run->stop.stop_requested() || m_recognitionToken != run->token)
        co_return;
    m_recognizer.reset();
    m_recognition = result;
    m_recognizing = false;
    // Keeps setCard from counting recognised values as the person's edits. It also keeps setCard
    // from saving, which is why saveCreation follows once the flag is cleared.
    m_applyingRecognition = true;
    PetCard card = m_card;
    if (!m_editedSpecies)
        card.species = result.species;
    if (!m_editedBreed)
        card.breed = result.breed;
    if (!m_editedLooks)
        card.looks = std::vector<QString>(result.looks.begin(), result.looks.end());
    setCard(card);
    m_applyingRecognition = false;
    saveCreation();
    // The person asked to go on while recognition was running. m_recognizing is already false, so
    // startMaking passes its waiting step now, though it still returns if no species was found.
    if (m_waitingToGo) {
        m_waitingToGo = false;
        emit creationChanged();
        startMaking();
    }
}

// ---- the card ----

void Studio::setSpecies(const QString& species)
{
    // Set here as well as by setCard, which sees only differences: picking the species already
    // recognised is a choice too, and later results must not replace it.
    m_editedSpecies = true;
    PetCard card = m_card;
    card.species = species;
    setCard(card);
}

void Studio::setBreed(const QString& breed)
{
    m_editedBreed = true;
    PetCard card = m_card;
    // An empty text means no breed, held as no value. It still counts as an edit, so recognition
    // does not fill the breed in again.
    card.breed = breed.isEmpty() ? std::nullopt : std::optional<QString>(breed);
    setCard(card);
}

void Studio::addLook(const QString& word)
{
    // Looks hold no empty word and no word twice. A refused word does not mark the looks as
    // edited.
    if (word.isEmpty() || std::find(m_card.looks.begin(), m_card.looks.end(), word) != m_card.looks.end())
        return;
    m_editedLooks = true;
    PetCard card = m_card;
    card.looks.push_back(word);
    setCard(card);
}

void Studio::removeLook(const QString& word)
{
    // Marks the looks as edited even if the word was not among them, so later recognitions leave
    // the list as the person has it.
    m_editedLooks = true;
    PetCard card = m_card;
    card.looks.erase(std::remove(card.looks.begin(), card.looks.end(), word), card.looks.end());
    setCard(card);
}

QString Studio::defaultName() const
{
    if (m_card.species == QStringLiteral("cat"))
        return tr("Kitty");
    if (m_card.species == QStringLiteral("dog"))
        return tr("Pup");
    return tr("My Pet");
}

QString Studio::effectiveName() const
{
    // A name of spaces alone counts as none: for a cat it becomes the default "Kitty".
    const QString trimmed = m_name.trimmed();
    return trimmed.isEmpty() ? defaultName() : trimmed;
}

// Copies the working state into the record and writes it. True also covers having nothing to save,
// during a restore or without photos, so callers can treat false as a real failure whose sentence
// is in the photo problem.
bool Studio::saveCreation()
{
    if (m_restoringCreation || m_photos.empty())
        return true;
    if (m_storeBlocked) {
        setPhotoProblem(m_storeBlocked);
        return false;
    }
    m_saved.photos.clear();
    // Only file names are recorded. restore joins them to the photos folder again.
    for (const auto& [slot, path] : m_photos)
        m_saved.photos[slotName(slot)] = QFileInfo(path).fileName();
    m_saved.card = m_card;
    m_saved.name = m_name;
    m_saved.editedSpecies = m_editedSpecies;
    m_saved.editedBreed = m_editedBreed;
    m_saved.editedLooks = m_editedLooks;
    try {
        m_store.save(m_saved);
    } catch (const std::exception&) {
        setPhotoProblem(draftNotSavedSentence());
        return false;
    }
    stampMaker();
    return true;
}

void Studio::resetCard()
{
    // The flag keeps the emptied fields from being marked as edited and written to disk. The edit
    // marks of the old card are then cleared, so a next recognition can fill every field.
    m_applyingRecognition = true;
    setCard(Saved::emptyCard());
    m_applyingRecognition = false;
    m_editedSpecies = false;
    m_editedBreed = false;
    m_editedLooks = false;
}

bool Studio::finishCreation()
{
    if (m_storeBlocked) {
        m_problem.set(m_storeBlocked);
        return false;
    }
    try {
        // Disk before memory: if removal fails, the creation stays whole in both, with the reason
        // in the problem, and the call can be repeated.
        m_store.remove();
    } catch (const std::exception& error) {
        m_problem.set(creationErrorSentence(error));
        return false;
    }
    forgetCreation();
    offerParkedSoon();
    return true;
}

// Empties the creation in memory only. m_making is not touched here: completeArrival,
// discardCreation and make each let go of it before they call finishCreation.
void Studio::forgetCreation()
{
    // Photo copies still under way compare this count when they return, and so learn that their
    // creation is gone.
    ++m_creationsForgotten;
    // Blocks saveCreation while the fields are being emptied, so nothing half cleared is written.
    m_restoringCreation = true;
    cancelRecognizer();
    m_recognitionToken = newUuid();
    m_photos.clear();
    m_recognition.reset();
    m_recognizing = false;
    m_waitingToGo = false;
    resetCard();
    m_photoProblem.reset();
    m_phase.reset();
    m_completed.clear();
    m_name.clear();
    m_problem.set(std::nullopt);
    m_saved = Saved::fresh(newUuid());
    m_restoringCreation = false;
    emit creationChanged();
}

// ---- the flow ----

void Studio::openPetFlow()
{
    if (completeArrival())
        return;
    // A record marked as making leads to the same screen as a live run, so a making that was
    // paused or cut short by a restart can be continued there.
    setRoute(m_making || m_saved.making ? Route::onTheWay() : Route::petStart());
    // Restored photos can come without a species when the app ended before recognition did.
    // restore starts none, so it is started here.
    if (m_route == Route::petStart() && !m_photos.empty() && !m_card.species && !m_recognizing)
        recognizePhotos();
}

// The stop asks the generator to end, which may take a while. The new token makes the old run
// outdated at once, so whatever it still delivers is not shown.
void Studio::cancelMaking()
{
    if (m_making)
        m_making->stop.request_stop();
    m_making.reset();
    m_makingToken = newUuid();
}

void Studio::startMaking()
{
    // A drawn pet already installed is brought home, never drawn (and charged) again.
    if (completeArrival())
        return;
    if (m_photos.empty())
        return;
    if (m_recognizing) {
        // Remembers the wish to go on. recognize calls startMaking again when its result is in.
        m_waitingToGo = true;
        emit creationChanged();
        return;
    }
    if (!m_card.species)
        return;
    const bool demo = creationIsDemo();
    // A demo making needs no account. Otherwise the gate asks for sign-in and calls startMaking
    // again afterwards, which repeats the checks from the top, since the creation may have changed
    // meanwhile.
    if (!demo && !(m_environment.signedIn && m_environment.signedIn())) {
        if (m_environment.gate)
            m_environment.gate->requireSignInToMake(AuthPrompts::makePet(), [self = QPointer<Studio>(this)] {
                if (self)
                    self->startMaking();
            });
        return;
    }
    cancelMaking();
    m_problem.set(std::nullopt);
    m_phase = PetGenerationPhase::preparing;
    m_completed.clear();
    emit creationChanged();
    setRoute(Route::onTheWay());
    const QStringList photos = orderedPhotos();
    // Demo choice and making mark are written before any request goes out, so a restart finds a
    // creation to continue in the same mode and with the same generation id.
    m_saved.demo = demo;
    m_saved.making = true;
    if (!saveCreation()) {
        // The making screen shows m_problem, while saveCreation put its sentence in the photo
        // problem, so it is carried over. No run is started without a kept record.
        m_problem.set(m_photoProblem);
        return;
    }
    const QString attempt = attemptFolder();
    if (m_environment.capture)
        m_environment.capture(QStringLiteral("look_started"),
                              {{QStringLiteral("photos"), int(photos.size())}, {QStringLiteral("demo"), demo}});
    auto run = std::make_shared<Run>();
    // The token cancelMaking made above. It stays valid until the next cancellation.
    run->token = m_makingToken;
    m_making = run;
    make(photos, demo, m_saved.generationID, attempt, run); // runs on by itself
}

QCoro::Task<> Studio::make(QStringList photos, bool demo, QString generationID, QString attempt,
                           std::shared_ptr<Run> run)
{
    const QPointer<Studio> self(this);
    // Asked again after each wait, because stopping, starting anew or closing the Studio can
    // happen while this coroutine is suspended.
    const auto current = [&] { return self && !run->stop.stop_requested() && m_makingToken == run->token; };
    std::exception_ptr failure;
    try {
        // The look is drawn from the card and name as they are now. The install further down reads
        // them again, so edits made during the drawing still reach the installed pet.
        const PetCard card = m_card;
        const QString name = effectiveName();
        std::shared_ptr<PetGenerator> generator = m_environment.makeGenerator ? m_environment.makeGenerator(demo) : nullptr;
        if (!generator)
            throw RasterError(RasterError::Kind::unreadable);
        TarvelKit::GenerationProfile profile =
            m_environment.loadProfile ? m_environment.loadProfile() : TarvelKit::GenerationProfile();
        LookRequest request{.photos = photos,
                            .card = card,
                            .name = name,
                            .profile = std::move(profile),
                            .progress =
                                [self, run](PetGenerationPhase phase) {
                                    if (self && !run->stop.stop_requested() && self->m_makingToken == run->token)
                                        self->setPhase(phase);
                                },
                            .keepingIn = attempt,
                            .replacing = std::nullopt,
                            .stop = run->stop.get_token()};
        const PetDraft draft = co_await generator->drawLook(std::move(request));
        if (current()) {
            // From here on the pet arrives: only the install waits (the package's pictures are
            // checked on a worker), and a stop asked meanwhile comes too late to turn it back.
            setPhase(PetGenerationPhase::installing);
            // The id is on disk before the install begins. If the app ends in between,
            // completeArrival recognises the installed pet by it and does not have it drawn again.
            m_saved.expectedObjectID = draft.manifest.id;
            if (!saveCreation())
                throw FileError(QStringLiteral("write"), m_store.draftPath(), EIO);
            if (!m_environment.installDraft)
                throw RasterError(RasterError::Kind::unreadable);
            QCoro::Task<ObjectID> installing = m_environment.installDraft(draft, effectiveName(), m_card);
            const ObjectID pet = co_await std::move(installing);
            // Nothing of the Studio may be touched once it is gone, not even for the clean-up
            // below.
            if (!self)
                co_return;
            if (!current()) {
                // Home, but the Studio has moved on meanwhile: nothing of this making is shown.
                cleanUpAttempt(generationID, attempt);
                co_return;
            }
            if (m_environment.capture)
                m_environment.capture(QStringLiteral("look_finished"), {{QStringLiteral("demo"), demo}});
            m_making.reset();
            // Someone typing its name as it arrives goes on typing on the arrived screen.
            std::optional<Carried> carried;
            // The text as typed and the name just installed are copied now, because finishCreation
            // clears m_name. They seed the typing on the arrived screen.
            if (m_nameTyping)
                carried = Carried{pet, m_name, effectiveName()};
            m_nameTyping = false;
            finishCreation();
            // Set before the route changes, so that listeners of routeChanged already find the
            // typed name through carriedName.
            m_carried = std::move(carried);
            setRoute(Route::arrived(pet));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A cancellation is the person's own doing and is not shown. A failure of an outdated run is
    // not shown either, as the screen belongs to something newer.
    if (failure && !isCancellation(failure) && current()) {
        if (m_environment.capture)
            m_environment.capture(QStringLiteral("look_failed"), {{QStringLiteral("error"), failureTypeName(failure)}});
        m_making.reset();
        m_problem.fail(failure, [](std::exception_ptr e) { return creationErrorSentence(e); });
    }
    // Reached after success, failure and a late stop alike. Whether the folder really goes is
    // decided in cleanUpAttempt.
    cleanUpAttempt(generationID, attempt);
}

void Studio::setPhase(PetGenerationPhase phase)
{
    // A repeated report of the same phase changes nothing. Otherwise the phase being left joins
    // the completed ones: going from preparing to installing adds preparing.
    if (m_phase == phase)
        return;
    if (m_phase)
        m_completed.push_back(*m_phase);
    m_phase = phase;
    emit creationChanged();
}

void Studio::cleanUpAttempt(const QString& generationID, const QString& attempt)
{
    // The attempt is kept while the current creation still has this generation id and photos, so a
    // failed or paused making can be continued from it. After a finish or a new attempt the id
    // differs, and the folder is removed.
    if (m_storeBlocked || (m_saved.generationID == generationID && !m_photos.empty()))
        return;
    m_store.removeQuietly(attempt);
}

void Studio::pauseMaking()
{
    // The making mark, demo choice and generation id stay in the record, so openPetFlow leads back
    // to the making screen and startMaking goes on in the same attempt folder.
    cancelMaking();
    if (m_saved.making)
        m_problem.set(pausedSentence());
    saveCreation();
    setRoute(Route::home());
}

// Drops the generation but keeps photos, card and name. Forgetting the demo choice lets the
// current setting decide again, and clearing the expected id keeps completeArrival from taking the
// former pet for this one.
void Studio::newAttempt()
{
    cancelMaking();
    // Read before the generation id changes, since the folder is looked up by that id.
    const QString old = attemptFolder();
    m_saved.generationID = Saved::fresh(newUuid()).generationID;
    m_saved.demo.reset();
    m_saved.making = false;
    m_saved.expectedObjectID.reset();
    if (!m_storeBlocked)
        m_store.removeQuietly(old);
    saveCreation();
    m_problem.set(std::nullopt);
    setRoute(Route::petStart());
}

void Studio::discardCreation()
{
    cancelMaking();
    // Goes home only if the creation was really removed. Otherwise the route stays, with the
    // reason in the problem.
    if (finishCreation())
        setRoute(Route::home());
}

// ---- sentences ----

QString Studio::unreadablePhotoSentence()
{
    return tr("That file isn't a readable photo. Choose an image such as JPEG, PNG or HEIC.");
}

QString Studio::draftNotSavedSentence()
{
    return tr("Your pet draft could not be saved. Check available storage before continuing.");
}

QString Studio::pausedSentence()
{
    return tr("Making is paused. Your photos and generation are kept; continue when ready.");
}

QString Studio::keptSentence()
{
    return tr("Your creation was kept. Continue to check the existing generation and finish bringing it to your "
              "Tarvel.");
}

QString Studio::setAsideSentence(const QString& folderName)
{
    return tr("Your unfinished pet couldn’t be read. It was kept as “%1” in TarvelPet’s data folder, and the "
              "Studio starts afresh.")
        .arg(folderName);
}

QString Studio::blockedSentence(const QString& folderName)
{
    return tr("Your unfinished pet couldn’t be read or moved aside, so the Studio can’t keep a new one. Move the "
              "folder “%1” out of TarvelPet’s data folder, then open TarvelPet again.")
        .arg(folderName);
}

QString Studio::takeStartNote()
{
    // Hands the note over and empties it in one step, so it is shown once. A second call returns
    // an empty text and signals nothing.
    const QString note = std::exchange(m_startNote, QString());
    if (!note.isEmpty())
        emit creationChanged();
    return note;
}

// Suggests the missing one of the two photos. With both, or with none yet, there is no hint.
std::optional<QString> photoHint(const Studio& studio)
{
    const bool face = studio.photos().count(StudioSlot::face) != 0;
    const bool side = studio.photos().count(StudioSlot::side) != 0;
    if (face && !side)
        return QCoreApplication::translate("Studio", "Add a side photo too — it will look more like them.");
    if (side && !face)
        return QCoreApplication::translate("Studio", "Add a photo of its face too — it will look more like them.");
    return std::nullopt;
}

std::set<QString> essentialPackIDs(const TarvelKit::GenerationProfile& profile)
{
    // A set, so an id listed more than once counts once. Packs of other tiers are left out.
    std::set<QString> ids;
    for (const auto& pack : profile.packs)
        if (pack.tier == TarvelKit::GenerationProfile::PackSpec::Tier::essential)
            ids.insert(pack.id);
    return ids;
}

QStringList Studio::preferredLanguages() const
{
    // Without a source for the languages, English stands in, so callers get a list with at least
    // one entry in that case.
    return m_environment.preferredLanguages ? m_environment.preferredLanguages() : QStringList{QStringLiteral("en")};
}

#include "moc_Studio.cpp"
