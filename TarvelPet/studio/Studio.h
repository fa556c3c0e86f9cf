#pragma once

// The Studio's one store: where the Studio page stands (its route) and the pet being made: up to
// two photos, the animal recognised in them, the pet's card and name, the problems to show, the
// phases of drawing its look, and the unfinished creation kept on disk between runs
// (PetCreationStore). Also the app's intake of dropped files (acceptFile, StudioIntake.cpp); the
// parking of a creation for its maker is in StudioParking.cpp.
//
// The creation is its maker's: when the signed-in person leaves, it is parked under their account
// ("PetCreation.people/<key of the account>") and the Studio starts empty on its landing page; the
// maker finds it again at their next sign-in. What is begun while nobody is signed in goes to
// whoever signs in.
//
// Recognition and making are coroutines on the main thread. Each holds a stop source and the token
// it was started under; starting, cancelling or clearing requests the stop and replaces the token,
// and every result, phase report and failure is applied only when the task was not stopped and its
// token is still current: late results are dropped silently.
//
// A kept creation is restored when the store is made. A draft that cannot be read is moved aside
// ("PetCreation.unreadable-<UUID>") before the Studio starts empty, so a new creation never
// overwrites or deletes what it held; the Studio says so once (startNote). When it cannot even be
// moved aside the creation folder is left untouched and the Studio keeps no creation until the
// next start: photos, saves and deletes are refused with the sentence that says why. A creation whose drawn pet is already installed is completed
// (placed when it is not, routed to its arrival, cleared) wherever it is met: at start, when making
// starts and when the flow is entered, so that a failed clearing never draws the pet twice.
//
// Main thread only.

#include "base/StoreProblem.h"
#include "PetCreationStore.h"
#include "PictureRefusal.h"
#include "StudioRoute.h"
#include "generation/PetGenerator.h"
#include "base/Note.h"

#include <GenerationProfile.h>
#include <ObjectID.h>
#include <PetCard.h>
#include <PieceKind.h>

#include <QImage>
#include <QObject>
#include <QString>
#include <exception>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

class AuthGate;
class Clock;
class QJSEngine;
class QQmlEngine;
class Settings;
class Shelf;
struct AuthPromptTexts;
struct SettledRecord;

namespace Raster {
class PictureFile;
}
namespace Stickers {
struct Piece;
}
namespace TarvelKit {
class StagedPackage;
struct ObjectPackage;
}

// What the Studio is built with besides the Shelf, the settings, the clock and the data folder.
// Unset members take the app's (Studio::shared fills them all).
struct StudioEnvironment {
    // The generator for a creation: the demo one when `demo`, else the cloud one.
    std::function<std::shared_ptr<PetGenerator>(bool demo)> makeGenerator;
    // The generation profile (throws its sentence when it cannot be read).
    std::function<TarvelKit::GenerationProfile()> loadProfile;
    // Installs and places a drawn pet and answers its id (PetForge::installDraft).
    std::function<QCoro::Task<TarvelKit::ObjectID>(const PetDraft& draft, const QString& name,
                                                   const TarvelKit::PetCard& card)>
        installDraft;
    // Gives an installed pet another name (PetForge::rename).
    std::function<void(const TarvelKit::ObjectID& pet, const QString& name)> renamePet;
    // Whether the account is active now.
    std::function<bool()> signedIn;
    // The sign-in gate that runs `startMaking` once signed in.
    AuthGate* gate = nullptr;
    // A usage event (dropped by analytics until it has started).
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // The open panel for a photo: the file the user chose, none on cancel.
    std::function<std::optional<QString>(const QString& message)> pickPhoto;
    // New UUIDs (tokens, attempt ids, photo names).
    std::function<QUuid()> newUuid;
    // The user's preferred languages for piece names.
    std::function<QStringList()> preferredLanguages;
    // Makes, installs and places a sticker; answers its id (Stickers::makePackage on the Shelf:
    // the package is written and checked on a worker).
    std::function<QCoro::Task<TarvelKit::ObjectID>(Stickers::Piece piece, const QString& name, TarvelKit::PieceKind kind,
                                                   bool breathes)>
        makeSticker;
    // The creation folder's file operations (tests make them fail).
    PetCreationStore::Operations files;
};

class Studio : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(StudioRoute route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY creationChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY creationChanged)
    Q_PROPERTY(QString photoProblem READ photoProblemText NOTIFY creationChanged)
    Q_PROPERTY(bool recognizing READ recognizing NOTIFY creationChanged)
    Q_PROPERTY(bool waitingToGo READ waitingToGo NOTIFY creationChanged)
    Q_PROPERTY(bool canGoOn READ canGoOn NOTIFY creationChanged)
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY creationChanged)
    // A sentence to show once, as a note, the next time the Studio is opened ("" when none).
    Q_PROPERTY(QString startNote READ startNote NOTIFY creationChanged)
    // A dropped package that would replace a piece the user has waits for the user's answer.
    Q_PROPERTY(bool asksToReplace READ asksToReplace NOTIFY replaceQuestionChanged)
    Q_PROPERTY(QString replaceTitle READ replaceTitle NOTIFY replaceQuestionChanged)
    Q_PROPERTY(QString replaceMessage READ replaceMessage NOTIFY replaceQuestionChanged)

public:
    using Route = StudioRoute;
    using Slot = StudioSlot;
    using Environment = StudioEnvironment;
    using Saved = PetCreationStore::Saved;

    static constexpr const char* demoModeKey = "demoMode";

    Studio(Shelf& shelf, Settings& settings, const Clock& clock, const QString& dataFolder, Environment environment,
           QObject* parent = nullptr);
    ~Studio() override;

    static Studio& shared();

    // What it holds for the person signed in now, in one line: the person scope and the app's

    // list of per-person stores compare it with a fresh start's.

    QString personState() const;
    static Studio* create(QQmlEngine*, QJSEngine*);

    // ---- published ----
    const Route& route() const { return m_route; }
    void setRoute(const Route& route);
    const std::map<Slot, QString>& photos() const { return m_photos; }
    const std::optional<Recognition>& recognition() const { return m_recognition; }
    bool recognizing() const { return m_recognizing; }
    bool waitingToGo() const { return m_waitingToGo; }
    const TarvelKit::PetCard& card() const { return m_card; }
    // Assigning the card applies the card change rule (edited flags, then a save).
    void setCard(const TarvelKit::PetCard& card);
    const QString& name() const { return m_name; }
    // Assigning the name saves the creation draft.
    void setName(const QString& name);
    // A key typed in the name field: the name changes, the draft is written only when the typing
    // is kept (keepName: the field left, Return) or the creation is saved for another reason (the
    // making starts, the pet arrives).
    void typeName(const QString& name);
    // Saves the draft when the name differs from the one it holds.
    Q_INVOKABLE void keepName();
    // The name field has the keyboard focus: when the drawn pet arrives meanwhile, what is typed
    // there is carried to the arrived screen, where typing goes on and names the pet.
    Q_INVOKABLE void setNameTyping(bool typing);
    // The name carried over for the pet just arrived while its route is shown; none otherwise.
    std::optional<QString> carriedName(const TarvelKit::ObjectID& pet) const;
    // What is typed on in the carried name field, kept as typed: a key names nothing yet.
    void typeArrivedName(const TarvelKit::ObjectID& pet, const QString& typed);
    // The typing is done (the field was left, Return was pressed, or the arrival is left): the pet
    // takes the typed name, trimmed, once; nothing for a name of spaces or the name it already has.
    void nameArrived(const TarvelKit::ObjectID& pet);
    const std::optional<QString>& problem() const { return m_problem.sentence(); }
    const std::optional<QString>& photoProblem() const { return m_photoProblem; }
    QString problemText() const { return m_problem.text(); }
    QString photoProblemText() const { return m_photoProblem.value_or(QString()); }
    std::optional<PetGenerationPhase> generationPhase() const { return m_phase; }
    QString startNote() const { return m_startNote; }
    // Answers the start note and forgets it, so that it shows once.
    Q_INVOKABLE QString takeStartNote();
    // Why the creation folder cannot be used this run; none when it can.
    const std::optional<QString>& storeBlocked() const { return m_storeBlocked; }
    const std::vector<PetGenerationPhase>& completedPhases() const { return m_completed; }

    // ---- plain state ----
    bool editedSpecies() const { return m_editedSpecies; }
    bool editedBreed() const { return m_editedBreed; }
    bool editedLooks() const { return m_editedLooks; }
    const Saved& savedCreation() const { return m_saved; }
    const PetCreationStore& creationStore() const { return m_store; }
    QUuid recognitionToken() const { return m_recognitionToken; }
    QUuid makingToken() const { return m_makingToken; }
    bool isMaking() const { return bool(m_making); }
    const Clock& clock() const { return m_clock; }
    Settings& settings() const { return m_settings; }
    QStringList preferredLanguages() const;
    // The creation is a demo one: fixed in the record, else the setting now.
    bool creationIsDemo() const;
    // The attempt folder of the current generation.
    QString attemptFolder() const;

    // ---- photos ----
    // A photo is opened once: that descriptor is copied into the creation folder, and the copy is
    // what is checked and kept, so a file changed or swapped under the same path after it was
    // opened is never what is kept. What it is comes from the picture decoder's answer, whatever
    // its name says (a photo without an extension is taken). A file over
    // PetCreationStore::photoByteLimit is refused by a sentence that names it, and nothing of it is
    // written; a copy refused is removed. setPhoto does it all at once on the caller's thread.
    bool setPhoto(const QString& path, Slot slot);
    // The same for a file the user chose or dropped: the photo is checked and copied on a worker
    // thread (photoTaken follows, with whether it was kept), so a large file never holds the window.
    void takePhoto(const QString& path, Slot slot);
    void choosePhoto(Slot slot);
    void removePhoto(Slot slot);
    // A photo that could not even be handed over (a dropped item that gives no file).
    void reportPhotoProblem(const QString& sentence) { setPhotoProblem(sentence); }
    // Whether the file is a photo we can read (sets or clears photoProblem): a regular file of an
    // image type whose picture, within Raster's limits, decodes at photoCheckSide pixels (JPEGs
    // at a reduced scale; other formats are decoded whole and then scaled). A file that is not
    // sets the sentence of photoRefusalSentence.
    bool isReadablePhoto(const QString& path);
    static constexpr int photoCheckSide = 256;
    // The same check alone, on any thread.
    static bool readsAsPhoto(const QString& path);
    // Why the file is not a photo we can read, from the decoder's verdict; none when it is. Any
    // thread.
    static std::optional<PictureRefusal> photoRefusal(const QString& path);
    // The same for a file already open: a file over PetCreationStore::photoByteLimit is refused
    // before the decoder is asked anything.
    static std::optional<PictureRefusal> photoRefusal(const Raster::PictureFile& file);
    // The photo problem of a refusal: the slots' sentence for a damaged photo, else the refusal's
    // own ("That picture is too large to open. …"); `chosen`: the name of the file, which the
    // sentences about the file itself name.
    static QString photoRefusalSentence(PictureRefusal refusal, const QString& chosen = {});
    QStringList orderedPhotos() const;
    bool canGoOn() const;
    void recognizePhotos();

    // ---- the card ----
    void setSpecies(const QString& species);
    void setBreed(const QString& breed);
    void addLook(const QString& word);
    void removeLook(const QString& word);
    QString defaultName() const;
    QString effectiveName() const;
    bool saveCreation();
    void resetCard();
    bool finishCreation();

    // ---- the flow ----
    Q_INVOKABLE void openPetFlow();
    Q_INVOKABLE void startMaking();
    Q_INVOKABLE void pauseMaking();
    Q_INVOKABLE void newAttempt();
    Q_INVOKABLE void discardCreation();

    // ---- file intake ----
    // Takes in a dropped or chosen file: a package is installed and placed, a cut-out picture
    // becomes a sticker, a photo goes to the pet being made; `say` gets at most one note.
    //
    // A package follows the market's identity rules: one that claims an identity kept for the
    // app's own pieces, samples or visitors ("tarvel/", "sample/", "visitor/"), or that of a
    // piece the app holds apart from the user's (a starter), is refused. One with the identity
    // of a piece the user has (a pet, a piece made or downloaded) is staged and waits for the
    // user's answer (asksToReplace): only "Replace" puts it in that piece's place; its note
    // comes then. A later drop's question takes the place of an unanswered one.
    //
    // The file is looked at on a worker thread (a package unpacked or copied within an archive's
    // limits and checked; a picture opened once, described once by the decoder and decoded small
    // from the same descriptor, a photo then copied from it), so the note, the route
    // and the question come a little later, on the main thread. Files are taken in one at a time
    // in the order they came; takingIn() is true until the last is done.
    void acceptFile(const QString& path, const std::function<void(const Note&)>& say);
    bool takingIn() const { return !m_intake.empty(); }
    bool asksToReplace() const { return bool(m_replacing); }
    QString replaceTitle() const;
    QString replaceMessage() const;
    // The user's answer: true puts the dropped package in place of the piece and on the Tarvel,
    // false leaves everything as it was.
    Q_INVOKABLE void answerReplace(bool replace);
    // Whether a dropped package may not take this identity at all.
    static bool isReservedForDrops(const TarvelKit::ObjectID& id);
    // A piece's name as the questions put it into their sentences.
    QString shownName(const TarvelKit::ObjectPackage& package) const;

    // Phase bookkeeping (the generator's progress lands here through the making task).
    void setPhase(PetGenerationPhase phase);

    // ---- sentences ----
    static QString unreadablePhotoSentence();
    static QString draftNotSavedSentence();
    static QString pausedSentence();
    static QString keptSentence();
    static QString notAPackageSentence();
    // The sentence for a dropped package that does not install: "That isn't a TarvelPet object."
    // for what is no package or cannot be read, else the failure's own sentence (a picture too
    // large, an archive over its limits), never a manifest rule's wording.
    static QString packageRefusalSentence(const std::exception& error);
    static QString wrongKindSentence();
    static QString readableImageSentence();
    static QString onTheTarvelSentence(const QString& name);
    static QString installedNotPlacedSentence(const QString& name);
    static QString setAsideSentence(const QString& folderName);
    static QString blockedSentence(const QString& folderName);
    // Where a person's creation waits while another person uses the Studio; the ones parked
    // before it wait beside it, as "<folder>.before-<uuid>", and each comes back in its turn.
    QString parkedFolder(const QString& person) const;
    // The file in the creation's folder that names its maker (the person signed in when it was
    // first kept); none for a creation begun while nobody was signed in.
    QString makerFile() const;
    static QString takenSentence();

signals:
    void routeChanged();
    void creationChanged();
    void replaceQuestionChanged();
    void takingInChanged();
    // A photo handed to takePhoto was checked: kept in its slot, or refused (photoProblem says why).
    void photoTaken(bool kept);

private:
    struct Run;
    QUuid newUuid() const;
    void restore();
    // The person left: their creation (name being typed included) moves to their parked folder,
    // and the Studio starts empty, on its landing page.
    void parkCreation(const QString& person);
    // The person signed in: their parked creation (or, when none, the last one set beside it)
    // comes back when the Studio holds none; one begun while nobody was signed in becomes theirs.
    void unparkCreation(const QString& person);
    // The Studio is free (on its landing page, nothing in the making): the signed-in person's
    // creation parked before comes back, without waiting for their next sign-in.
    void offerParked();
    void offerParkedSoon();
    bool holdsCreation() const;
    // The maker named in the creation's folder; empty when none is.
    QString creationMaker() const;
    // Names the person signed in now as the maker of the creation on disk, unless it names one.
    void stampMaker();
    // Moves the creation's folder to `person`'s parked folder, the one there set beside it. False
    // (and the store blocked) when it cannot move.
    bool moveToParked(const QString& person);
    // At start: a creation on disk whose maker is not the person signed in now waits for them.
    void parkAnothersCreation();
    // Lets go of the creation in memory (its photos, card, name, recognition and phases) and
    // starts a fresh one; the files are the caller's.
    void forgetCreation();
    // Completes the arrival of a creation whose drawn pet is installed: placed when it is not,
    // routed to it, the creation cleared. False when the record names no installed pet.
    bool completeArrival();
    void setPhotoProblem(std::optional<QString> problem);
    void cancelRecognizer();
    void cancelMaking();
    void cleanUpAttempt(const QString& generationID, const QString& attempt);
    QCoro::Task<> recognize(QStringList photos, std::shared_ptr<Run> run);
    QCoro::Task<> make(QStringList photos, bool demo, QString generationID, QString attempt, std::shared_ptr<Run> run);
    QCoro::Task<> takeSticker(QImage still, QString name, std::function<void(const Note&)> say);
    // A photo's copy, made and checked on a worker, is kept in the slot unless the creation it was
    // brought to (`creation`, m_creationsForgotten when the person brought it) is gone meanwhile:
    // its person left, or it was cleared; the copy is then removed. False when it is not kept.
    bool keepCopy(const QString& copy, Slot slot, quint64 creation);
    // A copy in the creation folder becomes the slot's photo: saved, recognition started.
    bool placePhoto(const QString& copy, Slot slot);
    struct Intake {
        QString path;
        std::function<void(const Note&)> say;
    };
    QCoro::Task<> checkAndStorePhoto(QString path, Slot slot);
    QCoro::Task<> takeIn(QString path, std::function<void(const Note&)> say);
    void tookIn();
    // The files waiting to be taken in, the first being looked at.
    std::deque<Intake> m_intake;
    struct Replacing;
    void putDropped(const TarvelKit::StagedPackage& staged, const SettledRecord& settled,
                    const std::function<void(const Note&)>& say);

    Shelf& m_shelf;
    Settings& m_settings;
    const Clock& m_clock;
    Environment m_environment;
    PetCreationStore m_store;

    Route m_route;
    std::map<Slot, QString> m_photos;
    std::optional<Recognition> m_recognition;
    bool m_recognizing = false;
    bool m_waitingToGo = false;
    TarvelKit::PetCard m_card = Saved::emptyCard();
    QString m_name;
    // Told with the rest of the making: not while a record is being restored or forgotten, which
    // tells once at its end.
    StoreProblem m_problem{[this] {
        if (!m_restoringCreation)
            emit creationChanged();
    }};
    std::optional<QString> m_photoProblem;
    std::optional<PetGenerationPhase> m_phase;
    std::vector<PetGenerationPhase> m_completed;

    bool m_applyingRecognition = false;
    bool m_editedSpecies = false;
    bool m_editedBreed = false;
    bool m_editedLooks = false;
    QUuid m_recognitionToken;
    QUuid m_makingToken;
    std::shared_ptr<Run> m_recognizer;
    std::shared_ptr<Run> m_making;
    Saved m_saved;
    bool m_restoringCreation = false;
    std::optional<QString> m_storeBlocked;
    // Counts the creations let go of: a photo copied for an earlier one is not this one's.
    quint64 m_creationsForgotten = 0;
    bool m_nameTyping = false;
    struct Carried {
        TarvelKit::ObjectID pet;
        QString typed;
        // The name the pet has: the one it was installed with, then the last one given.
        QString named;
    };
    std::optional<Carried> m_carried;
    QString m_startNote;
    // The dropped package waiting for an answer, with the piece it would replace.
    std::unique_ptr<Replacing> m_replacing;
};

// The start screen's hint about the photos: with the face only "Add a side photo too — it will
// look more like them.", with the side only "Add a photo of its face too — it will look more like
// them.", else none.
std::optional<QString> photoHint(const Studio& studio);

// The pack ids of the profile whose tier is essential (taught by default).
std::set<QString> essentialPackIDs(const TarvelKit::GenerationProfile& profile);
