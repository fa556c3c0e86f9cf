#pragma once

// The account's procedures on the fake backend, over a small in-memory world: a price catalog in
// dollars and pounds, two adoptable pets, and per user a status, a wallet, saved pets with plan
// rights, gifts, an invitation programme and registered devices. Installed on a FakeCloud by tests
// of the account store and by tarvel-fake-cloud.
//
// "adopt" makes a new saved pet for the caller from an adoptable (its code "TP-<ID>", its
// "adopted_from_code" the adoptable's code) and refuses a second adoption of the same pet with
// "already_adopted"; "adoption_center" then shows that pet as the caller's ("mine", nothing left),
// "my_pets" gives it rights that say "adopted", and "checkout" refuses a plan for it
// ("adopted_pet").
//
// The "checkout" function answers an https address on `checkoutDomain` and settles the purchase
// (a plan for the pet, a gift, or coins) after `settleDelay`, or when a test calls `settle()`.
// Main thread only.

#include "FakeCloud.h"

#include <QJsonObject>
#include <QString>
#include <QDateTime>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

class FakeAccountBackend : public QObject {
    Q_OBJECT
public:
    struct User {
        QString status = QStringLiteral("active");
        std::optional<QString> displayName;
        std::optional<QString> avatar;
        qint64 coins = 0;
        qint64 vouchers = 0;
        std::map<QString, std::optional<QString>> pets; // pet id -> plan tier
        std::vector<QJsonObject> gifts;
        bool canRedeem = true;        // may still enter a friend's code
        bool redeemed = false;
        int devicesRegistered = 0;
        QString inviteCode;           // this user's own code
        std::map<QString, QString> adopted; // adoptable id -> the id of the pet adopted from it
        std::optional<bool> admin;    // the record's "admin" flag; none: left out
        // The wallet's movements, oldest first, as "wallet_history" rows without their id.
        // Coins set straight into `coins` (a seed, a test) show there as one opening row.
        std::vector<QJsonObject> wallet;
        QDateTime joined = QDateTime::currentDateTimeUtc();
    };

    // A purchase the checkout is holding until it settles.
    struct Purchase {
        QString userId;
        QString sku;
        std::optional<QString> petId;
    };

    explicit FakeAccountBackend(FakeCloud& cloud, QObject* parent = nullptr);

    // Registers the procedures and functions on the fake.
    void install();

    // What a new user starts with.
    User newUser;
    // The user behind `userId` (made on first use from `newUser`).
    User& user(const QString& userId);
    // Moves coins in (a positive amount) or out of a user's wallet and records the movement with
    // its reason word and time, as the backend's ledger does.
    void moveCoins(const QString& userId, qint64 amount, const QString& reason,
                   const QDateTime& at = QDateTime::currentDateTimeUtc());
    // Codes that `redeem_invite` accepts.
    void addInviteCode(const QString& code) { m_inviteCodes.push_back(code); }

    QString checkoutDomain = QStringLiteral("pay.example.com");
    // The checkout refuses a purchase sent without the buyer's consent ("consent_required").
    bool requireConsent = false;
    // How long a purchase waits before it settles by itself; none: only `settle()` settles it.
    std::optional<std::chrono::milliseconds> settleDelay;
    // Settles every held purchase now.
    void settle();
    const std::vector<Purchase>& held() const { return m_held; }

    // The seeded catalog, as "catalog" answers it.
    static QJsonObject catalog();
    // The seeded adoptable pets, as "adoption_center" answers them.
    static QJsonArray adoptables();
    // The plan an upgrade voucher gives a pet on `plan` ("redeem_tier_voucher"), as the catalog
    // sells them: without a plan the first plan on sale, with one the upgrade on sale from it;
    // none when nothing is sold above it.
    static std::optional<QString> voucherPlan(const std::optional<QString>& plan);
    // The packs of a plan in the seeded catalog (a pet's rights carry them); empty for another.
    static QJsonArray tierPacks(const QString& tier);
    // Whether the user's pet `petId` came from the adoption centre.
    static bool fromAdoptionCentre(const User& user, const QString& petId);

signals:
    void settled(const QString& userId, const QString& sku);

private:
    QJsonObject me(const QString& userId);
    void apply(const Purchase& purchase);

    FakeCloud& m_cloud;
    std::map<QString, User> m_users;
    std::vector<QString> m_inviteCodes;
    std::vector<Purchase> m_held;
    int m_sessions = 0;
    int m_adoptions = 0;
};
