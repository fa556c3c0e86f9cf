#pragma once

// Every decision of the teach screen, the last make-a-pet screen, for one pet: which page shows
// (none, the moves-coming-soon page, the training page or the plan page), the packs ticked for
// training (reset when the screen appears and when the pet's plan changes, never for the plan it
// starts with), the plan page's chosen plan with its offer, price and packs, the training page's
// choices, estimate, problem and gate, the plan box with its upgrade, the voucher row and the
// gift code section, and the moves-coming-soon wish.
//
// The values are worked out afresh whenever the Shelf, the forge's jobs, the account, the
// settings or the screen's own state change, and handed to QML as properties; each action is an
// invokable. Checkout, gift codes, vouchers and teaching spend only while no purchase is under way
// in the account (its one purchase state); they run as tasks guarded by their flags; a task that
// ends after the screen is gone changes nothing. A missing package leaves only the bar and its
// back; an unreadable profile shows its sentence there too. Main thread.

#include "pets/MoveSample.h"
#include "pets/TeachOffer.h"

#include "cloud/models/CloudCatalog.h"
#include "cloud/models/CloudRights.h"

#include <GenerationProfile.h>
#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <set>

class CloudAccount;
class PetForge;
class Shelf;
class Studio;

// What the teach screen reads besides the Studio and the Shelf. Unset members take the app's.
struct TeachEnvironment {
    PetForge* forge = nullptr;
    CloudAccount* account = nullptr;
    // The app's demo cat (samples of moves the pet has not learned); demoCatPackage() when unset.
    DemoCatSource demoCat;
    // Whether the user's region is GB (the consent box shows from the start); CloudPrices' when unset.
    std::function<bool()> regionGB;
    // Whether usage analytics has started, and a usage event; Analytics::shared()'s when unset.
    std::function<bool()> analyticsStarted;
    std::function<void(const QString& event, const QVariantMap& properties)> capture;

    PetForge& forgeOrShared() const;
    CloudAccount& accountOrShared() const;
    static TeachEnvironment& app();
};

class TeachModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY changed)
    // The name this pet's checkouts give their origin, so their status shows on its pages alone.
    Q_PROPERTY(QString checkoutOrigin READ checkoutOrigin NOTIFY changed)
    // "none", "comingSoon", "training" or "plan".
    Q_PROPERTY(QString page READ page NOTIFY changed)
    // Why nothing can be shown (the profile's sentence); empty otherwise.
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lead READ lead NOTIFY changed)
    Q_PROPERTY(QString packageFolder READ packageFolder NOTIFY changed)
    // The account's sentence that blocks buying and teaching (signed out, pending, suspended).
    Q_PROPERTY(QString blocker READ blocker NOTIFY changed)
    // Why no plan is sold for this pet (the account's planRefusal); empty when one would let it
    // learn. Then no page offers a plan, an upgrade, a voucher or a gift code, the plan page is
    // never chosen, and a plan bought before shows in the plan box with nothing more to buy.
    Q_PROPERTY(QString planRefusal READ planRefusal NOTIFY changed)

    // ---- plan page ----
    Q_PROPERTY(QString plan READ plan WRITE setPlan NOTIFY changed)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY changed)
    Q_PROPERTY(bool askConsent READ askConsent NOTIFY changed)
    Q_PROPERTY(QVariantList planTiles READ planTiles NOTIFY changed)
    Q_PROPERTY(QString buyTitle READ buyTitle NOTIFY changed)     // empty: no Buy button
    Q_PROPERTY(bool buyEnabled READ buyEnabled NOTIFY changed)
    Q_PROPERTY(QString priceNote READ priceNote NOTIFY changed)

    // ---- training page ----
    Q_PROPERTY(QVariantList trainingTiles READ trainingTiles NOTIFY changed)
    Q_PROPERTY(QStringList chosenIds READ chosenIds NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString gateTitle READ gateTitle NOTIFY changed)   // empty: "Start Training" shows
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QString planBoxTitle READ planBoxTitle NOTIFY changed)
    Q_PROPERTY(QString upgradeTitle READ upgradeTitle NOTIFY changed) // empty: no upgrade button
    Q_PROPERTY(bool upgradeEnabled READ upgradeEnabled NOTIFY changed)

    // ---- voucher row and gift code ----
    // The plan a voucher is offered for on the page shown ("" when no row shows).
    Q_PROPERTY(QString voucherPlan READ voucherPlan NOTIFY changed)
    Q_PROPERTY(QString voucherText READ voucherText NOTIFY changed)
    Q_PROPERTY(QString voucherButtonTitle READ voucherButtonTitle NOTIFY changed)
    Q_PROPERTY(bool usingVoucher READ usingVoucher NOTIFY changed)
    Q_PROPERTY(bool voucherEnabled READ voucherEnabled NOTIFY changed)
    Q_PROPERTY(QString voucherProblem READ voucherProblem NOTIFY changed)
    Q_PROPERTY(QString giftCode READ giftCode WRITE setGiftCode NOTIFY changed)
    Q_PROPERTY(bool redeeming READ redeeming NOTIFY changed)
    Q_PROPERTY(bool redeemEnabled READ redeemEnabled NOTIFY changed)
    Q_PROPERTY(QString redeemTitle READ redeemTitle NOTIFY changed)
    Q_PROPERTY(QString giftProblem READ giftProblem NOTIFY changed)

    // ---- moves coming soon ----
    Q_PROPERTY(bool asked READ asked NOTIFY changed)

public:
    explicit TeachModel(QObject* parent = nullptr);
    TeachModel(Studio& studio, Shelf& shelf, TeachEnvironment environment, QObject* parent = nullptr);
    ~TeachModel() override;

    enum class Page { none, comingSoon, training, plan };

    QString pieceId() const { return m_id.rawValue; }
    QString checkoutOrigin() const;
    // A new pet: its state starts afresh and the chosen packs are reset.
    void setPieceId(const QString& id);

    Page pageKind() const { return m_page; }
    QString page() const;
    QString failure() const { return m_failure; }
    QString title() const;
    QString lead() const;
    QString packageFolder() const;
    QString blocker() const;
    QString planRefusal() const { return m_in.planRefusal.value_or(QString()); }

    // The plan picked on the plan page. Until the user picks one it is "standard" when the catalog
    // sells it, else the first of "lite" and "max" it sells, so the preselected card has a price and
    // a Buy button ("standard" while no catalog is loaded; none when the catalog sells no plan).
    QString plan() const;
    void setPlan(const QString& plan);
    bool consent() const { return m_consent; }
    void setConsent(bool consent);
    bool askConsent() const { return m_askConsent; }
    QVariantList planTiles() const;
    // The packs the plan page's plan teaches, in profile order.
    QStringList planPacks() const;
    // "Open Checkout Again" while this page's checkout is open (it reopens that checkout, never
    // a new one); enabled then, else only while no purchase is under way anywhere.
    QString buyTitle() const;
    bool buyEnabled() const;
    QString priceNote() const;

    QVariantList trainingTiles() const;
    const std::set<QString>& chosen() const { return m_chosen; }
    QStringList chosenIds() const;
    // The choices teaching would send ("bundle:<id>" for whole bundles).
    QStringList choices() const;
    int minutes() const;
    QString countText() const;
    std::optional<QString> problem() const;
    QString note() const;
    QString gateTitle() const;
    bool startEnabled() const;
    bool hasPlan() const;
    QString planBoxTitle() const;
    QString upgradeTitle() const;
    bool upgradeEnabled() const;

    QString voucherPlan() const;
    QString voucherText() const;
    QString voucherButtonTitle() const;
    bool usingVoucher() const { return m_usingVoucher; }
    // Not while a voucher is being used, nor while a purchase is under way.
    bool voucherEnabled() const;
    QString voucherProblem() const { return m_voucherProblem.value_or(QString()); }
    QString giftCode() const { return m_giftCode; }
    void setGiftCode(const QString& code);
    bool redeeming() const { return m_redeeming; }
    bool redeemEnabled() const;
    QString redeemTitle() const;
    QString giftProblem() const { return m_giftProblem.value_or(QString()); }

    bool asked() const { return m_asked; }

    // Minutes shown for an estimate in seconds: rounded half away from zero, at least 1.
    static int minutesFor(double seconds);

    // The back button, every "Later" and the coming-soon page's "Done": the pet's workbench.
    Q_INVOKABLE void later();
    // Ticks or unticks a pack on the training page.
    Q_INVOKABLE void toggle(const QString& packId);
    Q_INVOKABLE void resetChosen();
    Q_INVOKABLE void startTraining();
    // The gate's button on the training page, and "Open Account" on the plan page.
    Q_INVOKABLE void pressGate();
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void buy();
    Q_INVOKABLE void upgrade();
    Q_INVOKABLE void useVoucher();
    Q_INVOKABLE void redeemGiftCode();
    Q_INVOKABLE void askForMoves();

signals:
    void changed();

private:
    // What one redraw reads: the package, the profile (or its failure), the rights.
    struct Inputs {
        std::optional<TarvelKit::ObjectPackage> package;
        std::optional<TarvelKit::GenerationProfile> profile;
        std::optional<CloudRights> rights;
        bool demoMode = false;
        std::optional<QString> planRefusal;
    };
    void refresh();
    Inputs read() const;
    // The pet's cloud record names another account than the signed-in one.
    bool anotherAccounts(const TarvelKit::ObjectPackage& package) const;
    std::optional<QString> tier() const;
    // No plan is sold for the pet, and it cannot learn as things stand: the training page says
    // why in place of a plan's button or note.
    bool planless() const;
    // What the teach offer is worked out from now (TeachOffer.h).
    TeachFacts offerFacts() const;
    std::optional<QString> nextPlan() const;
    QString planTitle(const QString& plan) const;
    QString petName() const;
    QStringList learned() const;
    std::optional<CloudCatalogOffer> tierOffer() const;
    std::optional<CloudCatalogOffer> upgradeOffer() const;
    void startCheckout(const CloudCatalogOffer& offer, const QString& consentText);
    // The checkout this pet's pages started is open (its page unopened, or its payment awaited).
    bool checkoutOpenHere() const;
    // No purchase is under way anywhere, so this page may spend.
    bool canSpend() const;
    void followTier();

    Studio& m_studio;
    Shelf& m_shelf;
    PetForge& m_forge;
    CloudAccount& m_account;
    TeachEnvironment m_environment;

    TarvelKit::ObjectID m_id;
    Inputs m_in;
    Page m_page = Page::none;
    QString m_failure;
    // The tier the reset last saw; unset until the screen first appears.
    std::optional<std::optional<QString>> m_seenTier;

    std::set<QString> m_chosen;
    QString m_plan = QStringLiteral("standard");
    bool m_planPicked = false;
    bool m_consent = false;
    bool m_askConsent = false;
    QString m_giftCode;
    std::optional<QString> m_giftProblem;
    bool m_redeeming = false;
    std::optional<QString> m_voucherProblem;
    bool m_usingVoucher = false;
    bool m_asked = false;
};
