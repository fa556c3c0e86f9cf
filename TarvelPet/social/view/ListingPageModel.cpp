/*
 * Holds one listing and the state of adopting it or taking it down, and derives the page's texts
 * and action from them. The listing follows the hall's list through follow(), while coins and
 * sign-in come from the account; changes reach QML as stateChanged. Adopting runs from
 * askToAdopt(), which checks and opens the confirmation, to adopt(), which starts the detached
 * task. That task reports back through callbacks only while the page exists.
 */
#include "ListingPageModel.h"

#include "HallFigures.h"

#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/models/CloudInvites.h"
#include "social/CloudHall.h"

#include <algorithm>

namespace {

// The adoption after the confirmation; writes to the page only while it lives.
QCoro::Task<> listingPageAdopt(QPointer<ListingPageModel> page, CloudHall& hall, CloudPetListing listing,
                               std::function<void(const QString&)> checking,
                               std::function<void(CloudHall::AdoptOutcome)> done)
{
    // The hall may report progress after the page has closed. The callback uses the page through a
    // plain this, so it may run only while the pointer is set; the adoption itself goes on either
    // way.
    QCoro::Task<CloudHall::AdoptOutcome> adopting = hall.adopt(std::move(listing), [page, checking](const QString& sentence) {
        if (page)
            checking(sentence);
    });
    const CloudHall::AdoptOutcome outcome = co_await std::move(adopting);
    if (page)
        done(outcome);
}

// The pet id is held by value because the page that supplied it may be gone before the task ends.
// unlistPet gives no result, so the page goes back as soon as it finishes.
QCoro::Task<> listingPageTakeDown(QPointer<ListingPageModel> page, CloudHall& hall, QString petId)
{
    QCoro::Task<> unlisting = hall.unlistPet(std::move(petId));
    co_await std::move(unlisting);
    if (page)
        emit page->back();
}

} // namespace

ListingPageModel::ListingPageModel(QObject* parent) : ListingPageModel(Environment{}, parent) {}

ListingPageModel::ListingPageModel(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // The account's coins decide the shortfall and its state decides whether adopting asks for
    // sign-in, so either change refreshes the page.
    connect(&account(), &CloudAccount::meChanged, this, &ListingPageModel::stateChanged);
    connect(&account(), &CloudAccount::stateChanged, this, &ListingPageModel::stateChanged);
    connect(&hall(), &CloudHall::listingsChanged, this, &ListingPageModel::follow);
}

CloudHall& ListingPageModel::hall() const
{
    return m_environment.hall ? *m_environment.hall : CloudHall::shared();
}

CloudAccount& ListingPageModel::account() const
{
    return m_environment.account ? *m_environment.account : CloudAccount::shared();
}

bool ListingPageModel::active() const
{
    return account().state() == CloudAccount::State::active;
}

void ListingPageModel::setListing(CloudPetListing listing)
{
    // follow() runs on every change of the hall's list; without this check each one would announce
    // an unchanged listing.
    if (listing == m_listing)
        return;
    m_listing = std::move(listing);
    emit listingChanged();
    emit stateChanged();
}

// Finds the page's listing in the hall again, takes over its newer values and notes when it has
// gone.
void ListingPageModel::follow()
{
    if (m_listing.id.isEmpty())
        return;
    const std::vector<CloudPetListing>& listings = hall().listings();
    auto found = std::find_if(listings.begin(), listings.end(),
                              [&](const CloudPetListing& l) { return l.id == m_listing.id; });
    // Taken down and listed again, the same pet comes back under a new listing.
    if (found == listings.end())
        found = std::find_if(listings.begin(), listings.end(),
                             [&](const CloudPetListing& l) { return l.pet.id == m_listing.pet.id; });
    // The hall sends its first `listingLimit` listings: a pet missing from a full page may only
    // have moved past it, so it is gone only when the page holds the whole hall.
    const bool complete = listings.size() < std::size_t(CloudHall::listingLimit);
    // With a full page absence proves nothing, so the last known state stays. One listing below
    // the limit, the list counts as complete.
    if (found == listings.end() && !complete)
        return;
    const bool gone = found == listings.end();
    // This works both ways: a pet that is listed again clears the flag.
    if (gone != m_gone) {
        m_gone = gone;
        // An open confirmation would offer a pet that can no longer be adopted.
        if (gone)
            m_confirming = false;
        emit stateChanged();
    }
    if (!gone)
        setListing(*found);
}

// A value of another type is ignored and the present listing stays.
void ListingPageModel::setListingForQml(const QVariant& listing)
{
    if (listing.canConvert<CloudPetListing>())
        setListing(listing.value<CloudPetListing>());
}

void ListingPageModel::setConfirming(bool confirming)
{
    if (confirming == m_confirming)
        return;
    m_confirming = confirming;
    emit stateChanged();
}

// The order decides: a finished adoption outranks the listing's absence, which it may itself have
// caused. While the adoption is still running, "gone" is held back so the page does not show it
// before the answer arrives.
QString ListingPageModel::action() const
{
    if (m_adopted)
        return QStringLiteral("adopted");
    if (m_notHome)
        return QStringLiteral("notHome");
    if (m_gone && !m_working)
        return QStringLiteral("gone");
    if (m_listing.mine)
        return QStringLiteral("takeDown");
    return QStringLiteral("adopt");
}

qint64 ListingPageModel::shortfall() const
{
    const std::optional<CloudMe>& me = account().me();
    // The qualifier is needed because this method has the same name. It still finds the namespace
    // although the class has a hall() method, since lookup before :: passes over functions.
    // Without account data the whole price counts as missing.
    return hall::shortfall(m_listing.priceCoins, me ? std::optional<qint64>(me->coins.available) : std::nullopt);
}

// With a price of 100 and 70 available this says 30; exactly one missing coin has a sentence of
// its own.
QString ListingPageModel::shortfallSentence() const
{
    const qint64 missing = shortfall();
    if (missing == 1)
        return tr("You need one more paw coin. Get it in Account.");
    return tr("You need %Ln more paw coins. Get them in Account.", nullptr, int(missing));
}

// The line appears only where adopting is still open to a signed-in person who lacks coins;
// otherwise it is empty.
QString ListingPageModel::shortfallLine() const
{
    if (m_listing.mine || m_adopted || m_notHome || m_gone || !active() || shortfall() < 1)
        return QString();
    return shortfallSentence();
}

QString ListingPageModel::kindText() const
{
    return hall::kindText(m_listing.pet.species, m_listing.pet.breed,
                          m_environment.speciesName ? m_environment.speciesName : hall::appSpeciesName);
}

QString ListingPageModel::sexText() const
{
    return hall::sexText(m_listing.pet.sex).value_or(QString());
}

QString ListingPageModel::movesText() const
{
    if (m_listing.pet.tier)
        return tr("Knows its %1 moves").arg(planTitle(*m_listing.pet.tier));
    return tr("Sleeps and breathes; learns moves with you");
}

QString ListingPageModel::listedBy() const
{
    return m_listing.mine ? tr("you") : m_listing.seller;
}

// An empty note counts as none, so bare quotation marks are never shown.
QString ListingPageModel::noteText() const
{
    if (!m_listing.note || m_listing.note->isEmpty())
        return QString();
    return QStringLiteral("\u201C") + *m_listing.note + QStringLiteral("\u201D");
}

QString ListingPageModel::dialogTitle() const
{
    // One pass: a name such as "%1" is shown as typed.
    if (m_listing.priceCoins == 1)
        return tr("Adopt %1 for one paw coin?").arg(m_listing.pet.name);
    // The count given to tr only picks the plural form; the number shown comes from the second
    // argument.
    return tr("Adopt %1 for %2 paw coins?", nullptr, int(m_listing.priceCoins))
        .arg(m_listing.pet.name, QString::number(m_listing.priceCoins));
}

QString ListingPageModel::dialogMessage() const
{
    return tr("It comes to your Tarvel and leaves %1's for good.").arg(m_listing.seller);
}

// The store field carries a prefix that is cut to get the bucket: "supabase:pet-media" becomes
// "pet-media". Static, so that the hall's cards can use it without a page.
QUrl ListingPageModel::portraitURL(const CloudClient& client, const CloudPetListing& listing)
{
    if (!listing.pet.files.portrait)
        return QUrl();
    const CloudPetCardFile& file = *listing.pet.files.portrait;
    const QUrl url = client.publicURL(QString(file.store).remove(QStringLiteral("supabase:")), file.path);
    // Pictures come only over the web.
    return url.scheme() == u"https" || url.scheme() == u"http" ? url : QUrl();
}

QUrl ListingPageModel::portrait() const
{
    return portraitURL(m_environment.client ? *m_environment.client : CloudClient::shared(), m_listing);
}

// The checks run in order: still listed, signed in, enough coins. No adoption starts here; passing
// them all only opens the confirmation.
void ListingPageModel::askToAdopt()
{
    if (m_gone)
        return;
    if (!active()) {
        AuthGate& gate = m_environment.gate ? *m_environment.gate : AuthGate::shared();
        // Nothing resumes after signing in, so the person has to ask to adopt again.
        gate.requireSignIn(AuthPrompts::adopt(), [] {});
        return;
    }
    if (shortfall() >= 1) {
        // The sentence goes into the same field that adopt() clears and later fills with its
        // outcome.
        m_problem = shortfallSentence();
        emit stateChanged();
        return;
    }
    setConfirming(true);
}

void ListingPageModel::adopt()
{
    // Stops a second confirmation from starting another adoption while one runs or after it has
    // settled.
    if (m_working || m_adopted || m_notHome || m_gone)
        return;
    m_confirming = false;
    // Set before the task starts, because its callback sets this back to false and a repeated call
    // must already find it true.
    m_working = true;
    m_problem.clear();
    emit stateChanged();
    // An answer that never came is looked up in the account: the page says so meanwhile.
    const auto checking = [this](const QString& sentence) {
        m_problem = sentence;
        emit stateChanged();
    };
    // The listing is passed as a copy, so follow() may replace m_listing while the adoption runs.
    startDetached(listingPageAdopt(this, hall(), m_listing, checking, [this](CloudHall::AdoptOutcome outcome) {
        m_problem = outcome.sentence.value_or(QString());
        // Any outcome other than home or notHome leaves both flags false, so adopting can be tried
        // again with the sentence on show.
        m_adopted = outcome.adoption == CloudHall::Adoption::home;
        m_notHome = outcome.adoption == CloudHall::Adoption::notHome;
        m_working = false;
        // Emitted once after all four fields are set, so QML never reads a half-updated state.
        emit stateChanged();
    }));
}

void ListingPageModel::takeDown()
{
    // Goes by the pet's id, not the listing's.
    startDetached(listingPageTakeDown(this, hall(), m_listing.pet.id));
}

#include "moc_ListingPageModel.cpp"
