/*
 * Turns one notice into what its row shows: an icon, a translated sentence, the friend request it
 * can still answer and the person's picture. The choice always starts from the notice's kind,
 * compared as an exact string. The sentence then takes its names and counts from the payload, with
 * a fallback for each absent one, while the request and the picture are looked up by the payload's
 * user id in lists the caller passes in. Nothing but constant tables is kept between calls, so the
 * methods can run in any order.
 */
#include "NoticeText.h"

#include "TextKit.h"
#include "cloud/models/CloudInvites.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// A name from the notice, set apart for the sentence it goes into; our own word when it has none.
QString noticeTextOr(const CloudNotice& notice, const QString& key, const QString& fallback)
{
    // A fallback is returned as it stands, without being set apart, since it is our own text. An
    // empty fallback therefore stays empty, which the actor's choice in text() relies on.
    const std::optional<QString> text = notice.string(key);
    return text ? TarvelKit::isolated(*text) : fallback;
}

// The count of a plural sentence; the plural rules take an int.
int noticeCount(const CloudNotice& notice, const QString& key)
{
    // The payload's number has 64 bits. Clamping before the cast keeps a huge value at the end of
    // the int range: 3000000000 becomes 2147483647, where a bare cast would turn it into a
    // negative count.
    const qint64 value = notice.integer(key).value_or(0);
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Gates actorAvatar: a kind that is not listed here gets no picture, even when its payload names a
// user. Kinds such as "pet.sold" or "litter.requested" have an actor in their sentence but are not
// in the list. The match is exact and case-sensitive.
bool NoticeText::isPersonKind(const QString& kind)
{
    static const QStringList kinds{
        QStringLiteral("work.liked"),      QStringLiteral("work.favorited"), QStringLiteral("work.installed"),
        QStringLiteral("work.adapted"),    QStringLiteral("comment.on_work"), QStringLiteral("comment.reply"),
        QStringLiteral("friend.request"),  QStringLiteral("friend.accepted"), QStringLiteral("gift.received"),
        QStringLiteral("visit.arrived")};
    return kinds.contains(kind);
}

QString NoticeText::symbol(const CloudNotice& notice)
{
    // Built once, on the first call. A new kind needs an entry here as well as a branch in text(),
    // and one in isPersonKind if its row should show a picture; the three are not tied together.
    static const std::vector<std::pair<QString, QString>> icons{
        {QStringLiteral("work.liked"), QStringLiteral("heart")},
        {QStringLiteral("work.favorited"), QStringLiteral("star")},
        {QStringLiteral("work.installed"), QStringLiteral("arrow-down")},
        {QStringLiteral("work.adapted"), QStringLiteral("git-fork")},
        {QStringLiteral("work.hidden"), QStringLiteral("triangle-alert")},
        {QStringLiteral("comment.on_work"), QStringLiteral("message-circle")},
        {QStringLiteral("comment.reply"), QStringLiteral("message-circle")},
        {QStringLiteral("friend.request"), QStringLiteral("user-plus")},
        {QStringLiteral("friend.accepted"), QStringLiteral("user-plus")},
        {QStringLiteral("gift.received"), QStringLiteral("gift")},
        {QStringLiteral("visit.arrived"), QStringLiteral("plane")},
        {QStringLiteral("reward.earned"), QStringLiteral("paw-print")},
        {QStringLiteral("invite.joined"), QStringLiteral("gift")},
        {QStringLiteral("litter.requested"), QStringLiteral("baby")},
        {QStringLiteral("litter.declined"), QStringLiteral("baby")},
        {QStringLiteral("litter.born"), QStringLiteral("baby")},
        {QStringLiteral("pet.sold"), QStringLiteral("coins")},
        {QStringLiteral("friend.interacted"), QStringLiteral("hand-heart")},
        {QStringLiteral("postcard.new"), QStringLiteral("stamp")},
    };
    for (const auto& [kind, icon] : icons)
        if (kind == notice.kind)
            return icon;
    // A kind without an entry still gets an icon, just as text() still gives it a sentence.
    return QStringLiteral("bell");
}

// Tries the known kinds one after the other and returns at the first match, so the generic endings
// are reached by unknown kinds only. Sentences with several names pass them to a single arg call,
// which fills all places at once; chained calls would search a name already put in for further
// place markers.
QString NoticeText::text(const CloudNotice& notice)
{
    const QString& kind = notice.kind;
    // Names from the notice go into the sentences set apart (TarvelKit::isolated).
    const QString subject = noticeTextOr(notice, QStringLiteral("name"), QString());
    // The actor is settled before the kind is looked at. With "by" absent and "name" present, the
    // same name can stand for both actor and subject.
    const QString actor = noticeTextOr(notice, QStringLiteral("by"), subject.isEmpty() ? tr("Somebody") : subject);

    if (kind == QLatin1String("work.liked"))
        return tr("%1 liked “%2”.").arg(actor, subject);
    if (kind == QLatin1String("work.favorited"))
        return tr("%1 added “%2” to their favourites.").arg(actor, subject);
    if (kind == QLatin1String("work.installed"))
        return tr("%1 put “%2” on their Tarvel.").arg(actor, subject);
    if (kind == QLatin1String("work.adapted"))
        return tr("%1 made their own version of “%2”.").arg(actor, subject);
    if (kind == QLatin1String("work.hidden"))
        return tr("“%1” is hidden for now. It may have been reported.").arg(subject);
    if (kind == QLatin1String("comment.on_work"))
        return tr("%1 commented on “%2”.").arg(actor, subject);
    if (kind == QLatin1String("comment.reply"))
        return tr("%1 replied to your comment.").arg(actor);
    if (kind == QLatin1String("friend.request"))
        return tr("%1 asks to be your friend.").arg(actor);
    if (kind == QLatin1String("friend.accepted"))
        return tr("%1 is your friend now.").arg(actor);
    if (kind == QLatin1String("gift.received"))
        return tr("%1 gave you %2.").arg(actor, noticeTextOr(notice, QStringLiteral("title"), QStringLiteral("a gift")));
    if (kind == QLatin1String("visit.arrived"))
        return tr("%1's %2 is visiting.").arg(actor, noticeTextOr(notice, QStringLiteral("pet_name"), QStringLiteral("pet")));
    // The reason picks the sentence. An absent reason equals none of the literals, so it ends at
    // the plain coins sentence, as an unknown one does.
    if (kind == QLatin1String("reward.earned")) {
        const std::optional<QString> reason = notice.string(QStringLiteral("reason"));
        // tr() picks the plural form and puts in the number for %n first; only then does arg fill
        // %1 with the plan's title. An absent tier reaches planTitle as an empty string.
        if (reason == QLatin1String("invite_rung"))
            return tr("%n friends you invited are in. You got a free %1 plan: its gift code is on the Invite page.",
                      nullptr, noticeCount(notice, QStringLiteral("need")))
                .arg(planTitle(notice.string(QStringLiteral("tier")).value_or(QString())));
        if (reason == QLatin1String("beta"))
            return tr("Thanks for testing TarvelPet. You got %n paw coins.", nullptr,
                      noticeCount(notice, QStringLiteral("coins")));
        return tr("You got %n paw coins.", nullptr, noticeCount(notice, QStringLiteral("coins")));
    }
    if (kind == QLatin1String("invite.joined"))
        return tr("%1 joined with your invite. They count once they draw their pet.").arg(actor);
    if (kind == QLatin1String("litter.requested"))
        return tr("%1 asks for a litter between %2 and %3.")
            .arg(actor, noticeTextOr(notice, QStringLiteral("mine"), QStringLiteral("your pet")),
                 noticeTextOr(notice, QStringLiteral("theirs"), QStringLiteral("theirs")));
    if (kind == QLatin1String("litter.declined"))
        return tr("%1 said not this time to a litter.").arg(actor);
    if (kind == QLatin1String("litter.born"))
        return tr("%n kittens were born to %1 and %2. Bring yours home in Friends.", nullptr,
                  noticeCount(notice, QStringLiteral("size")))
            .arg(noticeTextOr(notice, QStringLiteral("a"), QString()),
                 noticeTextOr(notice, QStringLiteral("b"), QString()));
    if (kind == QLatin1String("pet.sold"))
        return tr("%1 adopted %2. You got %n paw coins.", nullptr, noticeCount(notice, QStringLiteral("coins")))
            .arg(actor, noticeTextOr(notice, QStringLiteral("pet_name"), QStringLiteral("your pet")));
    // The payload's own "kind" is the gesture, not to be confused with the notice's kind. An
    // absent or unknown gesture falls through to the paw print sentence, which names no pet.
    if (kind == QLatin1String("friend.interacted")) {
        const std::optional<QString> gesture = notice.string(QStringLiteral("kind"));
        const QString pet = noticeTextOr(notice, QStringLiteral("pet_name"), tr("your pet"));
        if (gesture == QLatin1String("pat"))
            return tr("%1 patted %2.").arg(actor, pet);
        if (gesture == QLatin1String("treat"))
            return tr("%1 left %2 a treat.").arg(actor, pet);
        if (gesture == QLatin1String("cake"))
            return tr("%1 brought %2 a birthday cake.").arg(actor, pet);
        return tr("%1 left a paw print on your Tarvel.").arg(actor);
    }
    if (kind == QLatin1String("postcard.new"))
        return tr("%1 sent a postcard of %2's visit.")
            .arg(actor, noticeTextOr(notice, QStringLiteral("pet_name"), QStringLiteral("your pet")));
    // The whole sentence comes from the payload here, so it is neither translated nor set apart. A
    // known kind never gets this far, even if its payload has a "text".
    if (const std::optional<QString> sent = notice.string(QStringLiteral("text")))
        return *sent;
    return tr("There is news.");
}

// Compares user ids, not names. The result is a copy of the request, and it is none as soon as the
// list no longer holds one from that user.
std::optional<CloudRequest> NoticeText::pendingRequest(const CloudNotice& notice,
                                                       const std::vector<CloudRequest>& incoming)
{
    if (notice.kind != QLatin1String("friend.request"))
        return std::nullopt;
    const std::optional<QString> user = notice.string(QStringLiteral("user"));
    if (!user)
        return std::nullopt;
    for (const CloudRequest& request : incoming)
        if (request.userId == *user)
            return request;
    return std::nullopt;
}

std::optional<QString> NoticeText::actorAvatar(const CloudNotice& notice, const std::vector<CloudFriend>& friends,
                                               const std::vector<CloudRequest>& incoming,
                                               const std::vector<CloudRequest>& outgoing)
{
    if (!isPersonKind(notice.kind))
        return std::nullopt;
    const std::optional<QString> user = notice.string(QStringLiteral("user"));
    if (!user)
        return std::nullopt;
    // A friend without a picture gives way to a request of the same user.
    for (const CloudFriend& friend_ : friends)
        if (friend_.userId == *user) {
            if (friend_.avatar)
                return friend_.avatar;
            // Only the first friend with this id counts. Leaving the loop here, rather than
            // returning, lets the requests below supply the picture.
            break;
        }
    // Incoming requests are searched before outgoing ones, and the first match ends the search
    // even when it has no picture: an incoming request without one hides an outgoing one that has
    // it.
    for (const auto* list : {&incoming, &outgoing})
        for (const CloudRequest& request : *list)
            if (request.userId == *user)
                return request.avatar;
    return std::nullopt;
}
