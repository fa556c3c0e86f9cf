#pragma once

// Behind PlanCards.qml: the three plans of a pet ("lite", "standard", "max", always in that order)
// as cards with their name and description from the generation profile's bundles and their price
// from the catalog's tier offer, and the founder line while the catalog's founder offer runs.
// A missing catalog, bundle or detail leaves that part out. A plan the loaded catalog does not sell
// is neither recommended nor choosable, and says so where its price would be. Follows the account's changes;
// the founder offer's end is checked against the account view's clock each time. Main thread.

#include "account/view/AccountView.h"

#include "GenerationProfile.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// One plan card as drawn.
struct PlanCard {
    Q_GADGET
    QML_VALUE_TYPE(planCard)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString price MEMBER price)
    Q_PROPERTY(bool recommended MEMBER recommended)
    Q_PROPERTY(bool sold MEMBER sold)
    Q_PROPERTY(QString unsold MEMBER unsold)

public:
    QString key;          // "lite", "standard", "max"
    QString name;         // the bundle's title, else the key capitalised
    QString detail;       // the bundle's detail; empty when none
    QString price;        // empty without an offer
    bool recommended = false; // Standard, while it can be bought (or no catalog is loaded yet)
    bool sold = true;     // false when the loaded catalog has no offer for it: it cannot be chosen
    QString unsold;       // why it cannot be bought, in place of the price; empty when it can
    bool operator==(const PlanCard&) const = default;
};

class PlanCardsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AccountView* account READ account WRITE setAccount NOTIFY accountChanged)
    // PlanCard values, in plan order.
    Q_PROPERTY(QVariantList cards READ cardsForQml NOTIFY changed)
    // "Founding offer until …"; empty when no founder offer runs.
    Q_PROPERTY(QString founderLine READ founderLine NOTIFY changed)

public:
    explicit PlanCardsModel(QObject* parent = nullptr);

    static const QStringList& planKeys();
    static std::vector<PlanCard> cards(const TarvelKit::GenerationProfile& profile,
                                       const std::optional<CloudCatalog>& catalog, const QStringList& languages);
    static QString founderLine(const std::optional<CloudCatalog>& catalog, const Clock& clock,
                               const QLocale& locale = QLocale());

    AccountView* account() const { return m_account; }
    void setAccount(AccountView* account);
    // The pet's generation profile; the app's (loaded once) until one is given.
    void setProfile(TarvelKit::GenerationProfile profile);
    void setLanguages(QStringList languages);

    QVariantList cardsForQml() const;
    QString founderLine() const;

    // Works the cards and the founder line out again (each change of the account does it too).
    Q_INVOKABLE void refresh() { emit changed(); }

signals:
    void accountChanged();
    void changed();

private:
    QPointer<AccountView> m_account;
    QMetaObject::Connection m_watch;
    mutable std::optional<TarvelKit::GenerationProfile> m_profile; // loaded when first drawn
    QStringList m_languages;
};

