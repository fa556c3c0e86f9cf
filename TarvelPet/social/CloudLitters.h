#pragma once

// Litters: a litter is asked for between one of the user's pets and a friend's pet of the same
// kind; on the friend's yes the backend decides how many kittens it has and has each one drawn,
// and each parent's owner names the kittens that are theirs and brings them home as new pets.
// This store holds the user's litters and the litter rules and does every backend action of
// litters: loading, asking, declining or taking back, saying yes, drawing a kitten again, nudging
// the drawings along and bringing a kitten home.
//
// It publishes no problem of its own: an action a user starts answers the sentence to show (or
// none). Loading, declining and nudging drop their failures; the refreshed litters show the
// outcome. Every action ends with a refresh.
//
// Replies that arrive late never overwrite newer ones: of the refreshes in flight only the one
// started last writes `litters` (a refresh sent before a "yes" must not bring the answered
// request back), and of the rules of pairs only those of the pair asked last are published.
//
// The store follows the account: when the user changes (signing out, another account signing in)
// the litters and the rules go, and no reply to a request of the previous user is published
// afterwards; the drawing watch stops asking about the previous user's kittens.
//
// Bringing a kitten home holds its id in `arriving` from before the first wait until the
// operation ends on every path, so a second press starts nothing. A kitten already installed on
// this computer (its package's "source/cloud.json" names the kitten) is not installed again: the
// backend is only told again that it came home.
//
// Main thread. Tests build their own store over the fake backend with their own account, shelf,
// clock, draft maker, installer and event sink (Environment).

#include "cloud/models/CloudLitter.h"
#include "cloud/models/CloudLitterRules.h"
#include "cloud/CloudPet.h"
#include "generation/PetGenerator.h"

#include <GenerationProfile.h>
#include <ObjectID.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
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
class CloudClient;
class Clock;
class Shelf;
class QJSEngine;
class QQmlEngine;

// What the litters store uses besides the cloud client; empty members take the app's.
struct CloudLittersEnvironment {
    CloudAccount* account = nullptr; // CloudAccount::shared()
    Shelf* shelf = nullptr;          // the kittens' ledge; the composition gives the app's
    const Clock* clock = nullptr;    // Clock::system(): a kitten's "came home"
    // How a pet without a cloud record is registered; the app's registrar when empty.
    CloudPetRegistrar registrar;
    // Usage events (the composition gives the app's analytics); none is sent when unset.
    std::function<void(const QString&, const QVariantMap&)> capture;
    // Preview mode (no litters from the backend); isPreview() when unset.
    std::function<bool()> isPreview;
    // The generation profile; loadGenerationProfile when unset (throws as it does).
    std::function<TarvelKit::GenerationProfile()> loadProfile;
    // Waits for a kitten's drawing (its step) and makes its draft package; a fresh cloud
    // generator's kittenDraft when unset.
    std::function<QCoro::Task<PetDraft>(QString step, CloudPet pet, QString name, std::optional<QString> species,
                                        TarvelKit::GenerationProfile profile)>
        kittenDraft;
    // Installs a draft and places it on the ledge (the composition gives the forge's).
    std::function<QCoro::Task<TarvelKit::ObjectID>(const PetDraft&, const QString& name, const TarvelKit::PetCard&)> installDraft;
};

class CloudLitters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The user's litters (CloudLitter), in the backend's order.
    Q_PROPERTY(QVariantList litters READ littersForQml NOTIFY littersChanged)
    // The rules last loaded (CloudLitterRules), or undefined.
    Q_PROPERTY(QVariant rules READ rulesForQml NOTIFY rulesChanged)
    // The ids of the kittens being brought home right now.
    Q_PROPERTY(QStringList arriving READ arrivingForQml NOTIFY arrivingChanged)

public:
    using Environment = CloudLittersEnvironment;

    explicit CloudLitters(CloudClient& client, Environment environment = {}, QObject* parent = nullptr);
    ~CloudLitters() override;

    static CloudLitters& shared();

    // What it holds for the person signed in now, in one line: the person scope and the app's

    // list of per-person stores compare it with a fresh start's.

    QString personState() const;
    static CloudLitters* create(QQmlEngine*, QJSEngine*);

    const std::vector<CloudLitter>& litters() const { return m_litters; }
    const std::optional<CloudLitterRules>& rules() const { return m_rules; }
    const QSet<QString>& arriving() const { return m_arriving; }
    // The signed-in user whose litters these are; none while signed out (or without an account).
    const std::optional<QString>& user() const { return m_user; }
    // Whether the person signed in may act for the pet (CloudAccount::ownsPackage); no pet with a
    // cloud record is anybody's without an account.
    bool ownsPackage(const TarvelKit::ObjectPackage& pet) const;

    // ---- operations (main thread; never throw) ----

    // Reloads the litters (active account, not in preview), then the general rules while none
    // are loaded.
    QCoro::Task<> refresh();
    // Publishes the rules of the pair; the sentence why the pair cannot have a litter, else none.
    QCoro::Task<std::optional<QString>> loadRules(TarvelKit::ObjectPackage mine, CloudPetCard theirs);
    // Asks the friend for a litter; none once asked, else the sentence. A pet that is not the
    // person's (ownsPackage) is refused before anything is asked.
    QCoro::Task<std::optional<QString>> request(TarvelKit::ObjectPackage mine, CloudPetCard theirs);
    // Declines a friend's request or takes back the user's own; failures dropped.
    QCoro::Task<> decline(CloudLitter litter);
    // Says yes to a friend's request; none once the litter is born, else the sentence.
    QCoro::Task<std::optional<QString>> accept(CloudLitter litter);
    // Brings a drawn kitten home under `name` (the kitten's own name when blank); none when it
    // came home or nothing was done, else the sentence. The kitten's cloud record names the
    // signed-in user as its owner.
    QCoro::Task<std::optional<QString>> bringHome(CloudLitterKitten kitten, QString name, CloudLitter litter);
    // Has a kitten's picture drawn again; none once asked, else the sentence.
    QCoro::Task<std::optional<QString>> redraw(CloudLitterKitten kitten);
    // Nudges the drawings of the user's kittens along, then refreshes; nothing without one.
    QCoro::Task<> watchDrawings();

    // The friends' requests waiting for the user's answer.
    std::vector<CloudLitter> requestsToAnswer() const;
    // The same rule over any list of litters.
    static std::vector<CloudLitter> requestsAmong(const std::vector<CloudLitter>& litters);
    // Some kitten (the user's or the friend's) is being drawn.
    bool hasKittensBeingDrawn() const;

    // The sentence for a litter error code; a code the table does not know as it stands.
    static QString message(const QString& code);
    // The sentence for a failed litter action.
    static QString failureText(std::exception_ptr error);

    // The preview's sample litters and rules (odds adding up to 100), dated around `now`.
    void loadFixtures(const QDateTime& now);
    void loadFixtures(std::vector<CloudLitter> litters, std::optional<CloudLitterRules> rules);

    // ---- for QML ----
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE QVariantList requestsToAnswerForQml() const;
    QVariantList littersForQml() const;
    QVariant rulesForQml() const;
    QStringList arrivingForQml() const;

signals:
    void littersChanged();
    void rulesChanged();
    void arrivingChanged();
    // Another user signed in, or the user signed out.
    void userChanged();

private:
    bool preview() const;
    bool accountActive() const;
    // The signed-in user as the account knows it; none while signed out.
    std::optional<QString> accountUser() const;
    // The account changed: everything of the previous user goes when the user did.
    void followAccount();
    // Another user (none: the person left): their litters and rules go, and no reply still on its
    // way may write.
    void startUser(const std::optional<QString>& user);
    void capture(const QString& event, const QVariantMap& properties = {}) const;
    CloudAccount& account() const;
    Shelf& shelf() const;
    QDateTime now() const;
    QCoro::Task<PetDraft> makeKittenDraft(QString step, CloudPet pet, QString name, std::optional<QString> species,
                                          TarvelKit::GenerationProfile profile);
    QCoro::Task<TarvelKit::ObjectID> install(const PetDraft& draft, const QString& name, const TarvelKit::PetCard& card);
    std::optional<TarvelKit::ObjectID> installedKitten(const QString& kittenId) const;
    QCoro::Task<> postKittenHome(QString kittenId, TarvelKit::ObjectID pet, QString name);
    void setLitters(std::vector<CloudLitter> litters);
    void setRules(std::optional<CloudLitterRules> rules);
    void setArriving(const QString& kittenId, bool on);

    CloudClient& m_client;
    Environment m_environment;
    std::vector<CloudLitter> m_litters;
    std::optional<CloudLitterRules> m_rules;
    QSet<QString> m_arriving;
    quint64 m_refreshRound = 0; // the newest refresh started
    quint64 m_rulesRound = 0;   // the newest pair asked about
    std::optional<QString> m_user; // whose litters these are
    quint64 m_userRound = 0;       // grows with each change of user
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
