/*
 * Keeps the Friends page's state between QML and the social store. The choice is held as an id and
 * looked up in the store's current friends on reading, so a reload can change the friend shown
 * without a click. Actions start coroutines and return at once; a late answer is written only if
 * the model still exists and, for a visit or gesture, if it still belongs to the current round or
 * friend. show starts the refresh and the litter watch, and works again only after hide, which is
 * how userChanged restarts a visible page.
 */
#include "FriendsPageModel.h"

#include "base/PersonScope.h"

#include "ui/QmlEngineSetup.h"
#include "TextKit.h"
#include "base/AppLanguage.h"
#include "social/CloudLitters.h"

#include "social/BirthdayCalendar.h"
#include "cloud/CloudAccount.h"
#include "platform/Clock.h"
#include "social/CloudSocial.h"
#include "ui/PageLife.h"
#include "world/Shelf.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTimeZone>

namespace {

// Runs a page task to its end; the model may be gone by then, which `alive` tells.
QCoro::Task<> friendsPageTask(QCoro::Task<> task)
{
    // The task is taken by value, so it lives in this coroutine's frame until it ends. QCoro
    // starts a coroutine at once and lets it run on after its Task object is dropped, so callers
    // may ignore the result.
    co_await std::move(task);
}

// QML reads these entries by key, so a renamed key shows up there only as undefined, not as a
// build error.
QVariantMap thingForQml(const FriendsLogic::Thing& thing)
{
    return {{QStringLiteral("kind"), thing.kind},   {QStringLiteral("symbol"), thing.symbol},
            {QStringLiteral("title"), thing.title}, {QStringLiteral("done"), thing.done},
            {QStringLiteral("isDone"), thing.isDone}};
}

// The page the app makes: the litters of the app's store.
FriendsPageEnvironment appLitterServices()
{
    // Only the litter hooks are filled; the social store, clock, packages and pause stay empty and
    // fall back to the shared ones where they are used.
    FriendsPageEnvironment services;
    services.refreshLitters = [] { return CloudLitters::shared().refresh(); };
    services.watchDrawings = [] { return CloudLitters::shared().watchDrawings(); };
    services.kittensBeingDrawn = [] { return CloudLitters::shared().hasKittensBeingDrawn(); };
    services.litters = [] { return CloudLitters::shared().litters(); };
    return services;
}

} // namespace

FriendsPageModel::FriendsPageModel(QObject* parent) : FriendsPageModel(appLitterServices(), parent)
{
    // Only this constructor listens to the shared litter store. With a passed-in environment,
    // littersChanged comes from select, selectLitterRequest and the watch.
    connect(&CloudLitters::shared(), &CloudLitters::littersChanged, this, &FriendsPageModel::littersChanged);
}

FriendsPageModel::FriendsPageModel(FriendsPageEnvironment services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // A reload can rename the chosen friend or make the lookup give another one, so the readers
    // are told first and then the detail's leftovers are checked against the friend now shown.
    connect(&social(), &CloudSocial::friendsChanged, this, [this] {
        emit selectionChanged();
        emit birthdaysChanged();
        shownFriendMayHaveChanged();
    });
    connect(&social(), &CloudSocial::outgoingChanged, this, &FriendsPageModel::waitingLineChanged);
    // Starts from the friend the store already gives, so a first reload that leaves the same
    // friend shown does not count as a change.
    m_detailFor = selectedId();
}

// Running coroutines hold their own copy of this shared flag, so they can still read it after the
// model is freed.
FriendsPageModel::~FriendsPageModel()
{
    *m_alive = false;
}

CloudSocial& FriendsPageModel::social() const
{
    return m_services.social ? *m_services.social : CloudSocial::shared();
}

std::vector<BirthdayCalendar::Upcoming> FriendsPageModel::upcoming(const CloudFriend& friend_) const
{
    const Clock& clock = m_services.clock ? *m_services.clock : Clock::system();
    return BirthdayCalendar::upcoming(friend_.pets, clock.now(), m_services.zone.value_or(QTimeZone::systemTimeZone()));
}

void FriendsPageModel::setTab(const QString& tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

std::optional<CloudFriend> FriendsPageModel::selectedFriend() const
{
    return FriendsLogic::selectedFriend(social().friends(), m_selected);
}

QString FriendsPageModel::selectedId() const
{
    const auto chosen = selectedFriend();
    return chosen ? chosen->userId : QString();
}

QVariant FriendsPageModel::selectedFriendForQml() const
{
    const auto chosen = selectedFriend();
    return chosen ? QVariant::fromValue(*chosen) : QVariant();
}

QVariant FriendsPageModel::removingForQml() const
{
    return m_removing ? QVariant::fromValue(*m_removing) : QVariant();
}

// The id is stored unchecked; selectedFriend decides what an id missing from the list leads to.
// The signals go out even when the same friend is chosen again.
void FriendsPageModel::select(const QString& userId)
{
    m_selected = userId;
    emit selectionChanged();
    emit littersChanged();
    emit birthdaysChanged();
    shownFriendMayHaveChanged();
}

// An id that is no longer among the litters leaves the choice as it is and sends no signal.
void FriendsPageModel::selectLitterRequest(const QString& litterId)
{
    for (const CloudLitter& litter : allLitters()) {
        if (litter.id != litterId)
            continue;
        m_selected = FriendsLogic::litterRequestFriend(litter, social().friends());
        emit selectionChanged();
        emit littersChanged();
        emit birthdaysChanged();
        shownFriendMayHaveChanged();
        return;
    }
}

void FriendsPageModel::shownFriendMayHaveChanged()
{
    // Compares the friend actually shown, not m_selected, because the lookup can give another
    // friend while m_selected stays the same. A reload that still shows the same friend keeps the
    // gesture sentence and the cake answer.
    const QString shown = selectedId();
    if (shown == m_detailFor)
        return;
    m_detailFor = shown;
    m_cake.reset();
    emit birthdaysChanged();
    if (!m_sent.isEmpty()) {
        m_sent.clear();
        emit sentChanged();
    }
}

QString FriendsPageModel::sent() const
{
    // selectionChanged goes out before shownFriendMayHaveChanged clears m_sent, so a reader called
    // in between would otherwise see the previous friend's sentence under the new one.
    return m_detailFor == selectedId() ? m_sent : QString();
}

std::vector<CloudLitter> FriendsPageModel::allLitters() const
{
    return m_services.litters ? m_services.litters() : std::vector<CloudLitter>{};
}

void FriendsPageModel::openHouse(const QString& userId)
{
    select(userId);
    setTab(QStringLiteral("friends"));
}

void FriendsPageModel::show()
{
    if (m_showing)
        return;
    m_showing = true;
    // A page shown anew starts on the Friends tab with nobody chosen and no word of a visit.
    setTab(QStringLiteral("friends"));
    forgetVisit();
    if (m_selected) {
        m_selected.reset();
        emit selectionChanged();
    }
    // The watch carries its number to know whether it is still wanted. Show makes it 1, hide 2,
    // the next show 3: a watch from the first showing that wakes now finds m_showing true but 1
    // against 3, and ends instead of running beside the new one.
    const quint64 sitting = ++m_sitting;
    friendsPageTask(m_services.refresh ? m_services.refresh() : social().refresh());
    friendsPageTask(watchLitters(sitting));
}

void FriendsPageModel::forgetVisit()
{
    // Raised even when there is nothing to clear, since a visit may still be on its way and its
    // answer must find a different round.
    ++m_visitRound;
    if (m_visited.isEmpty() && m_visitProblem.isEmpty())
        return;
    m_visited.clear();
    m_visitProblem.clear();
    emit visitedChanged();
}

// Cancels nothing: a watch asleep in its pause notices only when it wakes, up to 30 s later with
// the standard pause.
void FriendsPageModel::hide()
{
    m_showing = false;
    ++m_sitting;
}

void FriendsPageModel::userChanged()
{
    forgetVisit();
    if (!m_sent.isEmpty()) {
        m_sent.clear();
        emit sentChanged();
    }
    if (m_removing) {
        m_removing.reset();
        emit removingChanged();
    }
    if (m_pairing) {
        m_pairing.reset();
        emit pairingChanged();
    }
    // show does nothing while the page counts as shown, so hide has to come first. It also moves
    // m_sitting on, which ends the previous user's watch.
    if (m_showing) {
        hide();
        show();
    } else if (m_selected) {
        m_selected.reset();
        emit selectionChanged();
    }
}

QCoro::Task<> FriendsPageModel::watchLitters(quint64 sitting)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The watch is the person's who opened the page; the next person's page starts its own.
    const PersonScope::Token person = PersonScope::shared().token();
    // alive is tested first because the other terms read members of a model that may be gone. The
    // same test follows the two waits below, and the pause at the end of a round is covered by
    // this condition.
    while (*alive && m_showing && m_sitting == sitting && person.open()) {
        if (m_services.refreshLitters)
            co_await m_services.refreshLitters();
        if (!*alive || !m_showing || m_sitting != sitting || !person.open())
            co_return;
        if (m_services.watchDrawings)
            co_await m_services.watchDrawings();
        if (!*alive || !m_showing || m_sitting != sitting || !person.open())
            co_return;
        // Sent every round, changed or not; a store passed in through the environment has no
        // signal connected here, so this is what makes the page reread it.
        emit littersChanged();
        // Asked after the refresh and the drawings, so the pause fits the newest state: 5000 ms
        // with a kitten being drawn, 30000 ms without.
        const bool drawing = m_services.kittensBeingDrawn && m_services.kittensBeingDrawn();
        const std::chrono::milliseconds pause = drawing ? drawingPause : quietPause;
        if (m_services.pause)
            co_await m_services.pause(pause);
        else
            co_await PageLife::pause(pause);
    }
}

void FriendsPageModel::addByCode(const QString& code)
{
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would die with the lambda object at the end of this
    // statement.
    friendsPageTask([](QPointer<FriendsPageModel> self, QString code) -> QCoro::Task<> {
        if (self)
            co_await self->add(code);
    }(this, code));
}

QCoro::Task<bool> FriendsPageModel::add(QString code)
{
    // m_adding is set before the wait, so a second call while a request is on its way ends here
    // with false and sends no added signal.
    if (m_adding || !FriendsLogic::codeTyped(code))
        co_return false;
    const std::shared_ptr<bool> alive = m_alive;
    m_adding = true;
    emit addingChanged();
    const bool ok = co_await social().sendRequest(code);
    // With the model gone only the local result may be used; m_adding and the signals belong to
    // freed memory.
    if (!*alive)
        co_return ok;
    m_adding = false;
    emit addingChanged();
    emit added(ok);
    co_return ok;
}

std::vector<std::pair<TarvelKit::ObjectPackage, CloudPet>> FriendsPageModel::petsToSend() const
{
    return FriendsLogic::accountPets(m_services.packages ? m_services.packages() : Shelf::shared().userTemplates(),
                                     [this](const CloudPet& record) { return social().ownsPet(record); });
}

QString FriendsPageModel::packageName(const TarvelKit::ObjectPackage& package) const
{
    const QStringList languages = m_services.languages ? m_services.languages() : appLanguages();
    return package.manifest.name.resolved(languages);
}

// A row's position here is the index send expects. send builds the list anew, so the number holds
// only while the packages and the owned pets stay the same.
QVariantList FriendsPageModel::accountPets() const
{
    QVariantList result;
    for (const auto& [package, pet] : petsToSend())
        result.append(QVariantMap{{QStringLiteral("name"), packageName(package)}, {QStringLiteral("id"), pet.id}});
    return result;
}

void FriendsPageModel::sendPet(int index)
{
    friendsPageTask(send(index));
}

QCoro::Task<> FriendsPageModel::send(int index)
{
    const auto pets = petsToSend();
    const auto chosen = selectedFriend();
    // The sign is tested before the cast, as -1 would turn into a huge std::size_t. With two pets,
    // 0 and 1 pass and 2 ends here.
    if (index < 0 || std::size_t(index) >= pets.size() || !chosen)
        co_return;
    const QString name = packageName(pets[index].first);
    const std::shared_ptr<bool> alive = m_alive;
    forgetVisit();
    // Read after forgetVisit has raised it, so a newer send also outdates this one. If the first
    // send holds round 2 and a second makes it 3, the first answer finds 2 against 3 and is
    // dropped.
    const quint64 round = m_visitRound;
    const bool ok = co_await social().sendVisit(pets[index].second.id, chosen->userId, visitHours);
    // A new showing or another user meanwhile: the answer is no longer the page's to tell.
    if (!*alive || round != m_visitRound)
        co_return;
    if (!ok) {
        // Said once, beside the button that sent it.
        m_visitProblem = social().problem().value_or(QString());
        social().clearProblem();
        emit visitedChanged();
        co_return;
    }
    m_visited = FriendsLogic::visitedSentence(name, chosen->name);
    emit visitedChanged();
}

void FriendsPageModel::pair(const QVariant& pet)
{
    const std::optional<CloudFriend> shown = selectedFriend();
    if (!shown || !pet.canConvert<CloudPetCard>())
        return;
    // Both are copies, so the open sheet keeps its friend and pet when the lists reload or another
    // friend is chosen.
    m_pairing.emplace(*shown, pet.value<CloudPetCard>());
    emit pairingChanged();
}

void FriendsPageModel::closePairing()
{
    if (!m_pairing)
        return;
    m_pairing.reset();
    emit pairingChanged();
}

QVariant FriendsPageModel::pairingForQml() const
{
    if (!m_pairing)
        return QVariant();
    return QVariantMap{{QStringLiteral("friend"), QVariant::fromValue(m_pairing->first)},
                       {QStringLiteral("pet"), QVariant::fromValue(m_pairing->second)}};
}

void FriendsPageModel::answer(const QString& userId, bool accept)
{
    for (const CloudRequest& request : social().incoming()) {
        if (request.userId == userId) {
            // The loop is left right after the answer starts, since answering may change the list
            // being walked. An unknown id does nothing.
            friendsPageTask(social().respond(request, accept));
            return;
        }
    }
}

bool FriendsPageModel::activeState(int state)
{
    return state == int(CloudAccount::State::active);
}

QUrl FriendsPageModel::view(const QString& file) const
{
    return moduleFileUrl(file);
}

void FriendsPageModel::copy(const QString& text) const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void FriendsPageModel::askRemoval()
{
    // A copy, so the dialog stays with the person it was opened for even if the selection moves
    // on. With no friend shown it becomes empty, and removeFriend and blockFriend then do nothing.
    m_removing = selectedFriend();
    emit removingChanged();
}

void FriendsPageModel::cancelRemoval()
{
    m_removing.reset();
    emit removingChanged();
}

void FriendsPageModel::removeFriend()
{
    if (!m_removing)
        return;
    // Copied out first because cancelRemoval empties m_removing. The dialog closes at once,
    // without waiting for the store's answer.
    const CloudFriend gone = *m_removing;
    cancelRemoval();
    friendsPageTask(social().removeFriend(gone));
}

void FriendsPageModel::blockFriend()
{
    if (!m_removing)
        return;
    const CloudFriend gone = *m_removing;
    cancelRemoval();
    friendsPageTask(social().block(gone));
}

QString FriendsPageModel::removalTitle() const
{
    return tr("Remove %1?").arg(m_removing ? TarvelKit::isolated(m_removing->name) : QString());
}

void FriendsPageModel::interact(const QString& kind)
{
    // Parameters instead of captures, for the same reason as in addByCode.
    friendsPageTask([](QPointer<FriendsPageModel> self, QString kind) -> QCoro::Task<> {
        if (self)
            co_await self->gesture(kind);
    }(this, kind));
}

QCoro::Task<bool> FriendsPageModel::gesture(QString kind)
{
    const auto chosen = selectedFriend();
    if (!chosen)
        co_return false;
    std::optional<CloudPetCard> pet = FriendsLogic::gesturePet(*chosen);
    QString sentence;
    if (kind == QLatin1String("cake")) {
        const auto soon = upcoming(*chosen);
        // Only the first upcoming birthday counts, and only on the day itself: with days at 3
        // nothing is sent. The cake then goes to that birthday's pet instead of the usual gesture
        // pet.
        if (soon.empty() || soon.front().days != 0)
            co_return false;
        pet = soon.front().pet;
    } else {
        // A kind not in the list is still sent, with an empty sentence.
        for (const auto& thing : FriendsLogic::things(*chosen)) {
            if (thing.kind == kind)
                sentence = thing.done;
        }
    }
    const std::shared_ptr<bool> alive = m_alive;
    const bool ok = co_await social().interact(kind, *chosen, pet);
    // The answer belongs to the detail of the friend it was for; once another friend is shown it
    // is dropped with that detail.
    if (!*alive || selectedId() != chosen->userId)
        co_return ok;
    m_detailFor = chosen->userId;
    if (kind == QLatin1String("cake")) {
        // Kept for a refusal too, with brought false, replacing the previous answer. A refused
        // gesture of another kind leaves the last sentence standing.
        m_cake = CakeAnswer{pet ? pet->id : QString(), ok};
        emit birthdaysChanged();
    } else if (ok) {
        m_sent = sentence;
        emit sentChanged();
    }
    if (ok)
        emit gestureSent(kind, sentence);
    co_return ok;
}

QString FriendsPageModel::bondText(const QVariant& bond) const
{
    return bond.canConvert<CloudFriendBond>() ? FriendsLogic::bondText(bond.value<CloudFriendBond>()) : QString();
}

QString FriendsPageModel::sinceText(const QDateTime& since) const
{
    return FriendsLogic::sinceText(since, QLocale());
}

QString FriendsPageModel::postcardCaption(int index) const
{
    const auto& cards = social().postcards();
    return index >= 0 && std::size_t(index) < cards.size() ? FriendsLogic::postcardCaption(cards[index]) : QString();
}

bool FriendsPageModel::guestSeparated(int index) const
{
    // Only a negative index is turned away here, before the cast would make it a huge number.
    return index >= 0 && FriendsLogic::guestSeparated(social().guestbook(), std::size_t(index));
}

QString FriendsPageModel::guestLine(int index) const
{
    const auto& guests = social().guestbook();
    return index >= 0 && std::size_t(index) < guests.size() ? FriendsLogic::guestLine(guests[index], QLocale())
                                                             : QString();
}

QVariantList FriendsPageModel::thingsForQml() const
{
    QVariantList result;
    if (const auto chosen = selectedFriend()) {
        for (const auto& thing : FriendsLogic::things(*chosen))
            result.append(thingForQml(thing));
    }
    return result;
}

QVariantList FriendsPageModel::birthdaysForQml() const
{
    QVariantList result;
    const auto chosen = selectedFriend();
    if (!chosen)
        return result;
    const auto soon = upcoming(*chosen);
    // m_cake counts only while the friend it was given for is still shown; this covers the moment
    // between a change of friend and the reset.
    const bool answered = m_detailFor == chosen->userId && m_cake;
    for (const auto& birthday : soon) {
        // Two sources: the friend's record, which marks all rows once it lists "cake", and this
        // page's own answer, which marks one pet. After a cake taken for pet A, A's row is true
        // and B's stays false until the record says so. A record without doneToday counts as not
        // done.
        const bool brought = (chosen->doneToday && chosen->doneToday->contains(QStringLiteral("cake")))
                             || (answered && m_cake->petId == birthday.pet.id && m_cake->brought);
        result.append(QVariantMap{{QStringLiteral("pet"), QVariant::fromValue(birthday.pet)},
                                  {QStringLiteral("days"), birthday.days},
                                  {QStringLiteral("title"), BirthdayCalendar::title(birthday)},
                                  {QStringLiteral("subtitle"), BirthdayCalendar::subtitle(birthday.days)},
                                  {QStringLiteral("brought"), brought}});
    }
    return result;
}

std::vector<CloudLitter> FriendsPageModel::selectedLitters() const
{
    const auto chosen = selectedFriend();
    if (!chosen)
        return {};
    return FriendsLogic::littersWith(allLitters(), *chosen, social().friends());
}

QVariantList FriendsPageModel::litterRequestsForQml() const
{
    QVariantList result;
    // Looks through all litters, not just those with the friend shown, so requests from other
    // friends appear as well.
    for (const CloudLitter& litter : CloudLitters::requestsAmong(allLitters()))
        result.append(QVariantMap{{QStringLiteral("id"), litter.id},
                                  {QStringLiteral("text"), FriendsLogic::litterRequestText(litter)}});
    return result;
}

QString FriendsPageModel::waitingLine() const
{
    return FriendsLogic::waitingLine(social().outgoing());
}

QVariantList FriendsPageModel::littersForQml() const
{
    QVariantList result;
    for (const CloudLitter& litter : selectedLitters())
        result.append(QVariant::fromValue(litter));
    return result;
}

#include "moc_FriendsPageModel.cpp"
