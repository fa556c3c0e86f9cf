/*
 * Works out a creator's sheet from three shared stores: works, totals, avatar, packs and friend
 * state are computed anew at each read. Beside the services, only the author id, the name and the
 * official flag are kept here. Store signals are passed on as this model's own signals, which make
 * QML read the getters again. Actions start a coroutine on a store and return at once, so what
 * they achieve shows here only when a store signals a change.
 */
#include "market/view/CreatorProfileModel.h"

#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "social/CloudSocial.h"

namespace {

QCoro::Task<> loadSeriesTask(QPointer<SeriesStore> store)
{
    if (store)
        co_await store->load(false);
}

// QCoro tasks start running when called and go on after the returned Task is dropped, so callers
// do not keep it. The id is taken by value because the coroutine must own it after the caller has
// returned.
QCoro::Task<> requestFriendTask(QPointer<CloudSocial> social, QString userId)
{
    if (social)
        co_await social->requestFriend(userId);
}

QCoro::Task<> acceptTask(QPointer<CloudSocial> social, QString userId)
{
    if (social)
        co_await social->acceptRequest(userId);
}

} // namespace

CreatorProfileModel::CreatorProfileModel(QObject* parent) : CreatorProfileModel(MarketSheetEnvironment::app(), parent) {}

CreatorProfileModel::CreatorProfileModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.market)
        connect(m_services.market, &CloudMarket::worksChanged, this, &CreatorProfileModel::worksChanged);
    if (m_services.series)
        connect(m_services.series, &SeriesStore::seriesChanged, this, &CreatorProfileModel::seriesChanged);
    if (m_services.social) {
        // Each of the three lists can change the avatar as well as the relation, because
        // creatorAvatar searches all of them.
        for (auto signal : {&CloudSocial::friendsChanged, &CloudSocial::incomingChanged, &CloudSocial::outgoingChanged}) {
            connect(m_services.social, signal, this, &CreatorProfileModel::relationChanged);
            connect(m_services.social, signal, this, &CreatorProfileModel::worksChanged); // the avatar
        }
    }
}

// The id decides which works match, whose packs are listed and which relation is shown, so a real
// change sends all four signals. Writing the same id again sends none.
void CreatorProfileModel::setAuthorId(std::optional<QString> id)
{
    if (id == m_authorId)
        return;
    m_authorId = std::move(id);
    emit creatorChanged();
    emit worksChanged();
    emit seriesChanged();
    emit relationChanged();
}

// The name matters only for matching works and for the sheet's texts. Series and relation depend
// on the id alone and are not announced.
void CreatorProfileModel::setAuthorName(const QString& name)
{
    if (name == m_authorName)
        return;
    m_authorName = name;
    emit creatorChanged();
    emit worksChanged();
}

void CreatorProfileModel::setOfficial(bool official)
{
    if (official == m_official)
        return;
    m_official = official;
    emit creatorChanged();
    emit worksChanged();
}

// No id becomes an invalid QVariant, which QML sees as undefined.
QVariant CreatorProfileModel::authorIdForQml() const
{
    return m_authorId ? QVariant(*m_authorId) : QVariant();
}

// Undefined, null and empty text all mean no id. An empty text kept as an id would make
// friendButton ask for the relation to nobody instead of giving no button.
void CreatorProfileModel::setAuthorIdForQml(const QVariant& id)
{
    setAuthorId(id.isValid() && !id.isNull() && !id.toString().isEmpty() ? std::optional<QString>(id.toString())
                                                                         : std::nullopt);
}

// Example for a community profile with id "u1" and name "Ann": a work by "u1" is kept whatever its
// author name, a work by "u2" named "Ann" is dropped, and a work without an id named "ann" is
// kept. The order of the listing stays.
std::vector<CloudWork> CreatorProfileModel::creatorWorks(const std::vector<CloudWork>& works,
                                                         const std::optional<QString>& authorId,
                                                         const QString& authorName, bool isOfficial)
{
    std::vector<CloudWork> out;
    for (const CloudWork& work : works) {
        bool keep = false;
        // The official test comes first, so id and name play no part in that case, and a missing
        // flag counts as not official. In the last branch an empty profile name matches nothing,
        // or it would collect works whose author has neither id nor name.
        if (isOfficial)
            keep = work.author.official.value_or(false);
        else if (work.author.id)
            keep = authorId && *work.author.id == *authorId;
        else
            keep = !authorName.isEmpty() && work.author.name.compare(authorName, Qt::CaseInsensitive) == 0;
        if (keep)
            out.push_back(work);
    }
    return out;
}

std::vector<CloudWork> CreatorProfileModel::creatorWorks() const
{
    if (!m_services.market)
        return {};
    return creatorWorks(m_services.market->works(), m_authorId, m_authorName, m_official);
}

std::optional<QString> CreatorProfileModel::creatorAvatar() const
{
    // Without this test a work that has no author id would compare equal to the absent id below
    // and lend its picture to this profile.
    if (!m_authorId)
        return std::nullopt;
    if (m_services.market) {
        for (const CloudWork& work : m_services.market->works()) {
            if (work.author.id == m_authorId) {
                if (work.author.avatar)
                    return work.author.avatar;
                // Only the author's first work in the listing is asked. If it has no avatar, the
                // search moves on to the social lists.
                break;
            }
        }
    }
    if (!m_services.social)
        return std::nullopt;
    // The first match is final whatever its avatar holds, so the request lists are reached only
    // for someone who is not a friend.
    for (const CloudFriend& f : m_services.social->friends()) {
        if (f.userId == *m_authorId)
            return f.avatar;
    }
    for (const auto* list : {&m_services.social->incoming(), &m_services.social->outgoing()}) {
        for (const CloudRequest& r : *list) {
            if (r.userId == *m_authorId)
                return r.avatar;
        }
    }
    return std::nullopt;
}

// Counts only what the market store lists at the moment; without a market or a matching work the
// total is 0.
qint64 CreatorProfileModel::totalDownloads() const
{
    qint64 total = 0;
    for (const CloudWork& work : creatorWorks())
        total += work.stats.installs;
    return total;
}

qint64 CreatorProfileModel::totalFavorites() const
{
    qint64 total = 0;
    for (const CloudWork& work : creatorWorks())
        total += work.stats.favorites;
    return total;
}

std::vector<WorkSeries> CreatorProfileModel::creatorSeries() const
{
    return m_services.series ? m_services.series->seriesByAuthor(m_authorId) : std::vector<WorkSeries>{};
}

QString CreatorProfileModel::friendButton() const
{
    if (!m_authorId)
        return {};
    if (!m_services.social)
        return QStringLiteral("none");
    switch (m_services.social->relation(*m_authorId)) {
    case CloudSocial::Relation::friend_: return QStringLiteral("friend");
    case CloudSocial::Relation::askedByMe: return QStringLiteral("askedByMe");
    case CloudSocial::Relation::asksMe: return QStringLiteral("asksMe");
    case CloudSocial::Relation::none: break;
    }
    return QStringLiteral("none");
}

QString CreatorProfileModel::blurb() const
{
    if (m_official)
        return tr("Verified creators of built-in Tarvel companions and seasonal collections.");
    return tr("Community creator sharing pets, pieces, and custom furniture for your Tarvel.");
}

void CreatorProfileModel::appeared()
{
    loadSeriesTask(m_services.series);
}

void CreatorProfileModel::addFriend()
{
    if (!m_authorId || !m_services.gate)
        return;
    // The closure takes the id and the store, not this model, so the request goes to the creator
    // that was tapped even if the model is gone or shows somebody else when the gate runs it.
    const QString id = *m_authorId;
    QPointer<CloudSocial> social = m_services.social;
    m_services.gate->runSignedIn(AuthPrompts::connect(m_authorName), [social, id] { requestFriendTask(social, id); });
}

void CreatorProfileModel::accept()
{
    if (m_authorId)
        acceptTask(m_services.social, *m_authorId);
}

void CreatorProfileModel::pick(const CloudWork& work)
{
    // Directly connected listeners finish closing this sheet before they hear of the pick, so one
    // that opens another sheet does not have it closed again.
    emit closeRequested();
    emit workPicked(work);
}

QVariantList CreatorProfileModel::worksForQml() const
{
    QVariantList out;
    for (const CloudWork& work : creatorWorks())
        out.append(QVariant::fromValue(work));
    return out;
}

QVariant CreatorProfileModel::avatarForQml() const
{
    const std::optional<QString> avatar = creatorAvatar();
    return avatar ? QVariant(*avatar) : QVariant();
}

QVariantList CreatorProfileModel::seriesForQml() const
{
    QVariantList out;
    for (const WorkSeries& series : creatorSeries())
        out.append(QVariant::fromValue(series));
    return out;
}

#include "moc_CreatorProfileModel.cpp"
