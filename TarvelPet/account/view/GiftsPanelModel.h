#pragma once

// The gifts section of the account page: the catalog's gift offers as chips, the chosen plan,
// the start-now consent (asked from the start in Great Britain, and once the backend asks for
// it), the purchase at the web checkout, and the gifts bought so far with the message a copy
// puts on the clipboard. The view state starts over each time the section is made. Main thread.

#include "cloud/CloudAccount.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class GiftsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)
    // The chosen plan; "standard" at first.
    Q_PROPERTY(QString tier READ tier WRITE setTier NOTIFY tierChanged)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY consentChanged)
    // Whether the consent box is shown and must be ticked before buying.
    Q_PROPERTY(bool askConsent READ askConsent NOTIFY askConsentChanged)
    // The code copied last; empty before the first copy.
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
    // One map per gift offer of the catalog, in its order: sku, tier (empty when none), title, price.
    Q_PROPERTY(QVariantList offers READ offers NOTIFY offersChanged)
    // One map per bought gift, in the store's order: id, title, code, kind and status (see `GiftRow`).
    Q_PROPERTY(QVariantList gifts READ gifts NOTIFY giftsChanged)
    Q_PROPERTY(bool canBuy READ canBuy NOTIFY canBuyChanged)

public:
    // How a bought gift reads: an open gift with its code offers a copy; a redeemed one says when;
    // an open one whose code has not come yet shows nothing more; any other reads "Refunded".
    struct GiftRow {
        QString kind; // "open", "used", "waiting" or "refunded"
        QString status; // the text at the row's end; empty for "open" and "waiting"
        QString code;   // for "open"
    };

    explicit GiftsPanelModel(QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);
    QString tier() const { return m_tier; }
    void setTier(const QString& tier);
    bool consent() const { return m_consent; }
    void setConsent(bool consent);
    bool askConsent() const { return m_askConsent; }
    QString copied() const { return m_copied; }
    QVariantList offers() const;
    QVariantList gifts() const;
    bool canBuy() const;

    // Starts the checkout of the first gift offer of the chosen plan; nothing when there is none.
    Q_INVOKABLE void buy();
    // Puts the gift message of `code` on the clipboard and marks it copied.
    Q_INVOKABLE void copy(const QString& code);

    static std::vector<CloudCatalogOffer> giftOffers(const std::optional<CloudCatalog>& catalog);
    static GiftRow giftRow(const CloudGift& gift, const QLocale& locale = QLocale());
    // The text a copy puts on the clipboard, ending with the site's address on `webDomain`.
    static QString giftMessage(const QString& code, const QString& webDomain);

signals:
    void accountChanged();
    void tierChanged();
    void consentChanged();
    void askConsentChanged();
    void copiedChanged();
    void offersChanged();
    void giftsChanged();
    void canBuyChanged();

private:
    void consentAsked();

    QPointer<CloudAccount> m_account;
    QList<QMetaObject::Connection> m_connections;
    QString m_tier = QStringLiteral("standard");
    bool m_consent = false;
    bool m_askConsent;
    QString m_copied;
};
