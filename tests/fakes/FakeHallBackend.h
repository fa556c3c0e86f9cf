#pragma once

// The Adoption Hall on the fake backend: listings of users' pets for paw coins. Installed on a
// FakeCloud beside FakeAccountBackend (the wallets) and FakeBackupBackend (the saved pets) by the
// hall's tests and by tarvel-fake-cloud.
//
// "pet_listings" ("p_limit"; anyone) answers the caller's own listings first ("mine" true), then
// the others', newest first, in the shape of tests/TarvelPet/cloud/replies/pet_listings.json.
// "list_pet" ("p_pet", "p_price", "p_note") lists a saved pet of the caller ("pet_not_saved" for
// a pet without a saved package, "official_pet" for one adopted from the adoption centre,
// "bad_price" outside 100…50000; listing it again changes the price and note). "unlist_pet"
// ("p_pet") drops the caller's listing of the pet. "pets_gone" ("p_ids") answers, once, every pet
// somebody adopted from the caller since it last asked, with its name. The function "market/adopt-pet"
// ("listing_id"; "listing_gone", "own_listing", "insufficient_coins") moves the coins and the
// pet: its saved package goes to the buyer, at once when `moving` is empty, else only when
// "market/pet-files" ("pet_id") is called; the reply's "moving" is `moving` (then empty after the
// files moved). Main thread only.

#include "FakeCloud.h"

#include <PetCard.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

class FakeAccountBackend;
class FakeBackupBackend;

class FakeHallBackend : public QObject {
    Q_OBJECT
public:
    struct Listing {
        QString id;
        QString seller;      // user id
        QString sellerName;
        QString petId;
        qint64 price = 0;
        QString note;
        QString listedAt;
        QJsonObject pet;     // the listed pet as "pet_listings" shows it
    };

    FakeHallBackend(FakeCloud& cloud, FakeAccountBackend& account, FakeBackupBackend& backup, QObject* parent = nullptr);

    void install();

    // What "market/adopt-pet" answers as "moving"; the files move only with "market/pet-files"
    // while it is not empty.
    QStringList moving;
    // Display names of sellers ("Somebody" when unknown).
    void setName(const QString& userId, const QString& name) { m_names[userId] = name; }
    // Lists `petId`, a pet `seller` saved with FakeBackupBackend, as if the seller had listed it.
    // `pet` holds the listed pet's fields besides "id" ("code", "name", "species", "parents", …);
    // those it leaves out come from the saved pet (its code, name, species, breed and sex as the
    // last backup sent them, its portrait) and the seller's plan for it (its tier).
    QString addListing(const QString& seller, const QString& petId, qint64 price, const QString& note,
                       QJsonObject pet = {});
    const std::vector<Listing>& listings() const { return m_listings; }
    // Drops the listing of `petId`, as an adoption by somebody else does.
    void removeListingOf(const QString& petId)
    {
        std::erase_if(m_listings, [&](const Listing& l) { return l.petId == petId; });
    }
    // Gives `owner` a saved pet made from a package folder: a copy named `name` with the package
    // id "me/<petId>", tagged "pet", whose "source/cloud.json" names `petId`, zipped into
    // "pet-vault" at "<owner>/<petId>/package.zip" and registered with the saved copies, the same
    // archive also its visitor file in "pet-media" at "<owner>/<petId>/visitor.zip". With `card`,
    // the package carries it as its "card.json" (as a pet of the owner's own does), and the saved
    // record its species, breed and sex. Throws TarvelKit's errors when the copy or the archive
    // cannot be made in `temporary`.
    void seedSavedPet(const QString& owner, const QString& petId, const QString& name, const QString& packageFolder,
                      const QString& temporary, const std::optional<TarvelKit::PetCard>& card = std::nullopt);
    // Records `petId` (named `name`) as adopted away from `seller`, as a sale does.
    void markSold(const QString& seller, const QString& petId, const QString& name)
    {
        if (!m_sold[seller].contains(petId))
            m_sold[seller].append(petId);
        m_petNames[petId] = name;
    }
    void clearSold(const QString& seller) { m_sold.erase(seller); }
    // Pets sold away from `seller` and not told yet (cloud ids).
    const QStringList& soldFrom(const QString& seller) { return m_sold[seller]; }

signals:
    void adopted(const QString& buyer, const QString& petId);

private:
    QJsonObject listed(const Listing& listing, const QString& caller) const;
    // Moves the pet's saved record and package from `from` to `to`.
    void transfer(const QString& from, const QString& to, const QString& petId);

    FakeCloud& m_cloud;
    FakeAccountBackend& m_account;
    FakeBackupBackend& m_backup;
    std::vector<Listing> m_listings;
    std::map<QString, QString> m_names;    // sellers
    std::map<QString, QString> m_petNames; // sold pets
    std::map<QString, QStringList> m_sold; // in sale order, until "pets_gone" tells them
    std::map<QString, std::pair<QString, QString>> m_pending; // pet -> (from, to) still moving
    int m_made = 0;
};
