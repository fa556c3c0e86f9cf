#pragma once

// The Adoption Hall page's values: which listings the grid shows (everyone, kittens, the user's
// own), the listing opened in place of the hall (following the store's newest copy of it), the
// banner's coins, and the official pets with their adoption state. Loading the listings and the
// official pets starts when the page appears; an official adoption runs on after the page has
// gone and then writes nothing. Main thread.

#include "cloud/models/CloudPetListing.h"
#include "social/view/ListingPageModel.h"

#include <QObject>
#include <QVariantList>
#include <functional>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AuthGate;
class CloudAccount;
class CloudClient;
class CloudHall;

// What the page uses; empty members take the app's shared stores.
struct AdoptionHallEnvironment {
    CloudHall* hall = nullptr;
    CloudAccount* account = nullptr;
    AuthGate* gate = nullptr;
    CloudClient* client = nullptr; // portraits' addresses
    // The folder of the demo pet that plays in the official pets' tiles; empty: none (the tiles
    // show the paw print). Unset: the demo cat that ships with the app.
    std::function<QString()> demoPetFolder;
};

class AdoptionHallModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "everyone", "kittens" or "mine".
    Q_PROPERTY(QString showing READ showing WRITE setShowing NOTIFY showingChanged)
    // The listings the grid shows (CloudPetListing), in the store's order.
    Q_PROPERTY(QVariantList shown READ shown NOTIFY listingsChanged)
    Q_PROPERTY(int listingCount READ listingCount NOTIFY listingsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listingsChanged)
    // The empty state of the current choice.
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY showingChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY showingChanged)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY showingChanged)
    // The listing shown instead of the hall (invalid while none is open).
    Q_PROPERTY(QVariant openListing READ openListing NOTIFY openChanged)
    // The banner's paw coins; -1 while the account is not active.
    Q_PROPERTY(qint64 bannerCoins READ bannerCoins NOTIFY accountChanged)
    // The official pets as rows: id, code, name, story, adopters, priceText, left, adopted,
    // buttonTitle, buttonEnabled.
    Q_PROPERTY(QVariantList officials READ officials NOTIFY officialsChanged)
    Q_PROPERTY(QString officialProblem READ officialProblem NOTIFY officialsChanged)
    Q_PROPERTY(QString working READ working NOTIFY officialsChanged)
    // The package folder of the demo pet every official tile plays ("walk" in a loop); empty
    // when the app has none.
    Q_PROPERTY(QString demoPetFolder READ demoPetFolder CONSTANT)
    // The open listing's page state, made afresh each time a listing opens; null while none is.
    Q_PROPERTY(ListingPageModel* listingPage READ listingPage NOTIFY openChanged)

public:
    using Environment = AdoptionHallEnvironment;

    explicit AdoptionHallModel(QObject* parent = nullptr);
    AdoptionHallModel(Environment environment, QObject* parent = nullptr);

    QString showing() const { return m_showing; }
    void setShowing(const QString& showing);
    std::vector<CloudPetListing> shownListings() const;
    QVariantList shown() const;
    int listingCount() const;
    bool loaded() const;
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyDetail() const;
    QVariant openListing() const;
    qint64 bannerCoins() const;
    QVariantList officials() const;
    QString officialProblem() const { return m_problem; }
    QString working() const { return m_working; }
    QString demoPetFolder() const;
    ListingPageModel* listingPage() const { return m_page.get(); }

    // The price of an official pet: free, else US dollars in the user's locale.
    static QString officialPriceText(qint64 usdCents);

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void open(const QString& listingId);
    Q_INVOKABLE void back();
    Q_INVOKABLE void adoptOfficial(const QString& id);

signals:
    void showingChanged();
    void listingsChanged();
    void openChanged();
    void accountChanged();
    void officialsChanged();

private:
    CloudHall& hall() const;
    CloudAccount& account() const;

    Environment m_environment;
    QString m_showing = QStringLiteral("everyone");
    QString m_working;
    QString m_problem;
    std::unique_ptr<ListingPageModel, void (*)(ListingPageModel*)> m_page{nullptr, [](ListingPageModel* p) { p->deleteLater(); }};
};
