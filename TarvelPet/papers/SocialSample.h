#pragma once

// Invented social data: three friends with their pets, five pets of other owners, four inbox
// messages and the handed-in papers of those pets. The pet profiles, the account page and the
// Verification Desk show it in every run (not only in preview), and the desk works on it alone.
// Nothing here is saved, read from disk or sent anywhere: every launch starts from the same
// values, and only the papers flow and the desk change `submissions` and `messages`.
//
// One shared instance, made on first use on the main thread (`shared()`, `create()` for QML);
// tests make their own. The last step of making one asks the papers code for the sample papers
// through `samplePapers()`; while that hook is empty the store starts with no papers.

#include "ObjectID.h"
#include "PetCard.h"
#include "papers/Submission.h"
#include "pets/PetFile.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// A pet of the sample: who it is, the starter look that pictures it and what its file says.
struct SamplePet {
    Q_GADGET
    QML_VALUE_TYPE(samplePet)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString species MEMBER species CONSTANT)
    Q_PROPERTY(QString look READ lookText CONSTANT)
    Q_PROPERTY(QString breed MEMBER breed CONSTANT)
    Q_PROPERTY(QString looks MEMBER looks CONSTANT)
    Q_PROPERTY(QString sex READ sexText CONSTANT)
    Q_PROPERTY(QDateTime born MEMBER born CONSTANT)

public:
    QString id;
    QString name;
    QString species;          // a species word such as "cat"
    TarvelKit::ObjectID look; // "tarvel/<look>", a starter piece
    QString breed;
    QString looks;            // a short description, parts joined by " · "
    TarvelKit::PetCard::Sex sex = TarvelKit::PetCard::Sex::unknown;
    QDateTime born;           // the first moment of its birthday, local time

    QString lookText() const { return look.rawValue; }
    QString sexText() const { return TarvelKit::PetCard::text(sex); }
    bool operator==(const SamplePet&) const = default;
};

// A sample friend and the pets they keep, in order.
struct SampleFriend {
    Q_GADGET
    QML_VALUE_TYPE(sampleFriend)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QVariantList pets READ petList CONSTANT)

public:
    QString id;
    QString name;
    QString code;
    QList<SamplePet> pets;

    QVariantList petList() const;
    bool operator==(const SampleFriend&) const = default;
};

// A pet of somebody who is not a friend; no owner stands for the user.
struct SampleOwnedPet {
    Q_GADGET
    QML_VALUE_TYPE(sampleOwnedPet)
    Q_PROPERTY(QString owner READ ownerText CONSTANT)
    Q_PROPERTY(SamplePet pet MEMBER pet CONSTANT)

public:
    std::optional<QString> owner;
    SamplePet pet;

    QString ownerText() const { return owner.value_or(QString()); }
    bool operator==(const SampleOwnedPet&) const = default;
};

// One message of the sample inbox; `when` is a ready-made relative time ("2 min").
struct SampleMessage {
    Q_GADGET
    QML_VALUE_TYPE(sampleMessage)
    Q_PROPERTY(int id MEMBER id CONSTANT)
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString when MEMBER when CONSTANT)

public:
    // `friend_` is the kind "friend" (a C++ keyword).
    enum class Kind { invitation, born, adopted, friend_, paper };
    Q_ENUM(Kind)

    int id = 0;
    Kind kind = Kind::invitation;
    QString text;
    QString when;

    bool operator==(const SampleMessage&) const = default;
};

class SocialSample : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(bool official READ official CONSTANT)
    Q_PROPERTY(QVariantList submissions READ submissionList NOTIFY submissionsChanged)
    Q_PROPERTY(QVariantList friends READ friendList CONSTANT)
    Q_PROPERTY(QVariantList others READ otherList CONSTANT)
    Q_PROPERTY(QVariantList messages READ messageList NOTIFY messagesChanged)

public:
    using Pet = SamplePet;
    using Friend = SampleFriend;
    using OwnedPet = SampleOwnedPet;
    using Message = SampleMessage;

    // The papers of the sample pets, made from a store whose friends and others are in place;
    // filled by the papers code. Empty: the store starts with no papers.
    using SamplePapers = std::function<QList<Submission>(const SocialSample&)>;
    static SamplePapers& samplePapers();

    // Fills every field; the papers through `papers`.
    SocialSample(const SamplePapers& papers, QObject* parent = nullptr);

    static SocialSample& shared();
    static SocialSample* create(QQmlEngine*, QJSEngine*);

    // The five coat colours; a coat index picks the one at the index modulo 5 (index 0, white,
    // leaves a picture as it is).
    static const QList<QColor>& coats();
    static QColor coat(int index);

    // The day's first moment in the local time zone; now when the day has no such moment.
    static QDateTime startOfDay(int year, int month, int day);

    QString code() const { return m_code; }
    bool official() const { return m_official; }
    const QList<Friend>& friends() const { return m_friends; }
    const QList<OwnedPet>& others() const { return m_others; }
    const QList<Submission>& submissions() const { return m_submissions; }
    const QList<Message>& messages() const { return m_messages; }
    void setSubmissions(const QList<Submission>& submissions);
    void setMessages(const QList<Message>& messages);

    // The profile record of a sample pet as profiles, papers and the desk show it: open for the
    // user's own papers (`mine`), for no owner and for a sample friend; never marked as the user's
    // own. An open cat carries the two sample photos that are installed.
    PetFile petFile(const Pet& pet, const std::optional<QString>& owner, bool mine) const;
    // The same with the sample friends given (the sample papers are made before the store is).
    static PetFile petFile(const Pet& pet, const std::optional<QString>& owner, bool mine,
                           const QList<Friend>& friends);

    // The papers of `file`'s pet in list order, sent-back ones only on the user's own file.
    QList<Submission> papers(const PetFile& file) const;
    // Whether a paper of `file`'s pet is verified.
    bool isVerified(const PetFile& file) const;
    // The first paper of another pet of the same kind with exactly the same number; none for an
    // empty number.
    std::optional<Submission> clash(const Submission& paper) const;
    // Gives the first paper with `id` the status; a decision on one of the user's own papers
    // (verified or sent back) puts a message at the front of `messages`. An unknown id changes
    // nothing.
    void decide(const QString& id, const SubmissionStatus& status);

    // The installed sample photos of open cats: "slot-face.jpg" then "slot-side.jpg" of the
    // sample resources, those that exist.
    static QStringList catPhotos();

    // For QML: the lists as lists of their records.
    QVariantList submissionList() const;
    QVariantList friendList() const;
    QVariantList otherList() const;
    QVariantList messageList() const;

signals:
    void submissionsChanged();
    void messagesChanged();

private:
    // The shared one's: the papers through the hook above as it is now. Private, so that QML takes
    // the shared one from `create()`: Qt makes a singleton of its own from a public default constructor.
    explicit SocialSample(QObject* parent = nullptr);

    const QString m_code;
    const bool m_official;
    QList<Submission> m_submissions;
    QList<Friend> m_friends;
    QList<OwnedPet> m_others;
    QList<Message> m_messages;
};
