/*
 * Feeds the adoption hall page from two stores: the hall's listings, filtered by the chosen tab,
 * and the account's official pets, turned into maps of ready texts. The stores keep the data and
 * their change signals are passed on as the model's own, so the view reads the getters again. The
 * model itself holds only the tab, the listing page that is open, and the state of a single
 * running adoption, which m_working marks from the press of the button until the answer arrives.
 */
#include "AdoptionHallModel.h"

#include "base/AppLanguage.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/models/CloudPrices.h"
#include "generation/DemoGenerator.h"
#include "social/CloudHall.h"
#include "world/Shelf.h"

#include <algorithm>
#include <QPointer>

namespace {

// The callback uses the page through a plain pointer, so it runs only if the page still exists
// when the answer comes; the adoption itself goes on without it. The pet is taken by value because
// the account's list may change during the wait.
QCoro::Task<> adoptionHallAdopt(QPointer<AdoptionHallModel> page, CloudAccount& account, CloudAdoptable pet,
                                std::function<void(std::optional<QString>)> done)
{
    QCoro::Task<std::optional<QString>> adopting = account.adopt(std::move(pet));
    const std::optional<QString> answer = co_await std::move(adopting);
    if (page)
        done(answer);
}

// QCoro tasks start when they are called, so both loads are under way before the first is awaited.
QCoro::Task<> adoptionHallAppeared(CloudHall& hall, CloudAccount& account)
{
    QCoro::Task<> listings = hall.refresh();
    QCoro::Task<> officials = account.loadAdoptables();
    co_await std::move(listings);
    co_await std::move(officials);
}

} // namespace

AdoptionHallModel::AdoptionHallModel(QObject* parent) : AdoptionHallModel(Environment{}, parent) {}

AdoptionHallModel::AdoptionHallModel(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    connect(&hall(), &CloudHall::listingsChanged, this, &AdoptionHallModel::listingsChanged);
    // A change of the loaded flag is passed on as a change of the listings, so one signal covers
    // both.
    connect(&hall(), &CloudHall::loadedChanged, this, &AdoptionHallModel::listingsChanged);
    connect(&account(), &CloudAccount::stateChanged, this, &AdoptionHallModel::accountChanged);
    connect(&account(), &CloudAccount::meChanged, this, &AdoptionHallModel::accountChanged);
    connect(&account(), &CloudAccount::adoptablesChanged, this, &AdoptionHallModel::officialsChanged);
}

CloudHall& AdoptionHallModel::hall() const
{
    return m_environment.hall ? *m_environment.hall : CloudHall::shared();
}

CloudAccount& AdoptionHallModel::account() const
{
    return m_environment.account ? *m_environment.account : CloudAccount::shared();
}

// Ignores the current tab and unknown names. A real change sends two signals, because the filtered
// list changes along with the tab.
void AdoptionHallModel::setShowing(const QString& showing)
{
    static const QStringList choices = {QStringLiteral("everyone"), QStringLiteral("kittens"), QStringLiteral("mine")};
    if (showing == m_showing || !choices.contains(showing))
        return;
    m_showing = showing;
    emit showingChanged();
    emit listingsChanged();
}

// Filters the hall's listings in their stored order, returning copies; "everyone" meets neither
// test and lets them all through.
std::vector<CloudPetListing> AdoptionHallModel::shownListings() const
{
    std::vector<CloudPetListing> out;
    for (const CloudPetListing& listing : hall().listings()) {
        if (m_showing == u"kittens" && !listing.pet.isKitten())
            continue;
        if (m_showing == u"mine" && !listing.mine)
            continue;
        out.push_back(listing);
    }
    return out;
}

QVariantList AdoptionHallModel::shown() const
{
    QVariantList out;
    for (const CloudPetListing& listing : shownListings())
        out.append(QVariant::fromValue(listing));
    return out;
}

// Counts the whole hall, whatever the tab: with five listings of which two are kittens, "kittens"
// shows two and this still gives 5.
int AdoptionHallModel::listingCount() const
{
    return int(hall().listings().size());
}

bool AdoptionHallModel::loaded() const
{
    return hall().loaded();
}

QString AdoptionHallModel::emptySymbol() const
{
    return m_showing == u"kittens" ? QStringLiteral("baby") : QStringLiteral("heart");
}

QString AdoptionHallModel::emptyTitle() const
{
    return m_showing == u"mine" ? tr("Nothing listed by you") : tr("No pets waiting right now");
}

QString AdoptionHallModel::emptyDetail() const
{
    if (m_showing == u"mine")
        return tr("To find one of your pets a new home, open it in the Studio and choose Find It a New Home from the ⋯ menu.");
    return tr("When somebody finds their pet or a kitten a new home, it shows up here. Check back soon.");
}

QVariant AdoptionHallModel::openListing() const
{
    // The page follows the store's newest copy of its listing.
    return m_page ? QVariant::fromValue(m_page->listing()) : QVariant();
}

// Gives -1 when the account is not active, and 0 when it is active but its details are not there
// yet, so a negative number never means a balance.
qint64 AdoptionHallModel::bannerCoins() const
{
    if (account().state() != CloudAccount::State::active)
        return -1;
    return account().me() ? account().me()->coins.available : 0;
}

QString AdoptionHallModel::officialPriceText(qint64 usdCents)
{
    if (usdCents == 0)
        return tr("Free · once each");
    return CloudPrices::priceText(usdCents, std::nullopt);
}

QString AdoptionHallModel::demoPetFolder() const
{
    if (m_environment.demoPetFolder)
        return m_environment.demoPetFolder();
    // Loaded once for the whole app; a missing or unreadable demo cat gives none.
    static const QString folder = [] {
        const std::optional<TarvelKit::ObjectPackage> cat = demoCatPackage();
        return cat ? cat->root() : QString();
    }();
    return folder;
}

// Builds one map per official pet. m_working turns off every button but changes only its own pet's
// title: while "a" is being adopted, "a" reads "Bringing It Home…" and "b" still reads "Adopt",
// both disabled. The button's state does not depend on `left`; adoptOfficial checks that itself.
QVariantList AdoptionHallModel::officials() const
{
    QVariantList out;
    const QStringList languages = appLanguages();
    for (const CloudAdoptable& pet : account().adoptables()) {
        const QString story = pet.story ? pet.story->resolved(languages) : QString();
        out.append(QVariantMap{
            {QStringLiteral("id"), pet.id},
            {QStringLiteral("code"), pet.code},
            {QStringLiteral("name"), pet.name.resolved(languages)},
            {QStringLiteral("story"), story},
            {QStringLiteral("explainer"),
             tr("It arrives knowing the moves it has learned. Yours gets its own number; its card says it came from %1.")
                 .arg(pet.code)},
            {QStringLiteral("adoptersLine"), tr("%n adopted so far", nullptr, int(pet.adopters))},
            {QStringLiteral("priceText"), officialPriceText(pet.priceUsdCents)},
            {QStringLiteral("adopted"), pet.left == 0},
            {QStringLiteral("buttonTitle"), m_working == pet.id ? tr("Bringing It Home…") : tr("Adopt")},
            {QStringLiteral("buttonEnabled"), m_working.isEmpty() && pet.priceUsdCents <= 0},
            // Why "Adopt" is off for a pet with a price (while one adoption runs, its title says why).
            {QStringLiteral("adoptNote"), pet.left != 0 && pet.priceUsdCents > 0
                                              ? tr("Pets with a price can't be adopted in the app yet; free ones can.")
                                              : QString()},
        });
    }
    return out;
}

// Returns at once; the results reach the view through the stores' signals.
void AdoptionHallModel::appeared()
{
    startDetached(adoptionHallAppeared(hall(), account()));
}

// Opens a page on a copy of the listing, replacing a page already open. An id the hall no longer
// has changes nothing.
void AdoptionHallModel::open(const QString& listingId)
{
    for (const CloudPetListing& listing : hall().listings())
        if (listing.id == listingId) {
            ListingPageEnvironment e;
            e.hall = m_environment.hall;
            e.account = m_environment.account;
            e.gate = m_environment.gate;
            e.client = m_environment.client;
            m_page.reset(new ListingPageModel(std::move(e)));
            // Set before the signals are connected, so opening is announced by the emit below and
            // not by the page's own change signal as well.
            m_page->setListing(listing);
            connect(m_page.get(), &ListingPageModel::back, this, &AdoptionHallModel::back);
            connect(m_page.get(), &ListingPageModel::listingChanged, this, &AdoptionHallModel::openChanged);
            emit openChanged();
            return;
        }
}

void AdoptionHallModel::back()
{
    if (!m_page)
        return;
    m_page.reset();
    emit openChanged();
}

// Runs one adoption at a time. Without an active account it only asks for sign-in: the callback is
// empty, so the adoption does not continue by itself and the button has to be pressed again.
void AdoptionHallModel::adoptOfficial(const QString& id)
{
    if (!m_working.isEmpty())
        return;
    if (account().state() != CloudAccount::State::active) {
        AuthGate& gate = m_environment.gate ? *m_environment.gate : AuthGate::shared();
        gate.requireSignIn(AuthPrompts::adopt(), [] {});
        return;
    }
    const auto& pets = account().adoptables();
    const auto found = std::find_if(pets.begin(), pets.end(), [&](const CloudAdoptable& p) { return p.id == id; });
    // Checked here again because the id comes from the view, and the list may have changed since
    // its row was drawn.
    if (found == pets.end() || found->priceUsdCents > 0 || found->left == 0)
        return;
    // Must be set before the task starts: a task that finished without waiting would run the
    // callback first, and setting this afterwards would leave every button disabled.
    m_working = id;
    m_problem.clear();
    emit officialsChanged();
    startDetached(adoptionHallAdopt(this, account(), *found, [this](std::optional<QString> answer) {
        // No answer means success and clears the problem; otherwise the answer is the text to
        // show.
        m_problem = answer.value_or(QString());
        m_working.clear();
        emit officialsChanged();
    }));
}

#include "moc_AdoptionHallModel.cpp"
