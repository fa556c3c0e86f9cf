#pragma once

// The Adoption Hall: the pets users pass on to each other for paw coins. This store holds the
// hall's listings and does every backend action of the hall: loading the listings, listing one
// of the user's pets for a price and taking it down, adopting a listed pet and bringing it onto
// this computer, and sending off the user's pets that somebody else adopted, with a farewell
// sentence the main window shows once.
//
// It publishes no problem of its own: an action a user starts answers the sentence to show (or
// none), and the calling view shows it. Loading the listings, taking a listing down and the
// send-off drop their failures; the refreshed listings show the outcome. Of two refreshes in
// flight only the one started last writes its reply.
//
// Adopting: once the backend has taken the coins ("market/adopt-pet" succeeded) the pet is the
// user's whatever follows, so every later failure answers `Adoption::notHome` with a sentence
// saying it has not arrived yet, and the listings are refreshed on every path. The saved copy is
// brought home through the saved-copies store, whose own outcome for that restore (not its shared
// `problem`) decides; listing waits for the pet's own backup in the same way. An adoption whose
// answer never came may have taken the coins: it is neither a failure nor somebody else's
// adoption until the person's account says so. A pet adopted from a person who kept it on this
// computer is that copy, handed to the buyer.
//
// The user's own pets here are those the account store's rule gives the person signed in
// (CloudAccount::ownsPet): another account's adopted or brought-back pet, or a pet of before
// owners were kept that the cloud does not list as theirs, is neither listed, taken down nor sent
// off by this one.
// When the user changes, no listing is the user's any more until the next refresh answers, and
// no reply to a request of the previous user is published.
//
// A pet's cloud record is its package's "source/cloud.json", read as plain JSON (CloudPet::read).
// Main thread. Tests build their own store over the fake backend with their own account, saved
// copies, shelf and event sink (Environment).

#include "cloud/models/CloudPetListing.h"
#include "cloud/CloudPet.h"

#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

class CloudAccount;
class CloudBackup;
class CloudClient;
class Shelf;
class QJSEngine;
class QQmlEngine;

// What the hall uses besides the cloud client; empty members take the app's.
struct CloudHallEnvironment {
    CloudAccount* account = nullptr; // CloudAccount::shared()
    CloudBackup* backup = nullptr;   // CloudBackup::shared()
    Shelf* shelf = nullptr;          // the pets that leave; the composition gives the app's
    // How a pet without a cloud record is registered; the app's registrar when empty.
    CloudPetRegistrar registrar;
    // Stops a pet's generation work before it leaves (the composition gives the forge's); nothing
    // is stopped when unset.
    std::function<void(const TarvelKit::ObjectID&)> cancelWork;
    // Usage events (the composition gives the app's analytics); none is sent when unset.
    std::function<void(const QString&, const QVariantMap&)> capture;
    // Preview mode (no listings from the backend); isPreview() when unset.
    std::function<bool()> isPreview;
};

class CloudHall : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The hall's listings (CloudPetListing), in the backend's order.
    Q_PROPERTY(QVariantList listings READ listingsForQml NOTIFY listingsChanged)
    // A listings reply has arrived (never goes back to false).
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The sentence about the user's pets that went to new homes; empty when there is none.
    Q_PROPERTY(QString farewell READ farewellForQml NOTIFY farewellChanged)

public:
    using Environment = CloudHallEnvironment;

    // How an adoption of a listed pet ended.
    enum class Adoption {
        home,    // the pet is installed and on the ledge
        notHome, // the pet is the user's (coins spent) but not on this computer yet
        failed,  // nothing was adopted
    };
    Q_ENUM(Adoption)
    struct AdoptOutcome {
        Adoption adoption = Adoption::failed;
        std::optional<QString> sentence; // none only for `home`
    };

    // The price bounds the hall accepts, in paw coins.
    static constexpr qint64 lowestPrice = 100;
    static constexpr qint64 highestPrice = 50000;
    // How many listings are asked for.
    static constexpr int listingLimit = 120;

    explicit CloudHall(CloudClient& client, Environment environment = {}, QObject* parent = nullptr);
    ~CloudHall() override;

    // The app's store; made on first use, when it also fills the account store's send-off hook.
    static CloudHall& shared();
    // What it holds for the person signed in now, in one line: the person scope and the app's
    // list of per-person stores compare it with a fresh start's.
    QString personState() const;
    static CloudHall* create(QQmlEngine*, QJSEngine*);

    const std::vector<CloudPetListing>& listings() const { return m_listings; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString>& farewell() const { return m_farewell; }

    // ---- operations (main thread; never throw) ----

    // Reloads the listings; signed in only while the account is active, else with the key alone.
    QCoro::Task<> refresh();
    // Lists the pet for `price` paw coins with `note`; none once listed, else the sentence.
    QCoro::Task<std::optional<QString>> list(TarvelKit::ObjectPackage package, qint64 price, QString note);
    // Takes the pet's listing down by its package's cloud record; nothing without one.
    QCoro::Task<> unlist(TarvelKit::ObjectPackage package);
    // Takes down the user's listing of the pet with this cloud id, installed here or not.
    QCoro::Task<> unlistPet(QString cloudId);
    // The user's own listing of the pet, from `listings`.
    std::optional<CloudPetListing> myListing(const TarvelKit::ObjectPackage& package) const;
    // Adopts a listed pet and brings it home. When the backend's answer never comes (see
    // SpendingOutcome), or it answers "listing_gone", the person's account and pets are read again
    // and decide: a pet that is theirs now comes home as if the answer had come; `checking` is
    // told the sentence to show while an unheard adoption is looked up.
    QCoro::Task<AdoptOutcome> adopt(CloudPetListing listing, std::function<void(const QString&)> checking = {});
    // Takes away this computer's pets that somebody adopted and names them in `farewell`.
    QCoro::Task<> sendOffSoldPets();
    // The sentence for a failed hall action.
    static QString message(std::exception_ptr error);
    // The sentence of an adoption that stands while its pet is not here yet.
    static QString notArrivedSentence();

    // The preview's sample listings: `listings` and `loaded` without the backend.
    void loadFixtures(std::vector<CloudPetListing> listings);

    // ---- for QML ----
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void clearFarewell();
    QVariantList listingsForQml() const;
    QString farewellForQml() const { return m_farewell.value_or(QString()); }

signals:
    void listingsChanged();
    void loadedChanged();
    void farewellChanged();

private:
    bool preview() const;
    bool accountActive() const;
    // The signed-in user; empty while signed out.
    QString signedInUser() const;
    // Whether the package is the signed-in user's to act for.
    bool usersOwn(const TarvelKit::ObjectPackage& package) const;
    // The account changed: the previous user's listings are nobody's here any more.
    void followAccount();
    void capture(const QString& event, const QVariantMap& properties) const;
    CloudAccount& account() const;
    CloudBackup& backup() const;
    Shelf& shelf() const;
    QCoro::Task<> postUnlist(QString cloudId);
    // After an adoption without its answer: reads the person's account (its balance) and pets
    // again, and answers whether the pet `petId` is among their saved pets now.
    QCoro::Task<bool> adoptedMeanwhile(QString petId);
    QCoro::Task<AdoptOutcome> bringHome(QString petId);
    // The copy of the adopted pet `petId` installed here, if any, handed to the person signed in
    // (the backend moved the pet to them) and on the ledge: the pet is home. None without one.
    std::optional<AdoptOutcome> takeOver(const QString& petId);
    void setListings(std::vector<CloudPetListing> listings);
    void setLoaded();
    void setFarewell(std::optional<QString> farewell);

    CloudClient& m_client;
    Environment m_environment;
    std::vector<CloudPetListing> m_listings;
    bool m_loaded = false;
    std::optional<QString> m_farewell;
    quint64 m_refreshRound = 0; // the newest refresh started
    QString m_user;             // the user the listings were asked for
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
