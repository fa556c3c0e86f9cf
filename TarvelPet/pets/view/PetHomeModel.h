#pragma once

// What a pet's home page in the Studio shows and does. The page owns no data: the model holds only
// the page's own state (the ticked packs, the slider's unsaved temperament, the playing clip and
// its play count, the flags of its confirmations and the problem sentence) and works out everything
// else again from the Shelf, the pet forge, the account and the settings whenever one of them
// changes (`changed`). The rules themselves are the pure functions of PetHomeRules.h.
//
// The temperament is saved through the forge 0.4 s after the slider last moved, on a timer the
// environment makes (tests hand in a fake); leaving the page (the model going) drops a waiting save.
// Deleting asks the Shelf first and only then drops the pet's jobs, so a refused delete (the world
// cannot be saved) keeps a running training job and the page.
//
// Made by PetHome.qml for its route's pet, or by tests over their own stores. Main thread.

#include "pets/PetHomeRules.h"
#include "pets/CampStatus.h"
#include "pets/CardExport.h"
#include "pets/PetFile.h"
#include "pets/PetIDCardItem.h"
#include "studio/CardFormModel.h"

#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AuthGate;

class CloudAccount;
class Lives;
class PetFiles;
class Settings;
class Shelf;
class Studio;

// A restartable single-shot timer.
class PetHomeTimer {
public:
    virtual ~PetHomeTimer() = default;
    // Starts afresh: a running countdown is dropped.
    virtual void start(int milliseconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// The stores the page reads. Unset members take the app's shared ones; tests set their own.
struct PetHomeEnvironment {
    Studio* studio = nullptr;
    Shelf* shelf = nullptr;
    PetForge* forge = nullptr;
    // The account store (rights, catalog); the shared one when unset. May answer none.
    std::function<CloudAccount*()> account;
    // What teaching decisions read for a pet; teachFacts(package) when unset.
    std::function<TeachFacts(const TarvelKit::ObjectPackage&)> teachFacts;
    Settings* settings = nullptr;
    // The placed pets' lives; none: playing a pack leaves the ledge alone.
    Lives* lives = nullptr;
    // The pets' card and history files; the app's when unset.
    PetFiles* petFiles = nullptr;
    // The system's Reduce Motion setting; DS's when unset.
    std::function<bool()> reduceMotion;
    // A new timer; a QTimer when unset.
    std::function<std::unique_ptr<PetHomeTimer>()> makeTimer;
    // The timer that follows a running export while the page shows; a QTimer when unset.
    std::function<std::unique_ptr<PetHomeTimer>()> makePollTimer;
    // The generation profile; the forge's when unset. Throws when it cannot be read.
    std::function<TarvelKit::GenerationProfile()> loadProfile;
    // The sign-in gate "Find It a New Home…" goes through; the app's when unset.
    AuthGate* gate = nullptr;
    // How the card leaves as a picture (save dialog, private folder, share menu); the app's when
    // unset.
    std::function<CardExportEnvironment()> cardExport;
    // The Adoption Hall, which lies above the pets: the price the user's listing of the pet asks,
    // none while it is not listed (unset: never listed); `watchHall` calls its second argument,
    // bound to the first, whenever the hall's listings change; `refreshHall` asks the hall for
    // them afresh (called each time the page shows).
    std::function<std::optional<qint64>(const TarvelKit::ObjectPackage&)> hallPrice;
    std::function<void(QObject*, std::function<void()>)> watchHall;
    std::function<void()> refreshHall;
    // The sheets other areas build, by QML file; "" (unset): the entry that opens it is off.
    QString publicPageSheet;
    QString rehomeSheet;
    QString storySection;
    // Exports the pet's video (0: "reveal", 1: "life"): asks where, renders (each frame written is
    // told to the callback) and shows the file; false when the dialog was cancelled; throws on
    // failure. Unset: the Export Video entries are off.
    std::function<QCoro::Task<bool>(TarvelKit::ObjectPackage, int, std::stop_token, std::function<void(int)>)>
        exportVideo;
    static PetHomeEnvironment& app();
};

class PetHomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY changed)
    // The page is on screen (true until told otherwise). While it is not, nothing of it ticks: a
    // running export is followed again, and a failure that ended it is shown, when it comes back.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool redrawing READ redrawing NOTIFY changed)
    // What the page says while a teach waits for the pet to be recut or drawn again; empty else.
    Q_PROPERTY(QString readyWait READ readyWait NOTIFY changed)
    // "still:clips:playing:plays": a new value makes the preview again.
    Q_PROPERTY(QString previewKey READ previewKey NOTIFY changed)
    Q_PROPERTY(QString playing READ playing NOTIFY changed)
    Q_PROPERTY(int plays READ plays NOTIFY changed)
    // The temperament shown on the slider, its word and its description.
    Q_PROPERTY(bool mayChange READ mayChange NOTIFY changed)
    Q_PROPERTY(int petOwner READ petOwner NOTIFY changed)
    Q_PROPERTY(double shownTemperament READ shownTemperament NOTIFY changed)
    Q_PROPERTY(QString temperamentWord READ shownTemperamentWord NOTIFY changed)
    Q_PROPERTY(QString temperamentSummary READ shownTemperamentSummary NOTIFY changed)
    // Moves: whether the profile loads; the three lists as move grid tiles.
    Q_PROPERTY(bool showsMoves READ showsMoves NOTIFY changed)
    Q_PROPERTY(QVariantList learned READ learnedTiles NOTIFY changed)
    Q_PROPERTY(QVariantList training READ trainingTiles NOTIFY changed)
    Q_PROPERTY(QVariantList available READ availableTiles NOTIFY changed)
    Q_PROPERTY(bool showsTraining READ showsTraining NOTIFY changed)
    Q_PROPERTY(QString trainingFailure READ trainingFailure NOTIFY changed)
    Q_PROPERTY(QString learningSide READ learningSide NOTIFY changed)
    // The training camp card's status (a campStatus) while the job runs; undefined when it failed,
    // stopped or has no camp status.
    Q_PROPERTY(QVariant campStatus READ campStatusForQml NOTIFY changed)
    Q_PROPERTY(QString restartTitle READ restartTitle NOTIFY changed)
    // Why teaching, restarting and remaking wait: another purchase is starting or open; empty
    // otherwise (and in demo mode, which spends nothing).
    Q_PROPERTY(QString purchaseWait READ purchaseWaitText NOTIFY changed)
    // "select", "explain", "refused" (no plan lets it learn: learnRefusal says why) or ""
    // (nothing left to learn).
    Q_PROPERTY(QString moreForm READ moreForm NOTIFY changed)
    Q_PROPERTY(QString learnRefusal READ learnRefusalText NOTIFY changed)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
    Q_PROPERTY(QString teachNote READ teachNote NOTIFY changed)
    Q_PROPERTY(QString teachTitle READ teachTitle NOTIFY changed)
    Q_PROPERTY(bool teachEnabled READ teachEnabled NOTIFY changed)
    // Confirmations and the problem alert.
    Q_PROPERTY(bool deleteRequested READ deleteRequested NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)
    Q_PROPERTY(bool redrawRequested READ redrawRequested NOTIFY changed)
    Q_PROPERTY(QString redrawMessage READ redrawMessageText NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The pack whose remake is being confirmed ("" when none), the dialog's texts and its button.
    Q_PROPERTY(QString remaking READ remaking NOTIFY changed)
    Q_PROPERTY(QString remakeTitle READ remakeTitle NOTIFY changed)
    Q_PROPERTY(QString remakeMessage READ remakeMessageText NOTIFY changed)
    Q_PROPERTY(bool remakeOffered READ remakeIsOffered NOTIFY changed)
    // The More menu: which entries are on, and the current size.
    Q_PROPERTY(QVariantMap menu READ menuForQml NOTIFY changed)
    // A video export runs; its share done, 0 … 1.
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(double exportProgress READ exportProgress NOTIFY changed)
    Q_PROPERTY(double currentSize READ currentSize NOTIFY changed)
    // The QML files of sections and sheets other areas build ("" when absent).
    // The Edit ID sheet: its fields, the confirmation with the change list, the card away while
    // a new one is made.
    Q_PROPERTY(bool editingCard READ editingCard NOTIFY changed)
    Q_PROPERTY(QString nameDraft READ nameDraft WRITE setNameDraft NOTIFY changed)
    Q_PROPERTY(QString breedText READ breedText WRITE setBreedText NOTIFY changed)
    Q_PROPERTY(QString looksText READ looksText WRITE setLooksText NOTIFY changed)
    Q_PROPERTY(bool confirmReissue READ confirmReissue NOTIFY changed)
    Q_PROPERTY(QString reissueMessage READ reissueMessage NOTIFY changed)
    Q_PROPERTY(bool cardAway READ cardAway NOTIFY changed)
    Q_PROPERTY(bool animateCard READ animateCard NOTIFY changed)
    // The card form of the Edit ID sheet (sex, birthday, the day it came home) over the card
    // being edited.
    Q_PROPERTY(CardFormModel* cardForm READ cardForm CONSTANT)
    Q_PROPERTY(QString storySection READ storySection CONSTANT)
    Q_PROPERTY(QString publicPageSheet READ publicPageSheet CONSTANT)
    Q_PROPERTY(QString rehomeSheet READ rehomeSheet CONSTANT)
    // Beside "Find It a New Home…" while the pet is listed in the Adoption Hall: "Listed for 700
    // paw coins"; "" while it is not.
    Q_PROPERTY(QString rehomeDetail READ rehomeDetail NOTIFY changed)

public:
    explicit PetHomeModel(QObject* parent = nullptr);
    PetHomeModel(const PetHomeEnvironment& environment, QObject* parent = nullptr);
    ~PetHomeModel() override;

    QString pieceId() const { return m_id.rawValue; }
    void setPieceId(const QString& id);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    std::optional<TarvelKit::ObjectPackage> package() const;
    bool exists() const { return package().has_value(); }
    QString name() const;
    QString folder() const;
    bool redrawing() const;
    QString readyWait() const;
    bool busy() const;
    QString previewKey() const;
    QString playing() const { return m_playing.value_or(QString()); }
    int plays() const { return m_plays; }

    // Whether the person here may change the pet (the Shelf's owner rule, which its door asks of
    // every write): the slider and "Find a Mate" act only then.
    bool mayChange() const;
    double savedTemperament() const;
    double shownTemperament() const { return m_temperament.value_or(savedTemperament()); }
    QString shownTemperamentWord() const;
    QString shownTemperamentSummary() const;
    // The slider moved: shown at once, saved 0.4 s after the last move unless within 0.001 of
    // the saved value. Another account's pet is refused at once: the refusal goes to `problem`.
    Q_INVOKABLE void setTemperament(double value);
    bool savePending() const;

    const std::optional<TarvelKit::GenerationProfile>& profile() const { return m_profile; }
    bool showsMoves() const { return m_profile.has_value(); }
    PetMoveLists lists() const;
    QVariantList learnedTiles() const;
    QVariantList trainingTiles() const;
    QVariantList availableTiles() const;
    bool showsTraining() const;
    QString trainingFailure() const;
    QString learningSide() const;
    std::optional<CampStatus> campStatus() const;
    QVariant campStatusForQml() const;
    QString restartTitle() const;
    // Why the pet's stopped job may not be continued or tried again here now: the rules Teach
    // asks (a sign-in, whose the pet is, the demo and older-style guards, the plan and what it
    // covers), as the page says them. None when it may, and while whose the pet is waits for the
    // person's list of pets (the forge holds the job until then).
    std::optional<QString> restartRefusal() const;
    std::optional<QString> purchaseWait() const;
    QString purchaseWaitText() const { return purchaseWait().value_or(QString()); }
    QString moreForm() const;
    // Why no move may be learned here: another account's pet, an adopted one, a demo pet outside
    // demo mode (the account's plan rule); none when it may learn.
    std::optional<QString> learnRefusal() const;
    QString learnRefusalText() const { return learnRefusal().value_or(QString()); }
    const QSet<QString>& chosen() const { return m_chosen; }
    int chosenCount() const { return m_chosen.size(); }
    TeachBar bar() const;
    QString teachNote() const { return bar().note; }
    QString teachTitle() const { return bar().buttonTitle; }
    bool teachEnabled() const { return bar().buttonEnabled; }

    bool deleteRequested() const { return m_deleteRequested; }
    QString deleteTitle() const;
    bool redrawRequested() const { return m_redrawRequested; }
    QString redrawMessageText() const;
    QString problem() const { return m_problem.value_or(QString()); }
    QString remaking() const { return m_remaking.value_or(QString()); }
    QString remakeTitle() const;
    RemakeFacts remakeFacts() const;
    QString remakeMessageText() const { return remakeMessage(remakeFacts()); }
    bool remakeIsOffered() const { return m_remaking && remakeOffered(remakeFacts()); }
    PetMenu menu() const;
    QVariantMap menuForQml() const;
    double currentSize() const;

    bool editingCard() const { return m_editingCard; }
    QString nameDraft() const { return m_nameDraft; }
    void setNameDraft(const QString& name);
    QString breedText() const { return m_breedText; }
    // An empty breed stores none; anything else as typed.
    void setBreedText(const QString& breed);
    // Kept as typed; split into the looks when the card is made (see `looksFromText`).
    QString looksText() const { return m_looksText; }
    void setLooksText(const QString& looks);
    // The card being edited: the saved card's other fields with the breed and looks typed.
    TarvelKit::PetCard cardDraft() const;
    // Split at every comma, each piece trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<QString> looksFromText(const QString& text);
    // What saving would change: the new name's line, then "Its particulars are updated".
    QStringList changeList() const;
    bool confirmReissue() const { return m_confirmReissue; }
    QString reissueMessage() const;
    bool cardAway() const { return m_cardAway; }
    bool animateCard() const;
    // "Edit": the sheet with the saved card and name.
    Q_INVOKABLE void startEdit();
    Q_INVOKABLE void cancelEdit();
    // "Save": closes the sheet when nothing changed, else asks.
    Q_INVOKABLE void saveEdit();
    Q_INVOKABLE void cancelReissue();
    // "Make New Card": the sheet closes; 0.3 s later the card goes away, 0.42 s after that the
    // captured card is written and the name given, and the card comes back.
    Q_INVOKABLE void makeNewCard();
    CardFormModel* cardForm() const { return m_cardForm; }

    // The pet's identity card as the page shows it; none when the pet is gone.
    std::optional<PetIDCard> idCard() const;
    // "Save Image": the card as a picture where the user chooses; a failed write is the problem.
    Q_INVOKABLE void saveCardImage();
    // "Share": the card's picture in the share menu.
    Q_INVOKABLE void shareCard();
    // "Find It a New Home…": asks for `rehomeRequested` through the sign-in gate, at once when
    // signed in, after signing in otherwise; nothing when the user does not sign in.
    Q_INVOKABLE void findNewHome();

    QString storySection() const { return m_env.storySection; }
    QString publicPageSheet() const { return m_env.publicPageSheet; }
    QString rehomeSheet() const { return m_env.rehomeSheet; }
    QString rehomeDetail() const;
    // The identity card's own shadow: black at 12 %, radius 12, 5 down.
    Q_INVOKABLE static QVariantList cardShadow();
    // {content, inner, side, card} for a page `width` wide.
    Q_INVOKABLE static QVariantMap widths(double width);

    // The pet as the profile sheet shows it, to the person signed in (PetFile::Owner by the
    // owner rule).
    Q_INVOKABLE PetFile petFile() const;
    // Whose the pet is by that rule (a PetFile::Owner value); the open profile sheet takes the
    // pet again when it changes (their list of pets came, or the pet left it).
    int petOwner() const;
    // Puts the pet's identity card on the item (none when the pet is gone).
    Q_INVOKABLE void fillCard(PetIDCardItem* item) const;
    // Back: the Studio pauses making and shows its landing page.
    Q_INVOKABLE void back();
    // Plays a pack on the preview and on every placed copy that has a life.
    Q_INVOKABLE void perform(const QString& packId);
    Q_INVOKABLE void toggle(const QString& packId);
    Q_INVOKABLE void clearSelection();
    // The teach bar's main button: teaches the choices, or performs the offer.
    Q_INVOKABLE void teach();
    // "Try Again" / "Continue": the job's packs again.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void cancelDelete();
    // "Delete": asks the Shelf first; refused, nothing else happens. Accepted, the pet's jobs go
    // and the Studio shows its landing page.
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void requestRedraw();
    Q_INVOKABLE void cancelRedraw();
    Q_INVOKABLE void confirmRedraw();
    Q_INVOKABLE void clearProblem();
    // "Make This Move Again…" on a learned tile; "Make It Again" runs the forge's relearn.
    Q_INVOKABLE void requestRemake(const QString& packId);
    Q_INVOKABLE void cancelRemake();
    Q_INVOKABLE void confirmRemake();
    // A size choice: remembered for the pet, and set on its placed copies while the world can save.
    Q_INVOKABLE void chooseSize(double factor);
    Q_INVOKABLE bool sizeIsChecked(double factor) const { return sizeChecked(currentSize(), factor); }
    // "Find a Mate": the main window's Friends page; nothing for another account's pet.
    Q_INVOKABLE void findMate();
    // "Export Video": kind 0 is "reveal", 1 "life". One export per pet at a time. Leaving the page
    // lets it finish: the page made next for the pet shows it running, and a failure that ended it
    // meanwhile in its problem alert.
    Q_INVOKABLE void exportVideo(int kind);
    bool exporting() const;
    double exportProgress() const;

signals:
    void changed();
    void shownChanged();
    // The Adoption Hall's listing sheet is to open.
    void rehomeRequested();

private:
    Studio& studio() const;
    Shelf& shelf() const;
    PetForge& forge() const;
    Settings& settings() const;
    QStringList languages() const;
    PetFiles& files() const;
    PetFile::Owner owner(const TarvelKit::ObjectPackage& package) const;
    CloudAccount* account() const;
    TeachFacts facts(const TarvelKit::ObjectPackage& package) const;
    void reissue(const TarvelKit::ObjectPackage& captured, const TarvelKit::PetCard& card, bool renamed,
                 const QString& name);
    bool demoMode() const;

    PetHomeEnvironment m_env;
    TarvelKit::ObjectID m_id;
    std::optional<TarvelKit::GenerationProfile> m_profile;
    QSet<QString> m_chosen;
    std::optional<double> m_temperament;
    std::optional<QString> m_playing;
    int m_plays = 0;
    bool m_deleteRequested = false;
    bool m_redrawRequested = false;
    std::optional<QString> m_problem;
    std::optional<QString> m_remaking;
    std::unique_ptr<PetHomeTimer> m_saveTimer;
    std::unique_ptr<PetHomeTimer> m_awayTimer;
    std::unique_ptr<PetHomeTimer> m_reissueTimer;
    // Follows the running export of the pet while the page shows it: a look every 0.1 s.
    void followExport();
    std::unique_ptr<PetHomeTimer> m_exportPoll;
    bool m_shown = true;
    bool m_editingCard = false;
    bool m_confirmReissue = false;
    bool m_cardAway = false;
    TarvelKit::PetCard m_cardBase{std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt};
    QString m_nameDraft;
    QString m_breedText;
    QString m_looksText;
    CardFormModel* m_cardForm = nullptr;
};
