/*
 * Feeds the street view with friends' houses and keeps them fresh while it is visible. Showing the
 * street starts a detached loop that asks the social store to load, waits, and repeats; the
 * store's change signal then tells the view to read the houses again. The list is built anew from
 * the store at each read, so the model keeps no copy. A round number shared by setShown() and the
 * loop decides which loop may go on.
 */
#include "StreetModel.h"

#include "base/PersonScope.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "social/CloudSocial.h"
#include "ui/PageLife.h"

#include <QPointer>

StreetModel::StreetModel(QObject* parent)
    : StreetModel(StreetEnvironment{}, parent)
{
}

// Fills in whatever the caller left unset, so the rest of the class uses these three without null
// checks.
StreetModel::StreetModel(StreetEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    if (!m_environment.social)
        m_environment.social = &CloudSocial::shared();
    if (!m_environment.client)
        m_environment.client = &CloudClient::shared();
    if (!m_environment.sleep)
        m_environment.sleep = [](double seconds) -> QCoro::Task<> {
            co_await PageLife::pause(std::chrono::milliseconds(qint64(seconds * 1000)));
        };
    connect(m_environment.social, &CloudSocial::streetChanged, this, &StreetModel::housesChanged);
}

void StreetModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Counts on hiding as well as on showing. Show, hide and show again gives rounds 1, 2 and 3;
    // the first loop wakes from its wait, finds 3 instead of 1 and ends, so quick toggling does
    // not leave two loops running.
    ++m_round;
    if (m_shown)
        startDetached(reload(m_round));
    emit shownChanged();
}

QCoro::Task<> StreetModel::reload(quint64 round)
{
    QPointer<StreetModel> self(this);
    CloudSocial* social = m_environment.social;
    // The store pointer and the wait function are copied out because the model may be deleted
    // while the coroutine is suspended. The copied function also keeps its own captures alive
    // during the wait.
    const auto sleep = m_environment.sleep;
    const PersonScope::Token person = PersonScope::shared().token();
    while (self && self->m_round == round && person.open()) {
        co_await social->loadStreet();
        // The model may have gone, been hidden or the person token closed during the load. The
        // pointer has to be tested before the round is read through it.
        if (!self || self->m_round != round || !person.open())
            co_return;
        co_await sleep(reloadSeconds);
    }
}

QString StreetModel::statusText(const std::optional<QString>& doing)
{
    if (doing == QLatin1String("asleep"))
        return tr("Asleep");
    if (doing == QLatin1String("walking"))
        return tr("Out for a walk");
    if (doing == QLatin1String("playing"))
        return tr("Playing");
    // A missing value compares unequal to each word above, so it ends here together with words not
    // known to this list.
    return tr("Resting");
}

QUrl StreetModel::portraitURL(const CloudClient& client, const CloudPetCardFile& portrait)
{
    // "supabase:cards" becomes "cards"; a store without that text is used as it is.
    QString bucket = portrait.store;
    bucket.remove(QStringLiteral("supabase:"));
    return client.publicURL(bucket, portrait.path);
}

QVariantList StreetModel::houses() const
{
    QVariantList out;
    for (const CloudStreetHouse& house : m_environment.social->street()) {
        QVariantList pets;
        for (const CloudStreetHousePet& pet : house.pets)
            pets.push_back(QVariantMap{
                {QStringLiteral("id"), pet.id},
                {QStringLiteral("name"), pet.name},
                {QStringLiteral("status"), statusText(pet.doing)},
                {QStringLiteral("portrait"),
                 pet.portrait ? portraitURL(*m_environment.client, *pet.portrait).toString() : QString()},
            });
        // An unset flag counts as closed, and the texts and the dimming below all follow from this
        // one value.
        const bool open = house.open.value_or(false);
        out.push_back(QVariantMap{
            {QStringLiteral("userId"), house.userId},
            {QStringLiteral("name"), house.name},
            {QStringLiteral("avatar"), house.avatar.value_or(QString())},
            {QStringLiteral("open"), open},
            {QStringLiteral("homeText"), open ? tr("Home now") : tr("Away")},
            {QStringLiteral("emptyText"), open ? tr("Nobody's out right now") : tr("The Tarvel is closed")},
            {QStringLiteral("opacity"), open ? 1.0 : 0.6},
            {QStringLiteral("level"), house.bond ? house.bond->level : 0},
            {QStringLiteral("pets"), pets},
        });
    }
    return out;
}

#include "moc_StreetModel.cpp"
