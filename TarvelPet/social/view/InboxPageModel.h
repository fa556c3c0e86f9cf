#pragma once

// The Messages page's values: which body stands ("signedOut" for any account state but active,
// "empty", "notices") and one row per notice in the server's order, each with its icon, sentence,
// relative date, the person's picture and whether it can still answer a friend request.
//
// Each time the page appears it loads the notices, then the social lists, then marks everything
// read when the server counts unread notices; the task belongs to the model and stops at its next
// await once the model (the page) is gone. Failures are the stores' and silent here.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include <QCoro/QCoroTask>

class AuthGate;
class CloudAccount;
class CloudMarket;
class CloudSocial;

struct InboxPageEnvironment {
    CloudMarket* market = nullptr;   // CloudMarket::shared() when unset
    CloudSocial* social = nullptr;   // CloudSocial::shared() when unset
    CloudAccount* account = nullptr; // none: signed out (the app's model takes the shared account)
    AuthGate* gate = nullptr;        // AuthGate::shared() when unset
    std::function<QDateTime()> now;  // the system clock when unset
};

class InboxPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString body READ body NOTIFY changed)
    // {id, symbol, text, when, separated, showsAvatar, avatarName, avatar, userId, pending}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    using Environment = InboxPageEnvironment;

    explicit InboxPageModel(QObject* parent = nullptr);
    explicit InboxPageModel(Environment environment, QObject* parent = nullptr);

    QString body() const;
    QVariantList rows() const;

    // Starts the page's loading task.
    Q_INVOKABLE void appeared();
    // The loading task itself: notices, social lists, then mark-read while anything is unread.
    QCoro::Task<> load();
    // Answers the friend request of row `index`, when it still has one.
    Q_INVOKABLE void accept(int index) { answer(index, true); }
    Q_INVOKABLE void decline(int index) { answer(index, false); }
    Q_INVOKABLE void signIn();

signals:
    void changed();

private:
    void answer(int index, bool accept);
    bool active() const;

    Environment m_environment;
};
