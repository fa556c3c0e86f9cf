#pragma once

// The state and actions of the sheet that publishes one package to the community market: whether
// it may be shared at all (a pet never, a tool only while tools are open or for an official
// account, then whatever the account's state blocks, never a piece another person made on this
// computer (Shelf::mayChange), and never another author's work downloaded
// from the market: that one points to making one's own from it), the display-name step, the form's texts
// prepared from the work already shared from this package or suggested by the backend, the licence
// and category, publishing, the shared link and taking a listed work down.
//
// The opening task (`prepare`) belongs to the sheet: closing the sheet (`cancel`, or the model
// going) drops whatever it would still write. When the user signs in inside the sheet before
// touching any field, it runs again, so an earlier work of theirs is found and updated rather than
// shared twice. A field the user changed while it runs keeps what they typed; the others still
// take what it brings. The publish task does not belong to the sheet: it runs to its end against the
// market store, which records the work, and writes back only while the model stands.
//
// Texts of the form keep what the user typed; `publishInputs` turns them into what is sent.
// Main thread.

#include "market/AdaptedFrom.h"
#include "market/MarketSheetEnvironment.h"

#include "cloud/models/CloudWork.h"

#include "ObjectPackage.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ShareSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "result", "refusal", "form" or "name": what the content area shows.
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString pieceId READ pieceId NOTIFY changed)
    Q_PROPERTY(QString refusal READ refusalForQml NOTIFY changed)
    Q_PROPERTY(bool offersSignIn READ offersSignIn NOTIFY changed)
    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY changed)
    Q_PROPERTY(QString tags READ tags WRITE setTags NOTIFY changed)
    Q_PROPERTY(QString license READ license WRITE setLicense NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(bool asNewVersion READ asNewVersion WRITE setAsNewVersion NOTIFY changed)
    Q_PROPERTY(bool writing READ writing NOTIFY changed)
    Q_PROPERTY(bool sharing READ sharing NOTIFY changed)
    Q_PROPERTY(bool savingName READ savingName NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(bool unpublishing READ unpublishing NOTIFY changed)
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY changed)
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY changed)
    // The credit line of a copy made from someone's work; empty for none.
    Q_PROPERTY(QString adaptationCredit READ adaptationCredit NOTIFY changed)
    Q_PROPERTY(bool hasExistingWork READ hasExistingWork NOTIFY changed)
    Q_PROPERTY(bool existingListed READ existingListed NOTIFY changed)
    Q_PROPERTY(QString existingLink READ existingLink NOTIFY changed)
    Q_PROPERTY(QString sharedName READ sharedName NOTIFY changed)
    Q_PROPERTY(QString sharedLink READ sharedLink NOTIFY changed)
    Q_PROPERTY(QString categoryIcon READ categoryIcon NOTIFY changed)
    Q_PROPERTY(QString categoryTitle READ categoryTitle NOTIFY changed)
    // Maps: code, title, summary, chosen.
    Q_PROPERTY(QVariantList licenses READ licensesForQml NOTIFY changed)
    // The market's failure sentence (the footer's and the card's); empty for none.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    // For the pending share request.
    explicit ShareSheetModel(QObject* parent = nullptr);
    ShareSheetModel(MarketSheetEnvironment services, QObject* parent = nullptr);
    ~ShareSheetModel() override;

    // What one publish sends.
    struct Inputs {
        QString kind;
        QString category;
        QString name;
        QString description;
        QString license;
        QStringList tags;
        std::optional<QString> workId;
        std::optional<QString> adaptedFrom;
        bool operator==(const Inputs&) const = default;
    };

    const std::optional<TarvelKit::ObjectPackage>& package() const { return m_package; }
    void setPackage(TarvelKit::ObjectPackage package);
    // Takes the package of the pending share request; false when there is none.
    Q_INVOKABLE bool takeRequest();
    QString pieceId() const;

    // "tool" for a package with a web interface or tagged "local-tool", else "object".
    static QString shareKind(const TarvelKit::ObjectManifest& manifest);
    QString shareKind() const;
    bool isPet() const;
    std::optional<AdaptedFrom::Record> adaptation() const;
    // The user's own work shared from this package, as the market store holds `mine`.
    std::optional<CloudWork> existingWork() const;
    bool hasDisplayName() const;
    std::optional<QString> refusal() const;

    QString view() const;
    QString refusalForQml() const { return refusal().value_or(QString()); }
    bool offersSignIn() const;
    bool showsFooter() const;

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& details() const { return m_details; }
    void setDetails(const QString& details);
    const QString& tags() const { return m_tags; }
    void setTags(const QString& tags);
    const QString& license() const { return m_license; }
    void setLicense(const QString& license);
    const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& name);
    bool asNewVersion() const { return m_asNewVersion; }
    void setAsNewVersion(bool on);
    bool writing() const { return m_writing; }
    bool sharing() const { return m_sharing; }
    bool savingName() const { return m_savingName; }
    bool copied() const { return m_copied; }
    bool unpublishing() const { return m_unpublishing; }
    const std::optional<CloudWork>& shared() const { return m_shared; }
    bool canPublish() const;
    bool canSaveName() const;

    QString adaptationCredit() const;
    bool hasExistingWork() const { return existingWork().has_value(); }
    bool existingListed() const;
    QString existingLink() const;
    QString sharedName() const { return m_shared ? m_shared->name : QString(); }
    QString sharedLink() const;
    QString categoryIcon() const;
    QString categoryTitle() const;
    QVariantList licensesForQml() const;
    QString problem() const;

    // The texts as typed turned into what is sent: the name trimmed of spaces and tabs (line
    // breaks stay), the description trimmed of all white space, the tags split at commas and
    // trimmed of spaces and tabs, empty ones dropped and repeats kept.
    static Inputs publishInputs(const TarvelKit::ObjectManifest& manifest, const QString& name, const QString& details,
                                const QString& license, const QString& tags, const std::optional<CloudWork>& existing,
                                bool asNewVersion, const std::optional<AdaptedFrom::Record>& adaptation);
    Inputs publishInputs() const;

    // The opening task: loads the user's works, then fills the form from the work already shared
    // from this package, or from the backend's suggestion (and an adaptation's licence).
    Q_INVOKABLE void prepare();
    // The sheet closed: the opening task writes nothing more.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void askToSignIn();
    Q_INVOKABLE void saveDisplayName();
    Q_INVOKABLE void changeCategory();
    Q_INVOKABLE void publish();
    Q_INVOKABLE void copyLink(const QString& link);
    // Takes the listed existing work down; the sheet closes (`finished`) only once it came down,
    // else the store's sentence shows in the card.
    Q_INVOKABLE void unpublish();

    // For the tasks.
    void finishPrepare(quint64 run, const std::optional<QString>& name, const std::optional<QString>& details,
                       const std::optional<QString>& tags, const std::optional<QString>& license);
    void finishPublish(std::optional<CloudWork> work);
    void finishSaveName();
    void finishUnpublish(bool down);
    quint64 prepareRun() const { return m_run; }
    bool preparing() const { return m_preparing; }

signals:
    void changed();
    // The sheet should close.
    void finished();

private:
    bool toolRefused() const;
    // Another author's work downloaded from the market (not a copy made from it).
    bool someoneElsesWork() const;
    void followAccount();

    MarketSheetEnvironment m_services;
    std::optional<TarvelKit::ObjectPackage> m_package;
    QString m_name;
    QString m_details;
    QString m_tags;
    QString m_license = QStringLiteral("attribution");
    QString m_displayName;
    bool m_asNewVersion = true;
    bool m_writing = true;
    bool m_sharing = false;
    bool m_savingName = false;
    bool m_copied = false;
    bool m_unpublishing = false;
    std::optional<CloudWork> m_shared;
    // The fields of the form the user changed; what the opening task brings fills only the others.
    struct Touched {
        bool name = false;
        bool details = false;
        bool tags = false;
        bool license = false;
        bool any() const { return name || details || tags || license; }
    } m_touched;
    bool m_preparing = false;
    bool m_wasActive = false;
    // The opening task that may still write; 0 once the sheet closed.
    quint64 m_run = 0;
    bool m_closed = false;
};
