#pragma once

// The listed pet's page in the Adoption Hall, as values for ListingPage.qml: its facts, the one
// action that fits (adopt it, take one's own listing down, or a note that it is the user's now)
// and the adoption's state. Adopting checks the sign-in and the coins first and asks for a
// confirmation; the page then shows either "On your Tarvel", or, when the coins were spent but
// the pet has not arrived, that sentence without "Adopt". Taking down goes by the listing's
// cloud id, so a listing of a pet that is not on this computer is taken down too.
//
// The page follows the hall's listings: each time they arrive it shows the newest copy of its
// listing, or, when the pet was taken down and listed again, its new listing; a pet no longer in
// the hall at all is said to be gone, with no action left but the way back.
//
// A button's task runs on after the page has gone and then writes nothing. Main thread.

#include "cloud/models/CloudPetListing.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AuthGate;
class CloudAccount;
class CloudClient;
class CloudHall;

// What the page uses; empty members take the app's shared stores.
struct ListingPageEnvironment {
    CloudHall* hall = nullptr;
    CloudAccount* account = nullptr;
    AuthGate* gate = nullptr;
    CloudClient* client = nullptr; // the portrait's public address
    // A species' name in the user's languages; the shipped catalogue when unset.
    std::function<std::optional<QString>(const QString&)> speciesName;
};

class ListingPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The listing shown (a CloudPetListing).
    Q_PROPERTY(QVariant listing READ listingForQml WRITE setListingForQml NOTIFY listingChanged)
    Q_PROPERTY(bool confirming READ confirming WRITE setConfirming NOTIFY stateChanged)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    // The pet is home on the ledge.
    Q_PROPERTY(bool adopted READ adopted NOTIFY stateChanged)
    // The pet is the user's but has not arrived: no "Adopt" any more.
    Q_PROPERTY(bool notHome READ notHome NOTIFY stateChanged)
    // The listing is no longer in the hall (taken down, or adopted by somebody else).
    Q_PROPERTY(bool gone READ gone NOTIFY stateChanged)
    // Which action the row shows: "adopted", "takeDown", "adopt", "notHome" or "gone".
    Q_PROPERTY(QString action READ action NOTIFY stateChanged)
    Q_PROPERTY(qint64 shortfall READ shortfall NOTIFY stateChanged)
    // The grey line under the action row; empty when it is not shown.
    Q_PROPERTY(QString shortfallLine READ shortfallLine NOTIFY stateChanged)
    Q_PROPERTY(QString kindText READ kindText NOTIFY listingChanged)
    // Empty: no "Sex" row.
    Q_PROPERTY(QString sexText READ sexText NOTIFY listingChanged)
    Q_PROPERTY(QString movesText READ movesText NOTIFY listingChanged)
    Q_PROPERTY(QString listedBy READ listedBy NOTIFY listingChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY listingChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY listingChanged)
    Q_PROPERTY(QString dialogMessage READ dialogMessage NOTIFY listingChanged)
    Q_PROPERTY(QUrl portrait READ portrait NOTIFY listingChanged)

public:
    using Environment = ListingPageEnvironment;

    explicit ListingPageModel(QObject* parent = nullptr);
    ListingPageModel(Environment environment, QObject* parent = nullptr);

    const CloudPetListing& listing() const { return m_listing; }
    void setListing(CloudPetListing listing);
    QVariant listingForQml() const { return QVariant::fromValue(m_listing); }
    void setListingForQml(const QVariant& listing);

    bool confirming() const { return m_confirming; }
    void setConfirming(bool confirming);
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }
    bool adopted() const { return m_adopted; }
    bool notHome() const { return m_notHome; }
    bool gone() const { return m_gone; }
    QString action() const;
    qint64 shortfall() const;
    QString shortfallLine() const;
    QString kindText() const;
    QString sexText() const;
    QString movesText() const;
    QString listedBy() const;
    QString noteText() const;
    QString dialogTitle() const;
    QString dialogMessage() const;
    QUrl portrait() const;

    // The public address of a listed pet's portrait; empty without one.
    static QUrl portraitURL(const CloudClient& client, const CloudPetListing& listing);

    // "Adopt": the sign-in prompt, the missing coins as the problem, or the confirmation.
    Q_INVOKABLE void askToAdopt();
    // The confirmation's "Adopt".
    Q_INVOKABLE void adopt();
    // "Take It Down": unlists by the listing's cloud id, then closes the page.
    Q_INVOKABLE void takeDown();

signals:
    void listingChanged();
    void stateChanged();
    // The page closes (the hall clears its open listing).
    void back();

private:
    CloudHall& hall() const;
    CloudAccount& account() const;
    bool active() const;
    QString shortfallSentence() const;
    // Takes the hall's newest copy of the listing shown (by its id, else by its pet's id).
    void follow();

    Environment m_environment;
    CloudPetListing m_listing;
    bool m_confirming = false;
    bool m_working = false;
    QString m_problem;
    bool m_adopted = false;
    bool m_notHome = false;
    bool m_gone = false;
};
