/*
 * Presents the social store's postcards and guestbook as lists of maps for QML and passes a
 * postcard's address to the share menu. The lists are rebuilt from the store on each read, so the
 * model itself holds only its services and the chosen tab. The store's change signals are
 * forwarded, which is how a load started by open() reaches the view.
 */
#include "KeepsakesModel.h"

#include "cloud/CloudClient.h"
#include "social/CloudSocial.h"
#include "social/FriendsLogic.h"
#include "social/view/StreetModel.h"
#include "ui/Formats.h"

#include <QPointer>

#include <algorithm>
#include <climits>

namespace {

// Takes the task by value so it lives in this coroutine's own frame until it ends. No model member
// is used, so the model may be deleted meanwhile.
QCoro::Task<> keepsakesLoad(QCoro::Task<> task)
{
    co_await std::move(task);
}

} // namespace

KeepsakesModel::KeepsakesModel(QObject* parent) : KeepsakesModel(KeepsakesEnvironment{}, parent) {}

KeepsakesModel::KeepsakesModel(KeepsakesEnvironment services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    follow();
}

// Connects to whatever store social() gives at the moment, so a new store must be in m_services
// before this runs.
void KeepsakesModel::follow()
{
    connect(&social(), &CloudSocial::postcardsChanged, this, &KeepsakesModel::postcardsChanged);
    connect(&social(), &CloudSocial::guestbookChanged, this, &KeepsakesModel::guestsChanged);
}

// Null keeps the present store. The new store is not loaded here; that waits for open().
void KeepsakesModel::setSocial(CloudSocial* store)
{
    if (!store || store == &social())
        return;
    // Must come before the assignment below: social() would then name the new store, and the old
    // one would stay connected.
    disconnect(&social(), nullptr, this, nullptr);
    m_services.social = store;
    follow();
    // The new store holds other lists, so both are announced without waiting for it to change.
    emit postcardsChanged();
    emit guestsChanged();
}

CloudSocial& KeepsakesModel::social() const
{
    return m_services.social ? *m_services.social : CloudSocial::shared();
}

// An unknown name is ignored, so the tab is always one of the two.
void KeepsakesModel::setTab(const QString& tab)
{
    if (tab == m_tab || (tab != QLatin1String("postcards") && tab != QLatin1String("guestbook")))
        return;
    m_tab = tab;
    emit tabChanged();
}

QUrl KeepsakesModel::pictureAddress(const QString& path) const
{
    const CloudClient& client = m_services.client ? *m_services.client : CloudClient::shared();
    return client.publicURL(QStringLiteral("pet-media"), path);
}

QString KeepsakesModel::visitsText(qint64 visits)
{
    // The plural count is an int, so larger values are held at its limit: 3000000000 visits show
    // as 2147483647.
    return tr("%n visits", nullptr, int(std::clamp<qint64>(visits, INT_MIN, INT_MAX)));
}

QVariantList KeepsakesModel::postcards() const
{
    // The system zone is read on every call, so a changed zone shows at the next read.
    const QTimeZone zone = m_services.zone.value_or(QTimeZone::systemTimeZone());
    QVariantList result;
    for (const CloudPostcard& card : social().postcards()) {
        result.append(QVariantMap{{QStringLiteral("id"), card.id},
                                  {QStringLiteral("picture"), pictureAddress(card.path)},
                                  {QStringLiteral("caption"), FriendsLogic::postcardCaption(card)},
                                  {QStringLiteral("date"), Formats::date(card.at, Formats::abbreviatedDate, m_services.locale, zone)}});
    }
    return result;
}

// The separator depends on a guest's place in the whole guestbook, so the loop goes by index.
QVariantList KeepsakesModel::guests() const
{
    const auto& guestbook = social().guestbook();
    const CloudClient& client = m_services.client ? *m_services.client : CloudClient::shared();
    QVariantList result;
    for (std::size_t i = 0; i < guestbook.size(); ++i) {
        const CloudGuest& guest = guestbook[i];
        result.append(QVariantMap{
            {QStringLiteral("id"), guest.pet.id},
            {QStringLiteral("name"), guest.pet.name},
            {QStringLiteral("line"), FriendsLogic::guestLine(guest, m_services.locale)},
            {QStringLiteral("visits"), visitsText(guest.visits)},
            {QStringLiteral("separated"), FriendsLogic::guestSeparated(guestbook, i)},
            {QStringLiteral("portrait"),
             guest.pet.portrait ? StreetModel::portraitURL(client, *guest.pet.portrait) : QUrl()},
            {QStringLiteral("pet"), QVariant::fromValue(guest.pet)}});
    }
    return result;
}

void KeepsakesModel::open()
{
    keepsakesLoad(m_services.load ? m_services.load() : social().loadKeepsakes());
}

// The index is checked against the store's present list, which may have shrunk since the view drew
// it. Returns false for a bad index or an empty address, else the menu's own answer.
bool KeepsakesModel::share(int index, QPoint at) const
{
    const auto& cards = social().postcards();
    if (index < 0 || std::size_t(index) >= cards.size())
        return false;
    const QUrl address = pictureAddress(cards[std::size_t(index)].path);
    if (address.isEmpty())
        return false;
    const SharePicker::Items items{{}, address.toString()};
    return m_services.share ? m_services.share(items, at) : SharePicker::shared().show(items, at);
}

#include "moc_KeepsakesModel.cpp"
