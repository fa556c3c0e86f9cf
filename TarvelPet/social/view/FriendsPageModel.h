#pragma once

// The Friends page's state over the social store: the tab, the selected friend (which follows
// the reloaded lists), adding a friend by code, sending a pet on a visit, the removal dialog's
// friend, and the page's two tasks while it shows: one social refresh and the litter watch
// (refresh, follow the drawings, then a 5 s pause while a kitten is being drawn, else 30 s).
// Both stop when the page hides. Each showing starts on the Friends tab with no friend chosen;
// another user starts the tasks again.
//
// Main thread. The litter store, the pause and the user's packages come through
// `FriendsPageEnvironment`, so tests drive them.

#include "social/BirthdayCalendar.h"
#include "social/FriendsLogic.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>

class Clock;
class CloudSocial;

struct FriendsPageEnvironment {
    CloudSocial* social = nullptr; // CloudSocial::shared() when null
    // The social refresh when the page shows; the store's refresh when empty.
    std::function<QCoro::Task<>()> refresh;
    // The litter store; an empty hook is a store with nothing to do.
    std::function<QCoro::Task<>()> refreshLitters;
    std::function<QCoro::Task<>()> watchDrawings;
    std::function<bool()> kittensBeingDrawn;
    std::function<std::vector<CloudLitter>()> litters;
    // A pause of the litter watch; the pages' pause (PageLife::pause) when empty.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    // The user's installed packages (the shelf's when empty) and preferred languages.
    std::function<std::vector<TarvelKit::ObjectPackage>()> packages;
    std::function<QStringList()> languages;
    // The time and zone birthdays are counted in; the system's when unset.
    const Clock* clock = nullptr;
    std::optional<QTimeZone> zone;
};

class FriendsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QVariant selectedFriend READ selectedFriendForQml NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QString visited READ visited NOTIFY visitedChanged)
    // Why the last visit could not be sent, shown at the send button; empty when it went.
    Q_PROPERTY(QString visitProblem READ visitProblem NOTIFY visitedChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
    Q_PROPERTY(QVariant removing READ removingForQml NOTIFY removingChanged)
    Q_PROPERTY(QVariantList things READ thingsForQml NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList birthdays READ birthdaysForQml NOTIFY birthdaysChanged)
    // The sentence of the last gesture the backend took for the friend shown; empty once another
    // friend is shown.
    Q_PROPERTY(QString sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(QVariantList litters READ littersForQml NOTIFY littersChanged)
    // The friends' litter requests waiting for the user's answer, as {id, text}.
    Q_PROPERTY(QVariantList litterRequests READ litterRequestsForQml NOTIFY littersChanged)
    // "Waiting for Di, Cy to answer.", empty without outgoing requests.
    Q_PROPERTY(QString waitingLine READ waitingLine NOTIFY waitingLineChanged)
    // The friend and the friend's pet the litter sheet is open for ({friend, pet}), else undefined.
    Q_PROPERTY(QVariant pairing READ pairingForQml NOTIFY pairingChanged)

public:
    explicit FriendsPageModel(QObject* parent = nullptr);
    explicit FriendsPageModel(FriendsPageEnvironment services, QObject* parent = nullptr);
    ~FriendsPageModel() override;

    static constexpr std::chrono::seconds drawingPause{5};
    static constexpr std::chrono::seconds quietPause{30};
    static constexpr int visitHours = 6;

    const QString& tab() const { return m_tab; }
    void setTab(const QString& tab);
    std::optional<CloudFriend> selectedFriend() const;
    QString selectedId() const;
    const QString& visited() const { return m_visited; }
    const QString& visitProblem() const { return m_visitProblem; }
    bool adding() const { return m_adding; }
    const std::optional<CloudFriend>& removing() const { return m_removing; }
    bool showing() const { return m_showing; }

    // The page came on screen / left it.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    // Another account (or none): nothing chosen of the previous one stays, and a shown page
    // loads the new one's lists at once.
    Q_INVOKABLE void userChanged();
    Q_INVOKABLE void select(const QString& userId);
    // A litter request was clicked: the friend it names, else the first friend.
    Q_INVOKABLE void selectLitterRequest(const QString& litterId);
    // A house opened on the street: that friend on the Friends tab.
    Q_INVOKABLE void openHouse(const QString& userId);

    // Sends a friend request by code unless one is on its way; `added` tells how it went.
    Q_INVOKABLE void addByCode(const QString& code);
    // Whether "Add" can send the typed code: not while one is on its way, not when blank.
    Q_INVOKABLE bool canAdd(const QString& code) const { return !m_adding && FriendsLogic::codeTyped(code); }
    // A name as the rows show it ("Somebody" for none).
    Q_INVOKABLE QString displayName(const QString& name) const { return FriendsLogic::displayName(name); }
    QCoro::Task<bool> add(QString code);

    // The pets that can be sent, as {name, id}, and sending the one at `index` to the selected friend.
    Q_INVOKABLE QVariantList accountPets() const;
    Q_INVOKABLE void sendPet(int index);
    QCoro::Task<> send(int index);

    // Opens the litter sheet for the shown friend's pet (a CloudPetCard); closes it.
    Q_INVOKABLE void pair(const QVariant& pet);
    Q_INVOKABLE void closePairing();
    QVariant pairingForQml() const;

    // Answers a request waiting for the user.
    Q_INVOKABLE void answer(const QString& userId, bool accept);

    // The address of a view of the app by file name ("FriendRow.qml"); empty while the app has
    // no such view, so its Loader leaves the place empty.
    Q_INVOKABLE QUrl view(const QString& file) const;

    // The account state (CloudAccount.state) lets the page show its tabs.
    Q_INVOKABLE static bool activeState(int state);

    // Puts the text (the friend code) on the clipboard.
    Q_INVOKABLE void copy(const QString& text) const;

    // The removal dialog.
    Q_INVOKABLE void askRemoval();
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void removeFriend();
    Q_INVOKABLE void blockFriend();

    // Gestures and the cake for the selected friend: true when the backend took them.
    Q_INVOKABLE void interact(const QString& kind);
    QCoro::Task<bool> gesture(QString kind);

    Q_INVOKABLE double detailWidth(double available) const { return FriendsLogic::detailWidth(available); }
    Q_INVOKABLE QString bondText(const QVariant& bond) const;
    Q_INVOKABLE QString heartsLabel(int level) const { return FriendsLogic::heartsLabel(level); }
    Q_INVOKABLE QString sinceText(const QDateTime& since) const;
    Q_INVOKABLE QString postcardCaption(int index) const;
    Q_INVOKABLE bool guestSeparated(int index) const;
    Q_INVOKABLE QString guestLine(int index) const;
    Q_INVOKABLE QString removalTitle() const;

    QVariant selectedFriendForQml() const;
    QVariant removingForQml() const;
    QVariantList thingsForQml() const;
    QVariantList birthdaysForQml() const;
    QVariantList littersForQml() const;
    QVariantList litterRequestsForQml() const;
    QString waitingLine() const;
    QString sent() const;
    std::vector<CloudLitter> selectedLitters() const;

signals:
    void tabChanged();
    void selectionChanged();
    void visitedChanged();
    void addingChanged();
    void removingChanged();
    void littersChanged();
    void birthdaysChanged();
    void sentChanged();
    void waitingLineChanged();
    void pairingChanged();
    // A request by code went through (the field empties) or not (it keeps the text).
    void added(bool ok);
    // A gesture was accepted: its confirmation sentence.
    void gestureSent(const QString& kind, const QString& sentence);

private:
    CloudSocial& social() const;
    std::vector<BirthdayCalendar::Upcoming> upcoming(const CloudFriend& friend_) const;
    QCoro::Task<> watchLitters(quint64 sitting);
    // Forgets the detail's own state when another friend is shown.
    void shownFriendMayHaveChanged();
    std::vector<CloudLitter> allLitters() const;
    std::vector<std::pair<TarvelKit::ObjectPackage, CloudPet>> petsToSend() const;
    QString packageName(const TarvelKit::ObjectPackage& package) const;

    FriendsPageEnvironment m_services;
    QString m_tab = QStringLiteral("friends");
    std::optional<QString> m_selected;
    QString m_visited;
    QString m_visitProblem;
    quint64 m_visitRound = 0; // a visit sent before the last showing or change of user says nothing
    bool m_adding = false;
    std::optional<CloudFriend> m_removing;
    std::optional<std::pair<CloudFriend, CloudPetCard>> m_pairing;
    // The friend shown when the detail's own state (gesture sentence, cake answer) was set.
    QString m_detailFor;
    QString m_sent;
    // The answer of the last cake call, for one pet's birthday of the friend shown.
    struct CakeAnswer {
        QString petId;
        bool brought = false;
    };
    std::optional<CakeAnswer> m_cake;
    bool m_showing = false;
    quint64 m_sitting = 0; // counts the appearances; a task of an earlier one stops
    // The visit sentence and its problem go (a new showing, another user).
    void forgetVisit();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
