#pragma once

// Every decision of the workbench, the Studio page of one installed piece: its name and the
// rename field, the preview (which package plays which clip, under which chip and heading, keyed so
// that a replay builds a new preview), the layout for a width, the breathing switch, the category
// and size rows, and for a pet the behaviour summary and one card per action pack of the
// generation profile with its flags. The values are worked out afresh whenever the Shelf's
// templates or instances, the forge's jobs, the settings or the page's own state change; the
// package is looked up on the Shelf each time, the profile is read once per page and the demo cat
// once per run, so an update reads no file. Main thread.
//
// Changes go straight to the stores: breathing and category into the user's own copy of the
// package (a starter piece is first copied and checked on a worker, Shelf::stageTakeIn, while the
// page shows it busy, then put in place; then save and reloadTemplates; a failure lands on the
// Shelf's problem slot and the page shows the stored state again), sizes into the remembered size and every placed copy,
// renaming through PetForge::rename, teaching and relearning through the forge. Deleting asks the
// Shelf first and stops the piece's training only when the Shelf accepts; the page goes back to
// the Studio's landing page either way.

#include "pets/MoveSample.h"

#include <GenerationProfile.h>
#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <set>
#include <vector>

class CloudAccount;
class PetForge;
class Shelf;
class Studio;

// What the workbench reads besides the Studio's stores. Unset members take the app's.
struct WorkbenchEnvironment {
    // The app's demo cat (previews of packs a cat has not learned); demoCatPackage() when unset.
    DemoCatSource demoCat;
    // The languages names and titles are resolved for; the Studio's when unset.
    std::function<QStringList()> languages;
    // The account store whose plan rule says whether the pet may learn here
    // (CloudAccount::planRefusal); unset or none: only the owner rule is asked.
    std::function<const CloudAccount*()> account;

    static WorkbenchEnvironment& app();
};

// Where the preview stands for the page's width: beside the behaviour summary (a pet with a
// profile on a wide page) or above everything else, and its side.
struct WorkbenchLayout {
    bool sideBySide = false;
    double side = 0;
    bool operator==(const WorkbenchLayout&) const = default;
};
WorkbenchLayout workbenchLayout(double pageWidth, bool hasProfile);

// The size choice shown for a piece's current size: the first within 0.02, else Standard (1.0).
double shownPieceSizeChoice(double current);

// One action pack's card.
struct WorkbenchCard {
    QString id;
    QString title;
    QString detail;
    QString symbol;
    bool selected = false;
    bool learned = false;
    bool training = false;
    bool busy = false;
    bool canPreview = false;
    bool operator==(const WorkbenchCard&) const = default;
};

// What one update of the page works out from the package, the profile, the forge's job, the
// page's selection and the demo cat.
struct WorkbenchInputs {
    TarvelKit::ObjectPackage package;
    // The generation profile; only consulted for a pet. None: it cannot be read.
    const TarvelKit::GenerationProfile* profile = nullptr;
    // The choices of the piece's training job; none without a job.
    std::optional<QStringList> jobPacks;
    std::optional<QString> selectedPackID;
    // The demo cat; only consulted for a cat.
    std::optional<TarvelKit::ObjectPackage> sample;
    QStringList languages;
    // The piece is the person's (Shelf::mayChange): only then does the chip call it theirs.
    bool mine = true;
};

struct WorkbenchDerived {
    bool isPet = false;
    bool hasProfile = false;
    std::set<QString> learned;
    std::set<QString> jobPacks;
    std::optional<TarvelKit::GenerationProfile::PackSpec> selectedPack;
    QString previewFolder;
    std::optional<QString> previewClip;
    bool sample = false;
    bool previewIsPet = false;
    QString chip;
    QString heading;
    QString learnedCount;
    std::vector<WorkbenchCard> cards;
};
WorkbenchDerived deriveWorkbench(const WorkbenchInputs& in);

class WorkbenchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The piece ("author/name"), set by the Studio page from the route.
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    // The resolved name ("" when the piece is missing).
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The rename field.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool isPet READ isPet NOTIFY changed)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)

    // ---- preview ----
    Q_PROPERTY(QString previewFolder READ previewFolder NOTIFY changed)
    Q_PROPERTY(QString previewClip READ previewClip NOTIFY changed)
    // "<folder>:<request>": a new key builds a new preview.
    Q_PROPERTY(QString previewKey READ previewKey NOTIFY changed)
    Q_PROPERTY(QString chip READ chip NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(bool sample READ sample NOTIFY changed)
    Q_PROPERTY(bool showsReplay READ showsReplay NOTIFY changed)

    // ---- this piece ----
    Q_PROPERTY(bool breathes READ breathes NOTIFY changed)
    // [{kind, title}] without widget.
    Q_PROPERTY(QVariantList kindChoices READ kindChoices CONSTANT)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // [{title, factor}].
    Q_PROPERTY(QVariantList sizeChoices READ sizeChoices CONSTANT)
    Q_PROPERTY(double shownSize READ shownSize NOTIFY changed)
    Q_PROPERTY(bool placed READ placed NOTIFY changed)
    Q_PROPERTY(QString sizeHelp READ sizeHelp NOTIFY changed)
    // A starter piece is being copied into the user's library before a change of its breathing or
    // category: the switch and the picker wait (and take no other change) until it is done.
    Q_PROPERTY(bool takingIn READ takingIn NOTIFY changed)

    // ---- behaviour and moves ----
    Q_PROPERTY(QString clickText READ clickText NOTIFY changed)
    Q_PROPERTY(QString restText READ restText NOTIFY changed)
    Q_PROPERTY(QString ownText READ ownText NOTIFY changed)
    Q_PROPERTY(QString learnedCount READ learnedCount NOTIFY changed)
    // [{id, title, detail, symbol, selected, learned, training, busy, canPreview}] in profile order.
    Q_PROPERTY(QVariantList cards READ cardList NOTIFY changed)

    // ---- dialogs ----
    Q_PROPERTY(bool renaming READ renaming NOTIFY changed)
    // The piece may be renamed here: never another account's pet.
    Q_PROPERTY(bool canChange READ canChange NOTIFY changed)
    // Moves may be taught (Teach) or learned again here: never for another account's pet, nor
    // for a pet no plan lets learn (an adopted one, a demo pet outside demo mode).
    Q_PROPERTY(bool canLearn READ canLearn NOTIFY changed)
    // "Delete" is offered: never for another account's pet.
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)
    Q_PROPERTY(bool relearning READ relearning NOTIFY changed)
    Q_PROPERTY(QString relearnTitle READ relearnTitle NOTIFY changed)

public:
    explicit WorkbenchModel(QObject* parent = nullptr);
    WorkbenchModel(Studio& studio, Shelf& shelf, PetForge& forge, WorkbenchEnvironment environment = {},
                   QObject* parent = nullptr);
    ~WorkbenchModel() override;

    QString pieceId() const { return m_id.rawValue; }
    // A new piece: the page state starts afresh (as on appearing).
    void setPieceId(const QString& id);
    bool exists() const { return m_package.has_value(); }
    QString title() const { return m_title; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    bool isPet() const { return m_derived.isPet; }
    bool hasProfile() const { return m_derived.hasProfile; }
    const WorkbenchDerived& derived() const { return m_derived; }

    QString previewFolder() const { return m_derived.previewFolder; }
    QString previewClip() const { return m_derived.previewClip.value_or(QString()); }
    QString previewKey() const;
    qint64 previewRequest() const { return m_previewRequest; }
    QString chip() const { return m_derived.chip; }
    QString heading() const { return m_derived.heading; }
    bool sample() const { return m_derived.sample; }
    bool showsReplay() const { return m_derived.previewClip.has_value(); }

    bool breathes() const;
    QVariantList kindChoices() const;
    QString kind() const;
    QVariantList sizeChoices() const;
    double currentSize() const;
    double shownSize() const { return shownPieceSizeChoice(currentSize()); }
    bool placed() const;
    QString sizeHelp() const;
    bool takingIn() const { return m_takingIn; }

    QString clickText() const;
    QString restText() const;
    QString ownText() const;
    QString learnedCount() const { return m_derived.learnedCount; }
    QVariantList cardList() const;

    bool renaming() const { return m_renaming; }
    bool confirmingDelete() const { return m_confirmingDelete; }
    bool canChange() const;
    bool canLearn() const;
    bool canDelete() const;
    QString deleteTitle() const;
    bool relearning() const { return m_relearning.has_value(); }
    QString relearnTitle() const;

    // The layout for the page's width: {sideBySide, side}.
    Q_INVOKABLE QVariantMap layout(double pageWidth) const;
    // Each time the page is shown: the name is filled in again, no pack is selected, the preview
    // starts from the beginning.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void back();

    Q_INVOKABLE void setBreathing(bool on);
    Q_INVOKABLE void chooseKind(const QString& kind);
    Q_INVOKABLE void chooseSize(double factor);

    Q_INVOKABLE void replay();
    Q_INVOKABLE void play(const QString& packId);
    Q_INVOKABLE void teach(const QString& packId);
    Q_INVOKABLE void requestRelearn(const QString& packId);
    Q_INVOKABLE void confirmRelearn();
    Q_INVOKABLE void dismissRelearn();

    Q_INVOKABLE void startRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void dismissDelete();
    Q_INVOKABLE void confirmDelete();

signals:
    void changed();

private:
    void refresh();
    QStringList languages() const;
    const TarvelKit::GenerationProfile* profile();
    using ManifestChange = std::function<void(TarvelKit::ObjectManifest&)>;
    // Writes the user's own copy of the package with `change` applied to its manifest, then
    // restarts the preview. A starter piece is taken in on a worker first (takingIn meanwhile).
    // A failure fills the Shelf's problem slot and the controls show the stored state again.
    void rewrite(ManifestChange change);
    // The write into the installed package; false (and the problem slot filled) when it fails.
    static bool writeInstalled(Shelf& shelf, const TarvelKit::ObjectID& id, const QString& shownRoot,
                               const ManifestChange& change);
    static QCoro::Task<> takeInThenWrite(QPointer<WorkbenchModel> self, QPointer<Shelf> shelf,
                                         TarvelKit::ObjectPackage shown, ManifestChange change);
    void written(bool ok);
    std::optional<TarvelKit::GenerationProfile::PackSpec> pack(const QString& id) const;

    Studio& m_studio;
    Shelf& m_shelf;
    PetForge& m_forge;
    WorkbenchEnvironment m_environment;

    TarvelKit::ObjectID m_id;
    std::optional<TarvelKit::ObjectPackage> m_package;
    QString m_title;
    WorkbenchDerived m_derived;
    // Read once per page: none until first needed, then the profile or none when unreadable.
    std::optional<std::optional<TarvelKit::GenerationProfile>> m_profile;

    QString m_name;
    std::optional<QString> m_selectedPackID;
    qint64 m_previewRequest = 0;
    bool m_renaming = false;
    bool m_confirmingDelete = false;
    bool m_takingIn = false;
    std::optional<TarvelKit::GenerationProfile::PackSpec> m_relearning;
};
