#pragma once

// The signed-in account, as most pages see it: whether somebody is signed in and in which state
// the account is, the user record with its paw-coin wallet, the invitation ladder, the price
// catalog (loaded signed out too), the plan rights of each saved pet, gifts, the adoption centre,
// the wallet history, and the last failure (`problem`) and success (`note`) sentences.
//
// Everything runs on the main thread; backend work goes through CloudClient and decodes into the
// reply records (cloud/models). The store's own operations never throw: failures become
// sentences. Two refreshes may interleave (the last write to a field wins), but the pending
// invitation is redeemed, and this computer registered, by at most one of them at a time.
//
// The refreshes that only want the account up to date — the start-up restore, the account loop's
// round and the app becoming active — share one: a trigger arriving while such a refresh runs
// waits for it instead of sending every call again, so a start sends each call once. The app
// becomes active at every focus change on X11: an activation within a minute of the last such
// refresh asks nothing. Refreshes after a change (sign-in, a redeemed code, a paid checkout, the
// pages) always run their own.
//
// Signing out, or a refresh whose session the backend refused, clears every per-user field
// (me, e-mail, invites, history, rights, gifts, adoptables and a running payment watch); the
// catalog stays. A refused session (a 401 on any signed call, or a refused token refresh) also
// ends in the client: its keychain item goes and its calls in flight end.
//
// The two polling loops (the account every 900 s, the ledge status every 120 s) run on timers
// made through `Environment::makeTimer`; their due times are kept on the injected clock, so after
// the computer wakes from sleep (`systemWoke`) a loop that fell due while asleep runs at once.
// The work of other subsystems (the hall, social, market, saved copies, tool lab) is reached
// through `hooks()`, which those subsystems fill; an unset hook is skipped.
//
// Tests build their own store over a CloudClient pointed at the fake backend, a ManualClock,
// their own Settings file, fake timers and an instant sleep.

#include "base/StoreProblem.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudFlight.h"
#include "cloud/OwnerRule.h"
#include "cloud/models/CloudCatalog.h"
#include "cloud/models/CloudEntry.h"
#include "cloud/models/CloudGift.h"
#include "cloud/models/CloudAdoptable.h"
#include "cloud/models/CloudInvites.h"
#include "cloud/models/CloudMe.h"
#include "cloud/models/CloudRights.h"

#include "Error.h"
#include "GenerationProfile.h"
#include "ObjectPackage.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

class Clock;
class CloudClient;
class QJSEngine;
class QQmlEngine;
class Settings;
class Shelf;
struct PetDraft;
struct CloudPet;

namespace TarvelKit {
struct PetCard;
}

// A one-shot timer of the polling loops. The app uses a single-shot QTimer; tests fire by hand.
class CloudAccountTimer {
public:
    virtual ~CloudAccountTimer() = default;
    // Calls `fire` once after `seconds`; replaces an earlier start.
    virtual void start(double seconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;

    // A single-shot QTimer of the given kind.
    static std::unique_ptr<CloudAccountTimer> make(Qt::TimerType type);
};

// Work of other subsystems that the account store starts. Each subsystem sets its own member;
// unset members are skipped.
struct CloudAccountStepsEnvironment {
    using Step = std::function<QCoro::Task<>()>;
    Step sendOffSoldPets;        // the hall takes away the pets that others adopted (each active refresh)
    Step syncVisitors;           // social: let visitors in (the 900 s loop, while active)
    Step removeWithdrawn;        // market: drop installed works that were withdrawn (same)
    Step loadNotices;            // market: load notices (same)
    Step refreshSavedCopies;     // saved copies of pets: reload the list (same)
    Step reportStatus;           // social: report the ledge status (the 120 s loop)
    Step sendHostedCredentials;  // tool lab: hand the service the current credentials (after a person left)
    // The cloud id of a pet package, registering it first when it has none. Unset: the id in the
    // package's "source/cloud.json", and a failure when there is none.
    std::function<QCoro::Task<QString>(TarvelKit::ObjectPackage)> registeredCloudPetId;
};

// A purchase that could not begin because another one is under way; its sentence says so.
class PurchaseRefused : public TarvelKit::Error {
public:
    explicit PurchaseRefused(QString sentence) : m_sentence(std::move(sentence)) {}
    QString describe() const override { return m_sentence; }

private:
    QString m_sentence;
};

class CloudAccount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // Nobody is signed in (state signedOut).
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY stateChanged)
    // The signed-in user (a CloudMe), or undefined.
    Q_PROPERTY(QVariant me READ meForQml NOTIFY meChanged)
    // The session's address, or an empty text.
    Q_PROPERTY(QString email READ emailForQml NOTIFY emailChanged)
    // The invitation ladder (a CloudInvites), or undefined.
    Q_PROPERTY(QVariant invites READ invitesForQml NOTIFY invitesChanged)
    // Plans, offers and coin packs (a CloudCatalog), or undefined.
    Q_PROPERTY(QVariant catalog READ catalogForQml NOTIFY catalogChanged)
    Q_PROPERTY(QVariantList history READ historyForQml NOTIFY historyChanged)
    // Plan rights (CloudRights) by the pet's cloud id.
    Q_PROPERTY(QVariantMap rights READ rightsForQml NOTIFY rightsChanged)
    Q_PROPERTY(QVariantList gifts READ giftsForQml NOTIFY giftsChanged)
    Q_PROPERTY(QVariantList adoptables READ adoptablesForQml NOTIFY adoptablesChanged)
    // The last failure sentence; empty when there is none.
    Q_PROPERTY(QString problem READ problemForQml NOTIFY problemChanged)
    // The last success sentence; empty when there is none.
    Q_PROPERTY(QString note READ noteForQml NOTIFY noteChanged)
    Q_PROPERTY(bool waitingForPayment READ waitingForPayment NOTIFY waitingForPaymentChanged)
    // When the payment watch gives up; invalid while none runs.
    Q_PROPERTY(QDateTime paymentDeadline READ paymentDeadlineForQml NOTIFY paymentDeadlineChanged)
    // The checkout page that no browser opened, for the user to copy or open again; empty
    // otherwise.
    Q_PROPERTY(QString unopenedCheckout READ unopenedCheckoutForQml NOTIFY unopenedCheckoutChanged)
    // Where the latest checkout was started (the view's own name: "purse", "gifts", a pet's plan
    // page); empty before the first one and after signing out.
    Q_PROPERTY(QString checkoutOrigin READ checkoutOrigin NOTIFY checkoutOriginChanged)
    // A purchase is under way: its payment is awaited, or its page waits to be opened.
    Q_PROPERTY(bool purchaseOpen READ purchaseOpen NOTIFY purchaseOpenChanged)
    // The open purchase was begun before its person last signed out (or the app last quit): its
    // page is offered to open again or to stop.
    Q_PROPERTY(bool checkoutResumed READ checkoutResumed NOTIFY unopenedCheckoutChanged)
    // Why the open purchase still waits although something was bought meanwhile (see
    // checkoutWaitReason); empty otherwise.
    Q_PROPERTY(QString checkoutWaitReason READ checkoutWaitReasonForQml NOTIFY purchaseOpenChanged)
    // A purchase is starting (its request is with the backend) or open: no other may begin. Every
    // buy button reads this one state.
    Q_PROPERTY(bool purchaseUnderWay READ purchaseUnderWay NOTIFY purchaseOpenChanged)
    // Why cloud features are unavailable now; empty while active.
    Q_PROPERTY(QString blocker READ blockerForQml NOTIFY stateChanged)
    Q_PROPERTY(qint64 vouchersAvailable READ vouchersAvailable NOTIFY meChanged)

public:
    enum class State { signedOut, pending, active, suspended };
    Q_ENUM(State)

    // `refused`: another purchase was starting or open, so nothing was sent.
    enum class CheckoutOutcome { started, consentRequired, failed, refused };

    // The right to spend, handed out by `beginPurchase` alone: while it lives, its purchase is
    // starting (its request is with the backend); dropping it ends the start. A pass outlived by
    // its session (signed out meanwhile) is no longer current, and what it started is dropped.
    class PurchasePass {
    public:
        PurchasePass(PurchasePass&& other) noexcept;
        PurchasePass& operator=(PurchasePass&&) = delete;
        PurchasePass(const PurchasePass&) = delete;
        PurchasePass& operator=(const PurchasePass&) = delete;
        ~PurchasePass();
        // Still the store's purchase under way (no sign-out since it was handed out).
        bool current() const;
        // What the client asks of a spending call (CloudClient::function and rpc with a pass).
        const CloudSpendingPass& spending() const { return m_spending; }

    private:
        friend class CloudAccount;
        PurchasePass(CloudAccount& account, quint64 serial, CloudSpendingPass spending)
            : m_account(&account), m_serial(serial), m_spending(std::move(spending))
        {
        }
        QPointer<CloudAccount> m_account;
        quint64 m_serial = 0;
        CloudSpendingPass m_spending;
    };

    struct Environment {
        std::function<bool()> isPreview;                          // isPreview() when unset
        std::function<std::optional<QString>()> deviceIdentifier; // deviceIdentifier() when unset
        // Usage events; nothing is sent when unset. The app routes them to Analytics.
        std::function<void(const QString&, const QVariantMap&)> capture;
        std::function<void(const QString&, bool)> identify;
        // A person left, however their session ended (see personLeft). The app resets Analytics.
        std::function<void()> signedOut;
        // Opens a checkout page in the browser and answers whether it was handed over; when
        // unset, xdg-open (whose failure, when it comes later, calls checkoutPageFailed), else
        // QDesktopServices::openUrl.
        std::function<bool(const QUrl&)> openURL;
        // The polling loops' timers; single-shot QTimers when unset.
        std::function<std::unique_ptr<CloudAccountTimer>()> makeTimer;
        // The payment watch's pause; a QCoro timer when unset.
        std::function<QCoro::Task<>(double)> sleep;
        // The payment provider's checkout domain; the cloud configuration's when unset.
        std::function<QString()> checkoutDomain;
        // Installs an adopted pet's prepared package (name and card given) and answers its id;
        // the app's is the pet forge's installDraft. Adopting needs it: unset, the install fails.
        std::function<QCoro::Task<TarvelKit::ObjectID>(const PetDraft&, const QString&, const TarvelKit::PetCard&)> installDraft;
        // The sample cat adopted pets are built from (the app's is demoCatPackage); none, or
        // unset: no pet can be adopted now.
        std::function<std::optional<TarvelKit::ObjectPackage>()> samplePet;
        // Where prepared adoptions wait whose install failed after the backend recorded them;
        // "Adoptions" in the data folder when unset.
        std::function<QString()> adoptionsFolder;
        // The user's preferred languages (an adopted pet's name and card); the app's when unset.
        std::function<QStringList()> preferredLanguages;
    };

    CloudAccount(CloudClient& client, Settings& settings, const Clock& clock, Environment environment,
                 QObject* parent = nullptr);
    ~CloudAccount() override;

    static CloudAccount& shared();
    static CloudAccount* create(QQmlEngine*, QJSEngine*);

    CloudAccountStepsEnvironment& hooks() { return m_hooks; }

    // Restores a stored session (pending, then a refresh); called once when the store is made
    // for the app. Nothing in preview mode.
    QCoro::Task<> startUp();
    // The application became active: a refresh unless signed out.
    void applicationActivated();

    // ---- published fields ----
    State state() const { return m_state; }
    // What it holds for the person signed in now, in one line (the two-person walk compares it
    // with a fresh start's): who, the sentences shown, the purchase and the lists of theirs.
    QString personState() const;
    bool signedOut() const { return m_state == State::signedOut; }
    const std::optional<CloudMe>& me() const { return m_me; }
    const std::optional<QString>& email() const { return m_email; }
    const std::optional<CloudInvites>& invites() const { return m_invites; }
    const std::optional<CloudCatalog>& catalog() const { return m_catalog; }
    const std::vector<CloudEntry>& history() const { return m_history; }
    const std::map<QString, CloudRights>& rights() const { return m_rights; }
    const std::vector<CloudGift>& gifts() const { return m_gifts; }
    const std::vector<CloudAdoptable>& adoptables() const { return m_adoptables; }
    const std::optional<QString>& problem() const { return m_problem.sentence(); }
    const std::optional<QString>& note() const { return m_note; }
    bool waitingForPayment() const { return m_waitingForPayment; }
    const std::optional<QDateTime>& paymentDeadline() const { return m_paymentDeadline; }
    // The checkout page that could not be opened; none while there is none, or it was opened.
    std::optional<QUrl> unopenedCheckout() const;
    // Where the latest checkout was started; empty before the first one.
    const QString& checkoutOrigin() const { return m_checkoutOrigin; }
    // The open purchase is one kept from before its person last left.
    bool checkoutResumed() const { return m_checkoutResumed && m_checkoutUnopened; }
    // While a purchase is open and evidence of another one came (another pack's wallet line,
    // a plan on another pet, a gift of another plan), which never settles it: the sentence that
    // says it still waits for its own payment. None otherwise.
    const std::optional<QString>& checkoutWaitReason() const { return m_checkoutWaitReason; }
    QString checkoutWaitReasonForQml() const { return m_checkoutWaitReason.value_or(QString()); }
    // A purchase is under way: waiting for its payment, or for its page to be opened.
    bool purchaseOpen() const { return m_waitingForPayment || m_checkoutUnopened; }
    // A purchase is starting or open.
    bool purchaseUnderWay() const { return m_passSerial != 0 || purchaseOpen(); }
    // Where the purchase starting now was begun; empty while none is starting.
    const QString& purchaseStartingOrigin() const { return m_passOrigin; }
    // Why no purchase can begin now; none when one can.
    std::optional<QString> purchaseRefusal() const;
    // The page of the checkout that is open (its payment awaited, or not yet opened); none
    // otherwise.
    std::optional<QUrl> pendingCheckout() const;
    // Whether the current `problem` / `note` is the latest checkout's (its failure, the watch's
    // answer, or its consent question) rather than another operation's.
    bool problemOfCheckout() const { return m_problem.sentence() && m_problemOfCheckout; }
    bool noteOfCheckout() const { return m_note && m_noteOfCheckout; }
    bool deviceRegistered() const { return m_deviceRegistered; }

    // ---- the account ----

    // Reloads everything in order (catalog, session, user, then while active: device, invites,
    // pending invite, sold pets, rights, gifts, adoptables). Never throws.
    QCoro::Task<> refresh();
    // The same for a view that wants the account up to date now (a page showing, or acting for a
    // new user): a refresh already running, whoever started it (a sign-in's, the payment watch's),
    // is awaited instead of sending every call again.
    QCoro::Task<> refreshJoining();
    // A refresh runs now, whoever started it.
    bool refreshing() const { return m_refreshesRunning > 0; }
    // Mails a sign-in code; false with `problem` set when it could not.
    QCoro::Task<bool> sendCode(QString email, bool createUser);
    // The same, telling apart the one refusal the sign-in form answers with an offer: a code for
    // signing in to an address that has no account yet.
    enum class CodeSent { sent, noAccount, failed };
    QCoro::Task<CodeSent> mailCode(QString email, bool createUser);
    // Checks a typed code (only its numeric characters are sent); true when signed in.
    QCoro::Task<bool> verify(QString email, QString code);
    QCoro::Task<> signOut();
    // Redeems a friend's invitation code: the failure sentence, or none on success.
    QCoro::Task<std::optional<QString>> redeemInvite(QString code);
    // Reloads the adoption centre for the user signed in now.
    QCoro::Task<> loadAdoptables();

    // Why cloud features are unavailable now; none while active.
    std::optional<QString> blocker() const;
    qint64 vouchersAvailable() const;
    // The rights of a pet by the cloud id in its "source/cloud.json"; no request.
    std::optional<CloudRights> rights(const TarvelKit::ObjectPackage& package) const;
    // The owner rule as it stands now (who is signed in, their list of pets if it has come), a
    // copy that a worker may ask of a package it holds; every rule below answers through it.
    OwnerRule ownerRule() const;
    // Whether the person signed in may act for a pet with this cloud record (its plans, rehoming,
    // public page, visits, litters, saved copies, status, deleting it here): a record that names
    // its owner is that account's alone; a record written before owners were kept is the
    // account's the cloud lists it for ("my_pets"), and nobody's until that list has come. The
    // person is the stored session's, whether or not their user record has come. Nobody signed
    // in: no record is theirs. Every door that changes or spends on a pet asks this.
    bool ownsPet(const CloudPet& record) const;
    // The same for a package, also for doors that stay on this computer (deleting, renaming): a
    // friend's pet visiting here is nobody's, whatever it carries;
    // without a backend there are no accounts and every package is the computer's; a package
    // without a cloud record was never registered: made here while a person was signed in
    // (PetMaker), it is that person's alone, registered or not; made while nobody was, it is the
    // computer's, anybody's here (registering it makes it the registering account's). One whose
    // record (or maker) is there but does not read is nobody's, since whose it is cannot be told;
    // else ownsPet.
    bool ownsPackage(const TarvelKit::ObjectPackage& package) const;
    // ownsPackage as far as it can be told now: none while the answer waits for the cloud's list
    // of the signed-in person's pets (a record without its owner, their list not read yet), so
    // that work kept for the person waits for the list instead of being refused.
    std::optional<bool> ownership(const TarvelKit::ObjectPackage& package) const;
    // Whether the pet is known to be another account's: somebody is signed in and ownership says
    // no. Nobody signed in (the pet may well be the one who signs in next) and not known yet are
    // not another account's; their doors ask for a sign-in, or wait for the list.
    bool isAnotherAccounts(const TarvelKit::ObjectPackage& package) const;
    // The cloud's list of the signed-in person's pets ("my_pets") has been read for them.
    bool petsListRead() const;
    // Makes the Shelf ask ownsPackage before it removes a package, whoever asks it to, and tells
    // the views that offer "Delete" to ask again whenever who is signed in, or the cloud's list of
    // their pets, changes. What is brought in to the shelf is settled by the same rule, and a
    // record set aside for the person's list waits beside the shelf (BroughtInWaiting).
    void ruleRemovals(Shelf& shelf);
    // Whose the rule speaks for now: the stored session's user id, else the user record's; empty
    // while nobody is signed in.
    QString person() const;
    // Why no plan may be sold, given or redeemed for this pet here, as a sentence that says what
    // would let it learn; none when a plan would let it learn. A plan is money for nothing for a
    // pet of another account (it learns in that account), a demo pet (it learns in demo mode
    // alone, where nothing is charged) and an adopted pet (it knows every move already). Every
    // door to a plan asks this, and spending for a pet (checkout, gift code, voucher) refuses
    // with its sentence.
    std::optional<QString> planRefusal(const TarvelKit::ObjectPackage& pet) const;
    // The owner part of planRefusal, which every door that teaches asks also where no plan is
    // needed (a demo pet in demo mode): another account's pet is refused with its sentence, and a
    // pet whose owner cannot be told before the person's list of pets has come waits, with
    // waitingForPets. None while nobody is signed in.
    std::optional<QString> ownerRefusal(const TarvelKit::ObjectPackage& pet) const;
    // A pet nobody may change while nobody is signed in (made while its maker was signed in, or
    // registered in the cloud): the sentence that asks for a sign-in, the one a signed-out account
    // gives everywhere. Every door that changes or teaches the pet asks it also where nothing is
    // spent (demo mode); it is never "another account". None while someone is signed in, and for
    // a pet anybody here may change.
    std::optional<QString> signInRefusal(const TarvelKit::ObjectPackage& pet) const;
    // What planRefusal says while whose the pet is waits for the person's list of pets: the doors
    // wait, and none calls the pet another account's.
    static QString waitingForPets();

    // Preview mode: sample values, assigned in this order (state, me, e-mail, invitations,
    // catalog, history, rights, gifts); nothing is saved or sent.
    struct Fixtures {
        State state = State::signedOut;
        std::optional<CloudMe> me;
        std::optional<QString> email;
        std::optional<CloudInvites> invites;
        std::optional<CloudCatalog> catalog;
        std::vector<CloudEntry> history;
        std::map<QString, CloudRights> rights;
        std::vector<CloudGift> gifts;
    };
    void loadFixtures(Fixtures fixtures);

    // Starts the two polling loops once; nothing without a backend or in preview mode.
    void startPolling();
    bool polling() const { return m_polling; }
    // The computer woke from sleep: a loop whose time passed while asleep runs now.
    void systemWoke();

    // ---- profile, wallet, gifts and vouchers ----
    QCoro::Task<bool> updateDisplayName(QString name);
    QCoro::Task<bool> uploadAvatar(QString filePath);
    QCoro::Task<bool> removeAvatar();
    QCoro::Task<> loadHistory();
    // Both spend through `beginPurchase` (`origin`: the view that asked) and answer its refusal
    // while another purchase is under way.
    QCoro::Task<std::optional<QString>> redeemGift(QString code, TarvelKit::ObjectPackage pet, QString origin = {});
    QCoro::Task<std::optional<QString>> redeemVoucher(TarvelKit::ObjectPackage pet, QString origin = {});

    // ---- the adoption centre ----
    // Makes a pet of the adoption centre this user's own: a new pet built from the sample cat,
    // installed and placed on the ledge. The failure sentence, or none on success; `problem` is
    // not touched. Everything that can fail before the install (copy, manifest, picture) is done
    // before the backend is asked, as the backend records the adoption for good when it answers;
    // a package whose install failed after that waits in the adoptions folder, and the same
    // user's next adoption of that pet installs it without asking the backend again.
    QCoro::Task<std::optional<QString>> adopt(CloudAdoptable pet);
    // The card an adopted pet starts with, its texts resolved for `languages`.
    static TarvelKit::PetCard adoptionCard(const CloudAdoptable& pet, const QStringList& languages);
    // Whether a prepared adoption of the adoptable waits for the signed-in user, so that the
    // centre can offer to finish it although the backend counts the pet as adopted.
    bool adoptionWaiting(const QString& adoptableId) const;
    // The folder a prepared adoption of the adoptable `adoptableId` by the user `userId` waits
    // in, inside `adoptions`.
    static QString keptAdoptionFolder(const QString& adoptions, const QString& userId, const QString& adoptableId);

    // What a pet already has, for a teaching request: its poses sorted, and the moves of the
    // profile (in its order) all of whose clips are among `clips`.
    struct Have {
        QStringList poses;
        QStringList moves;
    };
    static Have trainingHave(const std::set<QString>& poses, const QSet<QString>& clips,
                             const TarvelKit::GenerationProfile& profile);

    // ---- spending: one purchase at a time ----
    // Every way of spending — a checkout (coin packs, gifts, a pet's plan and its upgrade), a gift
    // code, a voucher, teaching a pet — begins here, and its request to the backend needs the pass
    // this hands out. None while another purchase is starting or open (`purchaseRefusal` says
    // why). `origin` names the view whose button asked.
    std::optional<PurchasePass> beginPurchase(QString origin);

    // ---- checkout and deletion ----
    struct Checkout {
        CheckoutOutcome outcome = CheckoutOutcome::failed;
        QString message; // for `failed`
    };
    // `origin` names the view whose button started it; its status lines show there alone. Refused
    // (nothing sent) while another purchase is starting or open.
    QCoro::Task<Checkout> checkout(CloudCatalogOffer offer, std::optional<TarvelKit::ObjectPackage> pet, bool consent,
                                   QString origin = {});
    // The "cancel" return of a checkout page.
    Q_INVOKABLE void checkoutCancelled();
    QCoro::Task<bool> deleteAccount();

    // The analytics label of an offer ("tier:max", "coins:coins_500", …).
    static QString checkoutLabel(const CloudCatalogOffer& offer);
    // What the person is told when the backend ended their session.
    static QString signedOutSentence();
    // The tier of each pet, by pet id, and the number of gifts. No purchase is settled by it: a
    // plan is known by its pet's tier becoming the bought one, a gift by a new gift of the bought
    // plan, a coin pack by its own wallet line ("purchase", the pack's coins) newer than the
    // newest line when its checkout began; never by the balance.
    QString purchaseFingerprint() const;
    // Whether `url` may be opened as a checkout page of `domain`.
    static bool isCheckoutAddress(const QUrl& url, const QString& domain);

    // ---- for QML ----
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void signOutNow();
    Q_INVOKABLE void clearProblem() { setProblem(std::nullopt); }

    QVariant meForQml() const;
    QString emailForQml() const { return m_email.value_or(QString()); }
    QVariant invitesForQml() const;
    QVariant catalogForQml() const;
    QVariantList historyForQml() const;
    QVariantMap rightsForQml() const;
    QVariantList giftsForQml() const;
    QVariantList adoptablesForQml() const;
    QString problemForQml() const { return m_problem.text(); }
    QString noteForQml() const { return m_note.value_or(QString()); }
    QDateTime paymentDeadlineForQml() const { return m_paymentDeadline.value_or(QDateTime()); }
    QString unopenedCheckoutForQml() const;

    // ---- a checkout page no browser opened ----
    // The browser did not take the checkout page after all (xdg-open ended in failure): a wait
    // begun for it ends, and the page is offered as `unopenedCheckout`. Only for the page of the
    // latest checkout.
    void checkoutPageFailed(const QUrl& url);
    // Hands the open checkout's page to the browser again; never starts a new checkout. An
    // unopened page, once taken, starts the payment wait; a page already awaited gives the wait
    // its full time again.
    Q_INVOKABLE void openCheckoutAgain();
    // The same for the view `origin`: only the checkout that view started is opened again.
    // False when that view has no checkout open.
    bool reopenCheckout(const QString& origin);
    // Puts the open checkout's address on the clipboard and starts the payment wait if it has not
    // begun (the user opens it in a browser of their own); the address stays shown.
    Q_INVOKABLE void copyCheckoutAddress();
    QString blockerForQml() const { return blocker().value_or(QString()); }

    // A view whose buy buttons name themselves `origin` shows on screen (or stopped showing);
    // views count up and down. A checkout page nobody opened is watched only while the view that
    // started it shows (and once whenever the app comes forward).
    void setOriginShowing(const QString& origin, bool showing);
    bool originShowing(const QString& origin) const { return m_showingOrigins.value(origin) > 0; }

    void setProblem(std::optional<QString> problem);
    void setNote(std::optional<QString> note);
    // A sentence about the latest checkout (the consent it still needs), shown where it started.
    void setCheckoutProblem(QString problem);

signals:
    void stateChanged();
    void meChanged();
    void emailChanged();
    void invitesChanged();
    void catalogChanged();
    void historyChanged();
    void rightsChanged();
    void giftsChanged();
    void adoptablesChanged();
    void problemChanged();
    void noteChanged();
    void waitingForPaymentChanged();
    void paymentDeadlineChanged();
    void unopenedCheckoutChanged();
    void checkoutOriginChanged();
    void purchaseOpenChanged();
    // The backend ended the session without a sign-out here; `sentence` says so.
    void sessionEnded(const QString& sentence);

private:
    // Shows the sentence of a caught failure; nothing for one nobody is to be told of (StoreProblem).
    void failed(const std::exception_ptr& failure);
    void showProblem(std::optional<QString> problem, bool ofCheckout);
    // One payment watch. Only the current watch (`m_watch`) touches the waiting fields.
    struct Watch {
        bool cancelled = false;
        // Watching a page no browser opened: no wait shown, and its end leaves the purchase open.
        bool quiet = false;
        QDateTime deadline;
    };
    // What the account held when the open checkout's page came back, before anyone could pay
    // on it: a change from it is the purchase arriving.
    struct CheckoutBaseline {
        // The plans and gifts held then (purchaseFingerprint). A purchase brought back at sign-in
        // has none until this person's plans and gifts have been read again: before that, what
        // the store holds is nobody's yet, and a change from it would be no purchase.
        std::optional<QString> fingerprint;
        // The newest wallet line before the purchase (0: none at all); none when the wallet's
        // lines could not be read then, and `started` tells new lines from old.
        std::optional<qint64> lastLine;
        QDateTime started;
        // The person whose purchase it is (the session's user id).
        QString user;
        // A coin pack: the coins its wallet line brings (none when the catalog did not say).
        std::optional<qint64> packCoins;
        // A pet's plan: the pet's cloud id and its plan before.
        std::optional<QString> petId;
        std::optional<QString> petTierBefore;
        // A gift: the gifts the account held before (CloudGift::id).
        QStringList giftsBefore;
    };

    // The backend's checkout function; only with the pass of a purchase under way.
    QCoro::Task<QByteArray> requestCheckout(const PurchasePass& pass, TarvelKit::JSONValue::Object body);
    // The pass `serial` was dropped.
    void endPurchaseStart(quint64 serial);
    // After a refresh or a reload of the wallet: the open checkout's purchase has arrived (a
    // plan or a gift changed the fingerprint; a coin pack's own wallet line came after the
    // baseline): its wait ends with the success note, and the wallet history reloads. The coin
    // balance is no evidence: coins come and go for other reasons.
    void settleArrivedPurchase();
    // The wallet line of the open coin pack's purchase, when it has come.
    std::optional<qint64> packLine() const;
    // Whether the evidence of the open purchase has come: a coin pack's own new line, the bought
    // plan on its pet, a new gift of the bought plan.
    bool purchaseArrived() const;
    // Whether evidence of some purchase came since the open one began: the fingerprint moved, or
    // a new purchase line not counted yet is in the wallet.
    bool somePurchaseArrived() const;
    void setCheckoutWaitReason(std::optional<QString> reason);
    // An open purchase is kept with its person (settings, by user id) until it is paid or stopped,
    // so that it is shown again when they sign in next, here or after a restart.
    void keepOpenPurchase() const;
    void dropKeptPurchase(const QString& user);
    // The signed-in `user`'s purchase kept from before, open again (its page offered to open
    // again or to stop), unless a purchase is under way already.
    void resumeKeptPurchase(const QString& user);
    static QString keptPurchaseKey(const QString& user);
    static QString countedLineKey(const QString& user);
    // One look at whether the open purchase arrived: a refresh, and the wallet for a coin pack.
    QCoro::Task<> checkPurchase();
    // Reloads the wallet history; false when it could not be read. With `settle`, an open coin
    // pack whose line is there is settled at once. Lines newer than those shown before (coins that
    // moved meanwhile, also a purchase that settled after its wait was stopped) read the user
    // record again, so that the balance agrees with its history.
    QCoro::Task<bool> fetchHistory(bool settle = true);
    // The newest line's id (0: none).
    static qint64 newestLine(const std::vector<CloudEntry>& lines);
    // Reads the user record again for the balance, while `flow`'s person is still signed in.
    QCoro::Task<> reloadBalance(PersonFlow flow);
    // The history shows lines newer than the balance read last.
    bool m_balanceBehind = false;

    // A refresh shared by the triggers that only want fresh data (see the class comment).
    QCoro::Task<> joinedRefresh();
    // The steps of one refresh, `flight` (`refresh` also records it as the one running).
    QCoro::Task<> runRefresh(std::shared_ptr<CloudFlight<bool>> flight);
    // The refresh's steps, for the user whose id is `user`. Each drops its writes when that user
    // is no longer the one signed in once its answer comes.
    QCoro::Task<> registerDevice(QString user);
    QCoro::Task<> loadInvites(QString user);
    QCoro::Task<> redeemPendingInvite(QString user);
    // Each answers whether the person's plans (gifts) were read.
    QCoro::Task<bool> loadRights(QString user);
    QCoro::Task<bool> loadGifts(QString user);
    // For `user`, or (none) for whoever is signed in when the answer comes.
    QCoro::Task<> loadAdoptables(std::optional<QString> user);
    // Whether work begun for `user` may still write: the store lives and the session signed in
    // now is still that user's (nobody signed out, nor another user in, meanwhile).
    bool stillFor(const QString& user, const std::shared_ptr<bool>& alive) const;
    // After a sign-in of `user`: the account round's visitors and notices, once.
    QCoro::Task<> loadSignedIn(QString user);
    QCoro::Task<> runAccountRound();
    QCoro::Task<> runStatusRound();
    QCoro::Task<> runWatch(std::shared_ptr<Watch> watch, CloudCatalogOffer offer);
    void watchPayment(const CloudCatalogOffer& offer);
    // Watches a page no browser opened for its payment, quietly (see Watch::quiet).
    void watchUnopened(const CloudCatalogOffer& offer);
    void cancelWatch();
    // Ends the running watch without its ending touching anything (it is no longer current).
    void dropWatch();
    void endWatch(const std::shared_ptr<Watch>& watch);
    // Hands a checkout page to the browser (see Environment::openURL).
    bool openCheckoutPage(const QUrl& url);
    void setCheckoutUnopened(bool unopened);
    // The latest checkout is over (paid, given up, stopped), or its person left (`keep`: it stays
    // kept for them).
    void forgetCheckoutPage(bool keep = false);
    QCoro::Task<QString> cloudPetId(TarvelKit::ObjectPackage pet);
    // Server refusal codes and the sentence each answers.
    using RedeemSentences = std::vector<std::pair<QString, QString>>;
    QCoro::Task<std::optional<QString>> redeemForPet(TarvelKit::ObjectPackage pet, QString procedure,
                                                     std::function<TarvelKit::JSONValue::Object(const QString&)> body,
                                                     RedeemSentences sentences, QString event, QString origin);
    QCoro::Task<> runHook(const CloudAccountStepsEnvironment::Step& step);
    // The client let go of a person's session, whatever ended it (a sign-out, a 401, another
    // account): the sign-out hooks run and the device registration is dropped.
    void personLeft();

    bool preview() const;
    void capture(const QString& event, const QVariantMap& properties = {});
    std::unique_ptr<CloudAccountTimer> makeTimer();
    // Clears every field that belongs to one user; the catalog stays.
    void clearUser();
    // The backend refused the session: the user's fields go, and a sentence says so.
    void sessionRefused();

    void setState(State state);
    void setMe(std::optional<CloudMe> me);
    void setEmail(std::optional<QString> email);
    void setInvites(std::optional<CloudInvites> invites);
    void setHistory(std::vector<CloudEntry> history);
    // The ids the cloud lists as the user's pets go with them (those with rights always are).
    void setRights(std::map<QString, CloudRights> rights, QSet<QString> listed = {});
    void setGifts(std::vector<CloudGift> gifts);
    void setAdoptables(std::vector<CloudAdoptable> adoptables);
    void setWaiting(bool waiting, std::optional<QDateTime> deadline);
    void setCheckoutNote(QString note);
    void setCheckoutOrigin(QString origin);

    CloudClient& m_client;
    Settings& m_settings;
    const Clock& m_clock;
    Environment m_environment;
    CloudAccountStepsEnvironment m_hooks;

    State m_state = State::signedOut;
    std::optional<CloudMe> m_me;
    std::optional<QString> m_email;
    std::optional<CloudInvites> m_invites;
    std::optional<CloudCatalog> m_catalog;
    std::vector<CloudEntry> m_history;
    std::map<QString, CloudRights> m_rights;
    // The cloud ids of every pet the cloud lists as the user's ("my_pets"), with rights or not.
    QSet<QString> m_listedPets;
    // The person that list was read for; empty until it is read, and again once they leave.
    QString m_listedFor;
    std::vector<CloudGift> m_gifts;
    std::vector<CloudAdoptable> m_adoptables;
    StoreProblem m_problem{[this] { emit problemChanged(); }};
    std::optional<QString> m_note;
    bool m_waitingForPayment = false;
    std::optional<QDateTime> m_paymentDeadline;
    std::shared_ptr<Watch> m_watch;
    // The latest checkout's page and what it sells; whether no browser has opened it.
    std::optional<QUrl> m_checkoutPage;
    std::optional<CloudCatalogOffer> m_checkoutOffer;
    std::optional<CheckoutBaseline> m_checkoutBaseline;
    bool m_checkoutUnopened = false;
    // The open purchase was begun before its person last left (or before the app last quit).
    bool m_checkoutResumed = false;
    std::optional<QString> m_checkoutWaitReason;
    // How many views of each origin show now (setOriginShowing).
    QHash<QString, int> m_showingOrigins;
    // The pass of the purchase starting now (0: none), the last one handed out, and its origin.
    quint64 m_passSerial = 0;
    quint64 m_passesIssued = 0;
    QString m_passOrigin;
    QString m_checkoutOrigin;
    bool m_problemOfCheckout = false;
    bool m_noteOfCheckout = false;
    bool m_deviceRegistered = false;

    // At most one of each at a time, whatever the number of refreshes.
    bool m_registering = false;
    bool m_redeemingPending = false;

    // The refresh started last, while it runs (any caller's), for `refreshJoining`.
    std::shared_ptr<CloudFlight<bool>> m_runningRefresh;
    int m_refreshesRunning = 0;
    // The refresh started last, until it has read the session (a sign-in joins it).
    std::shared_ptr<CloudFlight<bool>> m_refreshBeforeSession;
    // The shared refresh running now, and when the last one ended.
    std::shared_ptr<CloudFlight<bool>> m_joinedRefresh;
    QDateTime m_joinedRefreshEnded;

    // Sign-outs under way.
    int m_signingOut = 0;

    bool m_polling = false;
    bool m_accountRoundRunning = false;
    QDateTime m_accountDue;
    QDateTime m_statusDue;
    std::unique_ptr<CloudAccountTimer> m_accountTimer;
    std::unique_ptr<CloudAccountTimer> m_statusTimer;
    // Set when the store is destroyed, so that detached tasks stop at their next await.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
