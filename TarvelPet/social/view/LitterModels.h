#pragma once

// The view models of the litter views: the litter sheet (the user's pets that may pair with a
// friend's pet, the one chosen, the rules of the pair and the request), a litter card ("Say Yes",
// "Not Now", "Take Back") and a kitten tile ("Bring Home", "Draw Again"). Every action goes
// through the litters store; a task a button starts holds only a QPointer to its model, so a view
// closed meanwhile lets the task finish without writing to it.
//
// The sheet prepares itself when shown and again whenever the chosen pet changes: it refreshes
// the store, then loads the rules of the pair. A run replaced by a newer one writes nothing after
// its waits, so a late answer about an earlier pair never shows under the pet now chosen.

#include "cloud/models/CloudFriend.h"
#include "cloud/models/CloudLitter.h"
#include "cloud/models/CloudPetCard.h"

#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "social/CloudLitters.h"
#include "backup/CloudBackup.h"
#include "world/Shelf.h"

// What the litter views use; empty members take the app's shared stores.
struct LitterViewEnvironment {
    CloudLitters* litters = nullptr;
    Shelf* shelf = nullptr;
    CloudBackup* backup = nullptr;
    // The species of a package's pet card; the pet files' card when unset.
    std::function<std::optional<QString>(const TarvelKit::ObjectPackage&)> cardSpecies;
    // The user's languages for names; the app's when unset.
    std::function<QStringList()> languages;
};

class LitterSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The stores (tests hand in theirs); the app's shared ones when unset.
    Q_PROPERTY(CloudLitters* litters READ littersStore WRITE setLittersStore)
    Q_PROPERTY(Shelf* shelf READ shelfStore WRITE setShelfStore)
    Q_PROPERTY(CloudBackup* backup READ backupStore WRITE setBackupStore)
    // The rules the litters store holds (CloudLitterRules), or undefined.
    Q_PROPERTY(QVariant rules READ rulesForQml NOTIFY rulesChanged)
    // Set by the page: the friend (CloudFriend) and the friend's pet (CloudPetCard).
    Q_PROPERTY(QVariant friendValue READ friendForQml WRITE setFriendFromQml NOTIFY inputsChanged)
    Q_PROPERTY(QVariant theirs READ theirsForQml WRITE setTheirsFromQml NOTIFY inputsChanged)
    Q_PROPERTY(QString friendName READ friendName NOTIFY inputsChanged)
    // The candidates as {id, name} in library order, and the chosen one's id and name.
    Q_PROPERTY(QVariantList candidates READ candidatesForQml NOTIFY candidatesChanged)
    Q_PROPERTY(QString chosenId READ chosenId NOTIFY candidatesChanged)
    Q_PROPERTY(QString chosenName READ chosenName NOTIFY candidatesChanged)
    Q_PROPERTY(QString chosenFolder READ chosenFolder NOTIFY candidatesChanged)
    // "None of your pets is a %1 yet." with the friend's pet's kind.
    Q_PROPERTY(QString noneText READ noneText NOTIFY inputsChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)
    Q_PROPERTY(bool asked READ asked NOTIFY stateChanged)
    Q_PROPERTY(bool canAsk READ canAsk NOTIFY stateChanged)

public:
    explicit LitterSheetModel(QObject* parent = nullptr);
    explicit LitterSheetModel(LitterViewEnvironment services, QObject* parent = nullptr);
    ~LitterSheetModel() override;

    void setInputs(CloudFriend friend_, CloudPetCard theirs);
    std::vector<TarvelKit::ObjectPackage> candidates() const;
    std::optional<TarvelKit::ObjectPackage> chosen() const;

    // The sheet came on screen: the first preparing run.
    Q_INVOKABLE void show();
    // Picks another of the user's pets.
    Q_INVOKABLE void choose(const QString& id);
    // Backs the chosen pet up, then asks; nothing without a chosen pet or while asking.
    Q_INVOKABLE void ask();
    // The preparing run of the current choice, for tests.
    QCoro::Task<> prepare();

    void classBegin() override {}
    void componentComplete() override { wire(); }
    CloudLitters* littersStore() const { return m_services.litters; }
    void setLittersStore(CloudLitters* store) { m_services.litters = store; }
    Shelf* shelfStore() const { return m_services.shelf; }
    void setShelfStore(Shelf* shelf) { m_services.shelf = shelf; }
    CloudBackup* backupStore() const { return m_services.backup; }
    void setBackupStore(CloudBackup* backup) { m_services.backup = backup; }
    QVariant rulesForQml() const;

    QVariant friendForQml() const { return QVariant::fromValue(m_friend); }
    void setFriendFromQml(const QVariant& value);
    QVariant theirsForQml() const { return QVariant::fromValue(m_theirs); }
    void setTheirsFromQml(const QVariant& value);
    QString friendName() const { return m_friend.name; }
    QVariantList candidatesForQml() const;
    QString chosenId() const;
    QString chosenName() const;
    QString chosenFolder() const;
    QString noneText() const;
    const QString& problem() const { return m_problem; }
    bool working() const { return m_working; }
    bool asked() const { return m_asked; }
    bool canAsk() const { return !m_working && chosen().has_value(); }

signals:
    void inputsChanged();
    void candidatesChanged();
    void stateChanged();
    void rulesChanged();

private:
    void wire();
    CloudLitters& litters() const;
    Shelf& shelf() const;
    CloudBackup& backup() const;
    QString packageName(const TarvelKit::ObjectPackage& package) const;
    void chosenMayHaveChanged();
    void setProblem(const QString& problem);

    LitterViewEnvironment m_services;
    CloudFriend m_friend;
    CloudPetCard m_theirs;
    std::optional<TarvelKit::ObjectID> m_mine;
    std::optional<QString> m_preparedFor; // the chosen id the current run is for ("" for none)
    quint64 m_run = 0;                    // the current preparing run
    QString m_problem;
    bool m_working = false;
    bool m_asked = false;
    bool m_wired = false;
};

class LitterCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudLitters* litters READ littersStore WRITE setLittersStore)
    Q_PROPERTY(QVariant litter READ litterForQml WRITE setLitterFromQml NOTIFY litterChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)

public:
    explicit LitterCardModel(QObject* parent = nullptr);
    explicit LitterCardModel(LitterViewEnvironment services, QObject* parent = nullptr);

    void setLitter(CloudLitter litter);
    const CloudLitter& litter() const { return m_litter; }
    CloudLitters* littersStore() const { return m_services.litters; }
    void setLittersStore(CloudLitters* store) { m_services.litters = store; }
    // "Say Yes": nothing while a yes is under way.
    Q_INVOKABLE void sayYes();
    // "Not Now" or "Take Back".
    Q_INVOKABLE void decline();

    QVariant litterForQml() const { return QVariant::fromValue(m_litter); }
    void setLitterFromQml(const QVariant& value);
    const QString& problem() const { return m_problem; }
    bool working() const { return m_working; }

signals:
    void litterChanged();
    void stateChanged();

private:
    CloudLitters& litters() const;
    LitterViewEnvironment m_services;
    CloudLitter m_litter;
    QString m_problem;
    bool m_working = false;
};

class KittenTileModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(CloudLitters* litters READ littersStore WRITE setLittersStore)
    Q_PROPERTY(QVariant kitten READ kittenForQml WRITE setKittenFromQml NOTIFY inputsChanged)
    Q_PROPERTY(QVariant litter READ litterForQml WRITE setLitterFromQml NOTIFY inputsChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // The kitten is on its way home ("Coming…").
    Q_PROPERTY(bool arriving READ arriving NOTIFY arrivingChanged)

public:
    explicit KittenTileModel(QObject* parent = nullptr);
    explicit KittenTileModel(LitterViewEnvironment services, QObject* parent = nullptr);

    void setInputs(CloudLitterKitten kitten, CloudLitter litter);
    void classBegin() override {}
    void componentComplete() override { wire(); }
    CloudLitters* littersStore() const { return m_services.litters; }
    void setLittersStore(CloudLitters* store) { m_services.litters = store; }
    // "Bring Home" with the name exactly as typed.
    Q_INVOKABLE void bringHome(const QString& name);
    // "Draw Again".
    Q_INVOKABLE void redraw();

    QVariant kittenForQml() const { return QVariant::fromValue(m_kitten); }
    void setKittenFromQml(const QVariant& value);
    QVariant litterForQml() const { return QVariant::fromValue(m_litter); }
    void setLitterFromQml(const QVariant& value);
    const QString& problem() const { return m_problem; }
    bool arriving() const;

signals:
    void inputsChanged();
    void problemChanged();
    void arrivingChanged();

private:
    void wire();
    CloudLitters& litters() const;
    void setProblem(const QString& problem);
    LitterViewEnvironment m_services;
    bool m_wired = false;
    CloudLitterKitten m_kitten;
    CloudLitter m_litter;
    QString m_problem;
};
