#pragma once

// The account's invite programme ("my_invites"): its own invite code, the ladder of rewards and
// the friends who joined with the code. The account store holds the latest one; the invite page
// and its ladder, friends and rules sections show it.
//
// Stricter than most replies: every field is required except the optional texts, so a reply that
// lacks one, holds null for one or sends another type decodes to nothing at all, and so does a
// reply with a single bad rung or friend.

#include "CloudRecord.h"

#include <QMetaType>

// One reward of the ladder. Rungs are told apart by `need`, so a ladder's needs are distinct.
struct CloudInvitesRung {
    Q_GADGET
    Q_PROPERTY(qint64 need MEMBER need)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(QString tier MEMBER tier)
    Q_PROPERTY(bool reached MEMBER reached)
    Q_PROPERTY(QVariant giftCode READ giftCodeForQml)
    Q_PROPERTY(QVariant giftStatus READ giftStatusForQml)
    // Whether `CloudInvites::paid` fills the rung (else `drew` does).
    Q_PROPERTY(bool countsPaid READ countsPaid)
    // The reward's display name, `planTitle(tier)`.
    Q_PROPERTY(QString tierTitle READ tierTitle)

public:
    qint64 need = 0;                         // counted friends the rung needs
    QString count;                           // which counter fills it: exactly "paid", else the drew counter
    QString tier;                            // the plan key of the reward ("lite", "standard", "max")
    bool reached = false;
    std::optional<QString> giftCode;         // present while the reward's code can be copied and used
    std::optional<QString> giftStatus;       // as the backend reports it; kept, shown nowhere

    static CloudInvitesRung decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudInvitesRung& other) const;

    // Only the exact word "paid" selects the paid counter: "Paid", "drew" and unknown words
    // select the drew counter.
    bool countsPaid() const;
    QString tierTitle() const;

    // Read by QML (see CloudModels.h).
    QVariant giftCodeForQml() const { return cloudVariant(giftCode); }
    QVariant giftStatusForQml() const { return cloudVariant(giftStatus); }
};

// One account that joined with this account's code. Its identity in the friends list is `id()`.
struct CloudInvitesFriend {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QDateTime joinedAt MEMBER joinedAt)
    Q_PROPERTY(bool drew MEMBER drew)
    Q_PROPERTY(bool paid MEMBER paid)
    Q_PROPERTY(bool counts MEMBER counts)
    Q_PROPERTY(QVariant reason READ reasonForQml)
    // The friend's row identity.
    Q_PROPERTY(QString id READ id)

public:
    QString name;                            // display name; may be empty
    QDateTime joinedAt;
    bool drew = false;                       // has drawn their own pet
    bool paid = false;                       // has bought a plan
    bool counts = false;                     // counts towards this account's rewards
    // Why the friend does not (yet) count: "same_mac", "mac_counted_before", "device_unknown";
    // any other word reads as none.
    std::optional<QString> reason;

    static CloudInvitesFriend decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudInvitesFriend& other) const;

    // "<name>-<seconds>", the join time as seconds since 1970 in their shortest round-trip fixed
    // form ("Mia-12.0", "Mia-12.5", "-1700000000.0" for an empty name). Two friends of one name
    // who joined at one instant share it.
    QString id() const;

    // Read by QML (see CloudModels.h).
    QVariant reasonForQml() const { return cloudVariant(reason); }
};

// The reply of "my_invites".
struct CloudInvites {
    Q_GADGET
    Q_PROPERTY(QVariant code READ codeForQml)
    Q_PROPERTY(qint64 drew MEMBER drew)
    Q_PROPERTY(qint64 paid MEMBER paid)
    Q_PROPERTY(QVariantList rungs READ rungsForQml)
    Q_PROPERTY(QVariantList friends READ friendsForQml)
    Q_PROPERTY(qint64 maxRungsPerMonth MEMBER maxRungsPerMonth)
    Q_PROPERTY(qint64 rewardedThisMonth MEMBER rewardedThisMonth)
    Q_PROPERTY(QVariant invitedBy READ invitedByForQml)
    Q_PROPERTY(bool redeemed MEMBER redeemed)
    Q_PROPERTY(bool canRedeem MEMBER canRedeem)
    // The next goal: undefined once every rung is reached.
    Q_PROPERTY(QVariant nextRung READ nextRungForQml)

public:
    using Rung = CloudInvitesRung;
    using Friend = CloudInvitesFriend;

    std::optional<QString> code;             // the account's own invite code
    qint64 drew = 0;                         // invited friends counted as having drawn their pet
    qint64 paid = 0;                         // invited friends counted as having also bought a plan
    std::vector<CloudInvitesRung> rungs;     // in the order sent, which is the order shown
    std::vector<CloudInvitesFriend> friends; // in the order sent, which is the order shown
    qint64 maxRungsPerMonth = 0;
    qint64 rewardedThisMonth = 0;
    std::optional<QString> invitedBy;        // the name of the friend whose invite this account joined with
    bool redeemed = false;                   // this account has entered a friend's code
    bool canRedeem = false;                  // this account may still enter a friend's code

    static CloudInvites decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudInvites& other) const;

    // The first rung, in list order, not yet reached; none for an empty ladder or when every rung
    // is reached.
    std::optional<CloudInvitesRung> nextRung() const;

    // A rung's progress: the counter it names, limited to its `need` (never more, so a rung the
    // server has not marked reached yet reads as full rather than over-full).
    Q_INVOKABLE qint64 have(const CloudInvitesRung& rung) const;

    // Read by QML (see CloudModels.h).
    QVariant codeForQml() const { return cloudVariant(code); }
    QVariantList rungsForQml() const { return cloudVariant(rungs); }
    QVariantList friendsForQml() const { return cloudVariant(friends); }
    QVariant invitedByForQml() const { return cloudVariant(invitedBy); }
    QVariant nextRungForQml() const { return cloudVariant(nextRung()); }
};

// The display name of a plan key. "lite", "standard" and "max" give the user texts "Lite",
// "Standard" and "Max"; any other key comes back capitalised and untranslated: each word (runs
// between white space) with its first letter in title case and the letters after it in lower
// case, by Unicode's full mappings and no locale ("LITE" → "Lite", "gold plan" → "Gold Plan",
// "" → "").
// The three keys are matched exactly, so "Lite" is capitalised, not translated.
QString planTitle(const QString& key);
