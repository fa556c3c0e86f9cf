#pragma once

// Everything of the person signed in now, as one scope.
//
// The composer follows who is signed in and tells the scope (`follow`). When a person leaves —
// signs out, is signed out by the backend, or another account signs in — their scope closes:
// every member's `close` runs, at once and in the order they joined, and every token handed out
// for that scope reads closed from then on. A sign-in after nobody was signed in does not close
// anything: what was typed or chosen while nobody was signed in goes to whoever signs in.
//
// A store with per-person state joins the scope once (`join`): its `close` drops that state, and
// its `state` describes what it holds now, so that a test can compare every member with a fresh
// start's. A flow of several steps takes a token when it begins and checks it after each await;
// once it reads closed, the flow does nothing further.
//
// Main thread only; the shared instance lives as long as the process.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class PersonScope : public QObject {
    Q_OBJECT

public:
    // A flow's hold on the scope it began in: open until that scope closes.
    class Token {
    public:
        // A token that was never open.
        Token() = default;
        bool open() const { return m_open && *m_open; }
        // The person the scope was theirs when the token was taken (empty: nobody yet).
        const QString& person() const { return m_person; }

    private:
        friend class PersonScope;
        Token(std::shared_ptr<const bool> open, QString person) : m_open(std::move(open)), m_person(std::move(person)) {}
        std::shared_ptr<const bool> m_open;
        QString m_person;
    };

    PersonScope() = default;
    static PersonScope& shared();

    // The person whose scope is open; empty while nobody is signed in.
    const QString& person() const { return m_person; }
    Token token() const { return Token(m_open, m_person); }
    // While a scope closes (its members' `close` run): the person who left; empty otherwise.
    const QString& leaving() const { return m_leaving; }

    // Who is signed in now (empty: nobody). A change from a person closes their scope first.
    void follow(const QString& person);

    // `member` joins every scope: `close` runs each time a person's scope closes, while `member`
    // lives; `state` (optional) describes its per-person state now, for comparing with a fresh
    // start. `name` tells the members apart.
    void join(QObject* member, QString name, std::function<void()> close, std::function<QString()> state = {});
    // The names of the living members, in the order they joined.
    QStringList members() const;
    // Whether `object` joined (and lives).
    bool holds(const QObject* object) const;
    // Each living member's `state`, by name.
    QVariantMap states() const;
    // For the test that shows a store which never joined is caught by the two-person walk: a
    // member of this name that joins from now on is not taken in.
    void leaveOutForTest(const QString& name) { m_leftOut = name; }

signals:
    // A person's scope closed; its members have dropped their state.
    void closed(const QString& person);
    // A person signed in (after nobody, or after another person's scope closed).
    void opened(const QString& person);

private:
    struct Member {
        QPointer<QObject> object;
        QString name;
        std::function<void()> close;
        std::function<QString()> state;
    };

    QString m_person;
    QString m_leaving;
    std::shared_ptr<bool> m_open = std::make_shared<bool>(true);
    std::vector<Member> m_members;
    bool m_closing = false;
    QString m_leftOut;
};
