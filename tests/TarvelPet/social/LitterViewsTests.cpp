// The litter views over the fake backend: the litter sheet's model (its candidates, the rules of
// the chosen pair, the request), then the sheet, litter cards, kitten tiles, friend rows and pet
// cards drawn offscreen, light and dark, with PNGs in screenshots/litters.

#include "LittersRig.h"

#include "social/view/LitterFigures.h"
#include "social/view/LitterModels.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include <QAccessible>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>
#include <QQuickItem>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// The litter rig with a sheet model over its stores; the friend Bo's cat Tom is the other parent.
struct LitterSheetRig {
    LittersRig rig;
    std::map<QString, std::optional<QString>> cards; // package id -> card species; absent: the manifest's tag

    explicit LitterSheetRig(bool signIn = true) : rig(signIn) {}

    LitterViewEnvironment services()
    {
        // The services hold plain pointers, so the rig keeps ownership of its stores. A model
        // built from them must go before the rig does, which the tests ensure by declaring the
        // model after the rig.
        LitterViewEnvironment s;
        s.litters = rig.store.get();
        s.shelf = rig.shelf.get();
        s.backup = rig.backup.get();
        // The lambda captures this and reads the map at call time, so entries added after a sheet
        // was made still count. An entry holding std::nullopt is returned as it is and means a
        // card without a species; the manifest's tag is asked just when the id has no entry.
        s.cardSpecies = [this](const ObjectPackage& p) -> std::optional<QString> {
            if (const auto found = cards.find(p.manifest.id.rawValue); found != cards.end())
                return found->second;
            return litters::packageSpecies(p);
        };
        // A fixed English list keeps the sentences the tests compare independent of the language
        // set on the machine.
        s.languages = [] { return QStringList{QStringLiteral("en")}; };
        return s;
    }

    // The friend is Bo in each sheet and the argument varies only the other parent. Inputs are set
    // before the model is returned, so callers can read candidates at once, and the unique_ptr
    // lets a test close the sheet early with reset().
    std::unique_ptr<LitterSheetModel> sheet(const CloudPetCard& theirs = LittersRig::friendsCat())
    {
        auto model = std::make_unique<LitterSheetModel>(services());
        CloudFriend bo;
        bo.userId = QStringLiteral("user-bo");
        bo.name = QStringLiteral("Bo");
        model->setInputs(bo, theirs);
        return model;
    }

    // Two cats (Mimi, Nala), a dog, a visiting cat, the demo cat, a cat without a card file and
    // a pet without species, in that library order.
    void seedShelf()
    {
        rig.installPet(QStringLiteral("mimi"), QStringLiteral("Mimi"), QStringLiteral("pet-mimi"));
        rig.installPet(QStringLiteral("rex"), QStringLiteral("Rex"), QStringLiteral("pet-rex"), QStringLiteral("dog"));
        rig.installPet(QStringLiteral("otto"), QStringLiteral("Otto"), QString(), QStringLiteral("cat"), {"visitor"});
        rig.installPet(QStringLiteral("demo"), QStringLiteral("Demo"), QString(), QStringLiteral("cat"), {"demo"});
        rig.installPet(QStringLiteral("nala"), QStringLiteral("Nala"), QStringLiteral("pet-nala"));
        rig.installPet(QStringLiteral("blob"), QStringLiteral("Blob"), QString(), std::nullopt);
        // Keys are package ids, which here are "me/" plus the slug given to installPet, not the
        // cloud identity such as "pet-mimi". The same form goes to choose().
        cards[QStringLiteral("me/mimi")] = QStringLiteral("cat");
        cards[QStringLiteral("me/rex")] = QStringLiteral("dog");
        // Nala has no card: its manifest's "cat" tag stands.
    }
};

// Reads the list in the form QML receives, one map per candidate, and keeps its order. It asks the
// model anew on each call, so a test can use it again after the account changes.
QStringList sheetNames(const LitterSheetModel& model)
{
    QStringList out;
    for (const QVariant& c : model.candidatesForQml())
        out.append(c.toMap().value(QStringLiteral("name")).toString());
    return out;
}

} // namespace

TEST(LitterViews, TheSheetsCandidatesArePetsOfTheFriendsPetsKindAndTheFirstIsChosen)
{
    LitterSheetRig v;
    v.seedShelf();
    auto cats = v.sheet();
    // Rex is dropped for his species, Otto and Demo for their "visitor" and "demo" tags although
    // both are cats, and Blob for having no species. Mimi is then chosen without any call to
    // choose().
    EXPECT_EQ(sheetNames(*cats), (QStringList{"Mimi", "Nala"}));
    EXPECT_EQ(cats->chosenName(), QStringLiteral("Mimi"));
    cats->choose(QStringLiteral("me/nala"));
    EXPECT_EQ(cats->chosenName(), QStringLiteral("Nala"));
    // An id that is not among the candidates does not keep the last choice: after Nala, choosing
    // "me/gone" goes back to the first candidate, Mimi.
    cats->choose(QStringLiteral("me/gone"));
    EXPECT_EQ(cats->chosenName(), QStringLiteral("Mimi"));

    CloudPetCard dog = LittersRig::friendsCat(QStringLiteral("pet-rexy"));
    dog.species = QStringLiteral("dog");
    EXPECT_EQ(sheetNames(*v.sheet(dog)), QStringList{"Rex"});
    CloudPetCard none = LittersRig::friendsCat(QStringLiteral("pet-x"));
    // A missing species is matched like a kind of its own: it finds Blob, who has none either, and
    // does not act as a wildcard that would let the cats in.
    none.species.reset();
    EXPECT_EQ(sheetNames(*v.sheet(none)), QStringList{"Blob"});
    CloudPetCard owl = LittersRig::friendsCat(QStringLiteral("pet-owl"));
    // A species nobody on the shelf has leaves the list empty, and then asking is blocked. The
    // sentence capitalises each word, so "snowy owl" is shown as "Snowy Owl".
    owl.species = QStringLiteral("snowy owl");
    auto nobody = v.sheet(owl);
    EXPECT_TRUE(sheetNames(*nobody).isEmpty());
    EXPECT_FALSE(nobody->canAsk());
    EXPECT_EQ(nobody->noneText(), QStringLiteral("None of your pets is a Snowy Owl yet."));
}

// The sheet offers the signed-in account's pets and those never registered, never a pet of another
// account (adopted, brought back or registered here by it); after a change of user, the new user's.
TEST(LitterViews, TheSheetOffersNoPetOfAnotherAccount)
{
    LitterSheetRig v;
    v.seedShelf();
    // Both variables are user ids of accounts, not species: cat is the account signed in now, dog
    // the one that signs in later. The pets given to them below are cats by the friend's card, so
    // species cannot be what hides one.
    const QString cat = v.rig.userId();
    const QString dog = v.rig.account.userId(QStringLiteral("dog@example.com"));
    const auto owned = [&](const char* slug, const char* name, const QString& owner) {
        // The package has to be installed first because the cloud record is written into its root
        // directory. The record repeats the identity given to installPet and adds the owner, which
        // is what tells Tiko from Milo.
        const ObjectPackage package = v.rig.installPet(QString::fromLatin1(slug), QString::fromLatin1(name),
                                                       QStringLiteral("pet-") + QString::fromLatin1(slug));
        CloudPet::write({QStringLiteral("pet-") + QString::fromLatin1(slug), QStringLiteral("TP-X"), std::nullopt, owner},
                        package.root());
    };
    owned("tiko", "Tiko", cat);
    owned("milo", "Milo", dog);
    // Never registered: the computer's, offered to whoever is signed in (asking registers it).
    v.rig.installPet(QStringLiteral("bean"), QStringLiteral("Bean"), QString());
    auto sheet = v.sheet();
    // Bean was installed last and is expected first, so this list does not follow the order of
    // installing.
    EXPECT_EQ(sheetNames(*sheet), (QStringList{"Bean", "Mimi", "Nala", "Tiko"})) << "Milo is the other account's";

    run(v.rig.account.account->signOut());
    // The same model is read again without a new setInputs(), so its candidates have to follow the
    // account by themselves. Mimi, Nala and Tiko go because they carry a cloud identity; Bean has
    // none and stays.
    EXPECT_EQ(sheetNames(*sheet), (QStringList{"Bean"})) << "nobody signed in owns a pet with a cloud identity";
    ASSERT_TRUE(v.rig.account.signIn(QStringLiteral("dog@example.com")));
    EXPECT_EQ(sheetNames(*sheet), (QStringList{"Bean", "Milo"})) << "the first account's pets are not the next one's";
}

TEST(LitterViews, ASwapMidPreparingKeepsTheEarlierPairsLateAnswerOffTheSheet)
{
    LitterSheetRig v;
    v.seedShelf();
    // Only the pair of Mimi and Tom has a problem. Nala with Tom has none, so a sentence on the
    // sheet while Nala is chosen could come only from Mimi's answer.
    v.rig.backend.setProblem(QStringLiteral("pet-mimi"), QStringLiteral("pet-tom"), QStringLiteral("resting"));
    v.rig.backend.rules[QStringLiteral("cooldown_days")] = 9;
    auto sheet = v.sheet();
    run(v.rig.store->refresh()); // the general rules are in; preparing asks only for the pair
    // Clearing after the refresh makes the count below start at zero, so 2 means one request for
    // Mimi's pair and one for Nala's.
    v.rig.cloud().clearLog();
    // Mimi's pair answers last.
    v.rig.cloud().script(QStringLiteral("rest/v1/rpc/litter_rules"), FakeCloud::Script{.hold = true, .times = 1});
    sheet->show();
    // Mimi's request must be the held one before Nala is chosen. The script holds a single
    // request, so swapping sooner could let Nala's take the hold and turn the order of the answers
    // round.
    ASSERT_TRUE(spinUntil([&] { return v.rig.cloud().heldCount() == 1; }));
    sheet->choose(QStringLiteral("me/nala"));
    // A count of 2 shows just that Nala's request has arrived, since the held one is counted too.
    // Rules without a problem in the store show that her answer has been taken in, so Mimi's is
    // sure to come later.
    ASSERT_TRUE(spinUntil([&] { return v.rig.cloud().count(QStringLiteral("rest/v1/rpc/litter_rules")) == 2
                                       && v.rig.store->rules() && !v.rig.store->rules()->problem; }));
    v.rig.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return v.rig.cloud().heldCount() == 0; }));
    // The expected outcome is that nothing changes, so there is no condition to wait for. Fifty
    // rounds of the event loop give the late answer time to reach the store and the sheet before
    // both are checked.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->problem().isEmpty());
    EXPECT_FALSE(v.rig.store->rules()->problem.has_value());
    // Choosing Mimi again shows its own sentence.
    sheet->choose(QStringLiteral("me/mimi"));
    // The hold was used up by the first request, so this one is answered normally. The wait is
    // needed because choosing returns before the answer for the new pair is in.
    ASSERT_TRUE(spinUntil([&] { return !sheet->problem().isEmpty(); }));
    EXPECT_EQ(sheet->problem(), QStringLiteral("One of these pets had a litter recently and is resting."));
}

TEST(LitterViews, AskingBacksUpThenAsksAndASheetClosedMeanwhileLetsItFinish)
{
    LitterSheetRig v;
    v.seedShelf();
    {
        auto sheet = v.sheet();
        v.rig.cloud().clearLog();
        sheet->ask();
        // The flag is checked before the event loop runs again, so ask() itself has to set it.
        // That closes the gap in which a second press could ask twice.
        EXPECT_TRUE(sheet->working());
        EXPECT_FALSE(sheet->canAsk());
        ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
        EXPECT_TRUE(sheet->asked());
        EXPECT_TRUE(sheet->problem().isEmpty());
        // The pet's backup is under way before the request goes.
        const QStringList paths = v.rig.account.paths();
        const auto request = paths.indexOf(QStringLiteral("rest/v1/rpc/litter_request"));
        // indexOf gives -1 when no request went out. The test has to stop there, as the search
        // below uses the index as the end of its range.
        ASSERT_GE(request, 0);
        // Only paths before the request are searched: with the request at index 5, entries 0 to 4.
        // A storage upload or an update_pet call counts as backup, and getting the end of that
        // range back means neither came first.
        const auto backedUp = std::find_if(paths.begin(), paths.begin() + request, [](const QString& p) {
            return p.startsWith(QStringLiteral("storage/")) || p.endsWith(QStringLiteral("update_pet"));
        });
        EXPECT_NE(backedUp, paths.begin() + request) << qPrintable(paths.join(u' '));
    }
    {
        SCOPED_TRACE("refused: the sentence, asking again possible");
        // This block relies on the one before it: the first sheet's request for Mimi and Tom is
        // still open in the backend, so the same pair is now refused. The failure ends working()
        // and leaves canAsk() true.
        auto sheet = v.sheet();
        sheet->ask();
        ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
        EXPECT_FALSE(sheet->asked());
        EXPECT_EQ(sheet->problem(), QStringLiteral("One of these pets is already waiting for an answer."));
        EXPECT_TRUE(sheet->canAsk());
    }
    {
        SCOPED_TRACE("closed mid-request");
        // Mimi and Tom are already waiting, so a request that can succeed needs a fresh pair. Kiki
        // is added on Bo's side and Nala is chosen on ours.
        v.rig.backend.addPet(QStringLiteral("user-bo"), QJsonObject{{"id", "pet-kiki"}, {"code", "TP-KIKI"}, {"name", "Kiki"}, {"species", "cat"}});
        auto sheet = v.sheet(LittersRig::friendsCat(QStringLiteral("pet-kiki")));
        sheet->choose(QStringLiteral("me/nala"));
        v.rig.cloud().script(QStringLiteral("rest/v1/rpc/litter_request"), FakeCloud::Script{.hold = true, .times = 1});
        sheet->ask();
        ASSERT_TRUE(spinUntil([&] { return v.rig.cloud().heldCount() == 1; }));
        // The model is destroyed while its request is still held. The new litter can reach the
        // store afterwards only if the running work does not depend on the sheet being alive.
        sheet.reset();
        v.rig.cloud().releaseHeld();
        ASSERT_TRUE(spinUntil([&] {
            // The size is tested before parents[1] is read, as the index is valid only with two
            // parents. The friend's pet is the second one.
            return std::any_of(v.rig.store->litters().begin(), v.rig.store->litters().end(),
                               [](const CloudLitter& l) { return l.parents.size() == 2 && l.parents[1].id == u"pet-kiki"; });
        }));
    }
}

TEST(LitterViews, SayYesIsOneTaskAtATimeAndAClosedCardLetsItFinish)
{
    LittersRig r;
    // Bo's pet asks ours, so the answer lies with the signed-in user. The refresh that follows
    // must finish before litters()[0] is read, because the store learns of the request through it.
    r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-tom"), r.userId(), QStringLiteral("pet-a"));
    run(r.store->refresh());
    LitterViewEnvironment s;
    s.litters = r.store.get();
    auto card = std::make_unique<LitterCardModel>(s);
    card->setLitter(r.store->litters()[0]);
    r.cloud().script(QStringLiteral("functions/v1/api/litter/accept"), FakeCloud::Script{.hold = true, .times = 1});
    card->sayYes();
    EXPECT_TRUE(card->working());
    // The second call comes while the first is still working and has to be dropped. The count of 1
    // is taken once the first request has arrived at the fake cloud, so it cannot pass merely
    // because nothing was sent yet.
    card->sayYes();
    ASSERT_TRUE(spinUntil([&] { return r.cloud().heldCount() == 1; }));
    EXPECT_EQ(r.cloud().count(QStringLiteral("functions/v1/api/litter/accept")), 1);
    card.reset();
    r.cloud().releaseHeld();
    // The card is gone by now, so the change to "born" is read from the store, which has to be
    // updated by the task the card started.
    ASSERT_TRUE(spinUntil([&] { return r.store->litters()[0].status == u"born"; }));
}

// ---- drawn ----

namespace {

// The items named `name` under `item` in the item tree (Repeater-made ones included).
int countLitterItems(QQuickItem* item, const QString& name)
{
    // Hidden items count as well, so a result of 1 says an item exists and not that it can be
    // seen. The item passed in must not be null.
    int n = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countLitterItems(child, name);
    return n;
}

// The first item named `name` under `item` that is shown.
QQuickItem* shownLitterItem(QQuickItem* item, const QString& name)
{
    // isVisible() is false also when a parent is hidden, so a match inside a hidden tile is passed
    // over. The search goes depth first and gives null when nothing matches, which callers must
    // check.
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shownLitterItem(child, name))
            return found;
    return nullptr;
}

void shootLitters(QmlHarness& harness, const QString& name, bool dark)
{
    const QImage shot = harness.grab(UiProbes::shotPath(QStringLiteral("screenshots/litters"), name + (dark ? "-dark" : "-light")));
    ASSERT_FALSE(shot.isNull());
    // The pixel lies near the bottom left corner, inside the margin left by bodies placed at x 20.
    // If it has the background token of the wanted appearance, the picture was really drawn light
    // or dark.
    EXPECT_TRUE(UiProbes::near(shot.pixelColor(2, shot.height() - 2), UiProbes::token(ds::ColorToken::background, dark), 6));
}

// Loads `body` inside a background-coloured rectangle with the rig's stores as context
// properties, runs `check` on it and saves it, light then dark. Whatever the views show then, a
// screen reader reads every text of it.
void drawLitters(LitterSheetRig& v, const QString& name, int width, int height, const QByteArray& body,
                 const std::function<void(QmlHarness&)>& check, const std::map<QString, QVariant>& values = {})
{
    // The check runs twice against the same rig. Views and models are new in each pass, but
    // requests and litters made in the light pass are still there in the dark one, so a check must
    // reset or allow for them.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(qPrintable(name + (dark ? " dark" : " light")));
        DS::shared().setDark(dark);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        QQmlContext* context = harness.engine().rootContext();
        // Context properties have to be in place before loadText(), since the bindings in the body
        // read them while it loads.
        context->setContextProperty(QStringLiteral("testLitters"), v.rig.store.get());
        context->setContextProperty(QStringLiteral("testShelf"), v.rig.shelf.get());
        context->setContextProperty(QStringLiteral("testBackup"), v.rig.backup.get());
        for (const auto& [key, value] : values)
            context->setContextProperty(key, value);
        ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: " + QByteArray::number(width)
                                     + "; height: " + QByteArray::number(height) + "; color: DS.color.background\n" + body + " }"))
            << harness.errors().toStdString();
        // The check comes before the reading test and the picture, so both see the state it leaves
        // behind, such as a sheet that has already asked. An ASSERT failing inside it ends the
        // check alone, not this function.
        check(harness);
        EXPECT_TRUE(UiProbes::readsEveryText(harness.window(), qobject_cast<QQuickItem*>(harness.root())));
        shootLitters(harness, name, dark);
    }
    // DS::shared() outlives this function, so it is set back to light for whatever is drawn next.
    DS::shared().setDark(false);
}

CloudLitter drawnLitter(const char* status, bool askedByMe)
{
    CloudLitter l;
    l.id = QStringLiteral("litter-drawn");
    l.status = QString::fromLatin1(status);
    l.askedByMe = askedByMe;
    l.friendName = QStringLiteral("Bo");
    // Fixed UTC times keep the drawn dates the same on each run. The decision date is filled in
    // for every status, "requested" included.
    l.requestedAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    l.decidedAt = QDateTime(QDate(2026, 5, 2), QTime(9, 0), Qt::UTC);
    CloudPetCard a = LittersRig::friendsCat(QStringLiteral("pet-mimi"));
    a.name = QStringLiteral("Mimi");
    // Our own pet comes first and the friend's second, the same order the request test reads from
    // the store.
    l.parents = {a, LittersRig::friendsCat()};
    return l;
}

CloudLitterKitten drawnKitten(const char* id, const char* name, bool mine, std::optional<QString> state,
                              std::optional<QString> url, bool home = false)
{
    CloudLitterKitten k;
    k.id = QString::fromLatin1(id);
    k.name = QString::fromLatin1(name);
    k.sex = mine ? QStringLiteral("female") : QStringLiteral("male");
    k.mine = mine;
    k.owner = mine ? QStringLiteral("Me") : QStringLiteral("Bo");
    k.home = home;
    k.step = QStringLiteral("step-") + k.id;
    k.state = std::move(state);
    k.url = std::move(url);
    return k;
}

} // namespace

TEST(LitterViews, TheSheetIsDrawnChoosingWithoutCandidatesAskedAndFailed)
{
    LitterSheetRig v;
    v.seedShelf();
    run(v.rig.store->refresh());
    const QByteArray sheet = "LitterSheet { objectName: 'drawnSheet'; x: 20; y: 20; litters: testLitters; shelf: testShelf; "
                             "backup: testBackup; friendValue: testFriend; theirs: testTheirs }";
    CloudFriend bo;
    bo.userId = QStringLiteral("user-bo");
    bo.name = QStringLiteral("Bo");
    const auto values = [&](const CloudPetCard& theirs) {
        return std::map<QString, QVariant>{{QStringLiteral("testFriend"), QVariant::fromValue(bo)},
                                           {QStringLiteral("testTheirs"), QVariant::fromValue(theirs)}};
    };
    // Each pass loads a new sheet, so the model is looked up through the harness every time and
    // must not be kept between drawings. The cast gives null if the property holds another type.
    const auto model = [](QmlHarness& h) {
        return qvariant_cast<LitterSheetModel*>(h.find(QStringLiteral("drawnSheet"))->property("model"));
    };
    drawLitters(v, QStringLiteral("sheet-choosing"), 760, 720, sheet, [&](QmlHarness& h) {
        EXPECT_EQ(model(h)->candidatesForQml().size(), 2);
        EXPECT_EQ(countLitterItems(qobject_cast<QQuickItem*>(h.root()), QStringLiteral("swapMenuButton")), 1);
        EXPECT_TRUE(h.item(QStringLiteral("askButton"))->isEnabled());
        EXPECT_FALSE(h.item(QStringLiteral("askedLabel"))->isVisible());
        // The body sets no size for the sheet, so these are its own measures. With the offset of
        // 20 it ends at 740 across and 684 down, inside the 760 by 720 rectangle.
        EXPECT_EQ(h.item(QStringLiteral("drawnSheet"))->width(), 720);
        EXPECT_EQ(h.item(QStringLiteral("drawnSheet"))->height(), 664);
        EXPECT_EQ(countLitterItems(qobject_cast<QQuickItem*>(h.root()), QStringLiteral("oddsBar")), 4);
    }, values(LittersRig::friendsCat()));

    CloudPetCard dog = LittersRig::friendsCat(QStringLiteral("pet-rexy"));
    dog.species = QStringLiteral("dog");
    drawLitters(v, QStringLiteral("sheet-one-candidate"), 760, 720, sheet, [&](QmlHarness& h) {
        EXPECT_EQ(countLitterItems(qobject_cast<QQuickItem*>(h.root()), QStringLiteral("swapMenuButton")), 0);
        EXPECT_TRUE(h.item(QStringLiteral("askButton"))->isEnabled());
        // Return asks, Escape closes.
        QQuickItem* drawn = h.item(QStringLiteral("drawnSheet"));
        drawn->forceActiveFocus();
        // Key events go to the item with active focus, so the keys below would be lost if they
        // were sent before the sheet has it.
        ASSERT_TRUE(spinUntil([&] { return drawn->hasActiveFocus(); }));
        // The log still holds the light pass's request when the dark pass runs, so the test
        // compares with the count taken just before the key. It checks that one request went out,
        // not whether it was accepted.
        const int asked = v.rig.cloud().count(QStringLiteral("rest/v1/rpc/litter_request"));
        QTest::keyClick(h.window(), Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return v.rig.cloud().count(QStringLiteral("rest/v1/rpc/litter_request")) == asked + 1; }));
        ASSERT_TRUE(spinUntil([&] { return !model(h)->working(); }));
        // The spy must exist before the key is pressed to see the signal. The string form is used
        // because closeRequested is looked up by name on a plain QQuickItem.
        QSignalSpy closing(drawn, SIGNAL(closeRequested()));
        QTest::keyClick(h.window(), Qt::Key_Escape);
        EXPECT_EQ(closing.count(), 1);
    }, values(dog));

    CloudPetCard owl = LittersRig::friendsCat(QStringLiteral("pet-owl"));
    owl.species = QStringLiteral("owl");
    drawLitters(v, QStringLiteral("sheet-no-candidate"), 760, 720, sheet, [&](QmlHarness& h) {
        EXPECT_EQ(countLitterItems(qobject_cast<QQuickItem*>(h.root()), QStringLiteral("swapMenuButton")), 0);
        EXPECT_TRUE(h.item(QStringLiteral("noCandidate"))->isVisible());
        EXPECT_FALSE(h.item(QStringLiteral("askButton"))->isEnabled());
    }, values(owl));

    drawLitters(v, QStringLiteral("sheet-asked"), 760, 720, sheet, [&](QmlHarness& h) {
        LitterSheetModel* m = model(h);
        ASSERT_TRUE(m);
        // Without this the dark pass would be refused, as the light pass has already left Mimi and
        // Tom waiting for an answer.
        v.rig.backend.clearLitters();
        m->ask();
        EXPECT_FALSE(h.item(QStringLiteral("askButton"))->isEnabled()); // disabled while working
        ASSERT_TRUE(spinUntil([&] { return !m->working(); }));
        EXPECT_TRUE(h.item(QStringLiteral("askedLabel"))->isVisible());
        EXPECT_FALSE(h.item(QStringLiteral("askButton"))->isVisible());
        EXPECT_EQ(h.item(QStringLiteral("dismissButton"))->property("text").toString(), QStringLiteral("Done"));
    }, values(LittersRig::friendsCat()));

    drawLitters(v, QStringLiteral("sheet-failed"), 760, 720, sheet, [&](QmlHarness& h) {
        LitterSheetModel* m = model(h);
        ASSERT_TRUE(m);
        // The refusal depends on the order of the drawings: the dark pass of "sheet-asked" leaves
        // Mimi's request open. Moving this drawing before it, or clearing the litters here, would
        // let the request succeed.
        m->ask(); // Mimi is already waiting for an answer
        ASSERT_TRUE(spinUntil([&] { return !m->working(); }));
        EXPECT_TRUE(h.item(QStringLiteral("sheetProblem"))->isVisible());
        EXPECT_TRUE(h.item(QStringLiteral("askButton"))->isEnabled());
    }, values(LittersRig::friendsCat()));
}

TEST(LitterViews, CardsAndTilesAreDrawnInEachState)
{
    LitterSheetRig v;
    // The picture address uses the port of the fake cloud, known only at run time, so the tiles
    // ask that local server.
    const QString picture = QStringLiteral("http://127.0.0.1:%1/storage/v1/object/public/pet-media/none.png").arg(v.rig.cloud().port());
    // The field shown is the object name of an item that must be visible in that state, and accent
    // says whether the card has the soft accent fill.
    struct Case {
        const char* name;
        CloudLitter litter;
        const char* shown;
        bool accent;
    };
    CloudLitter born = drawnLitter("born", true);
    // The five kittens mix ours and Bo's with finished, failed and still submitted pictures. Pip
    // and Bean differ only in that Bean is already home, and these two alone have a picture
    // address.
    born.kittens = {drawnKitten("k1", "Pip", true, QStringLiteral("succeeded"), picture),
                    drawnKitten("k2", "Fig", true, QStringLiteral("failed"), std::nullopt),
                    drawnKitten("k3", "Dot", false, QStringLiteral("submitted"), std::nullopt),
                    drawnKitten("k4", "Bean", true, QStringLiteral("succeeded"), picture, true),
                    drawnKitten("k5", "Miso", false, QStringLiteral("failed"), std::nullopt)};
    const std::vector<Case> cases = {
        {"card-asked", drawnLitter("requested", true), "takeBack", false},
        {"card-to-answer", drawnLitter("requested", false), "sayYes", true},
        {"card-born", born, "kittenGrid", false},
        {"card-declined", drawnLitter("declined", true), "litterStatus", false},
        {"card-expired", drawnLitter("expired", false), "litterStatus", false},
        {"card-taken-back", drawnLitter("cancelled", false), "litterStatus", false},
    };
    for (const Case& c : cases) {
        drawLitters(v, QString::fromLatin1(c.name), 640, c.litter.status == u"born" ? 620 : 140,
                    "LitterCard { objectName: 'drawnCard'; x: 20; y: 20; width: 600; litters: testLitters; litter: testLitter }",
                    [&](QmlHarness& h) {
                        QQuickItem* shown = h.item(QString::fromUtf8(c.shown));
                        ASSERT_TRUE(shown);
                        EXPECT_TRUE(shown->isVisible());
                        const QColor fill = h.item(QStringLiteral("drawnCard"))->property("color").value<QColor>();
                        // Comparing the two booleans checks both directions: the card to answer
                        // must have the accent fill, and the other five must not.
                        EXPECT_EQ(fill == DS::shared().color()->accentSoft(), c.accent);
                        if (c.litter.status != u"requested") {
                            // The button may be absent or merely hidden, and both are fine. The
                            // first half guards the isVisible() call against null.
                            EXPECT_FALSE(h.item(QStringLiteral("sayYes")) && h.item(QStringLiteral("sayYes"))->isVisible());
                        }
                        if (c.litter.status == u"born") {
                            EXPECT_EQ(countLitterItems(qobject_cast<QQuickItem*>(h.root()), QStringLiteral("kittenTile")), 5);
                            // The name field of a kitten to bring home is the design system's:
                            // its sunken well and outline in either appearance.
                            QQuickItem* field = shownLitterItem(qobject_cast<QQuickItem*>(h.root()), QStringLiteral("kittenName"));
                            ASSERT_TRUE(field);
                            const bool dark = DS::shared().dark();
                            const QImage shot = h.grab();
                            // The sample lies 5 pixels in from the left edge at half height, so a
                            // field 30 high is read at (5, 15). mapToScene turns that into window
                            // coordinates, which match the grabbed picture.
                            const QPointF inWell = field->mapToScene(QPointF(5, field->height() / 2));
                            EXPECT_TRUE(UiProbes::near(shot.pixelColor(inWell.toPoint()),
                                                       UiProbes::token(ds::ColorToken::surfaceSunken, dark), 4));
                            // The outline: a pixel row at the field's top edge.
                            const QPointF top = field->mapToScene(QPointF(field->width() / 2, 0));
                            bool outlined = false;
                            // The edge can fall between pixels, so three rows are tried: a top at
                            // 40.5 gives rows 39, 40 and 41. One match is enough, and the wide
                            // tolerance of 16 allows for a softened line.
                            for (int y = int(top.y()) - 1; y <= int(top.y()) + 1; ++y)
                                outlined = outlined || UiProbes::near(shot.pixelColor(int(top.x()), y),
                                                                      UiProbes::token(ds::ColorToken::fieldBorder, dark), 16);
                            EXPECT_TRUE(outlined);
                        }
                    },
                    {{QStringLiteral("testLitter"), QVariant::fromValue(c.litter)}});
    }
}

TEST(LitterViews, FriendRowsAndPetCardsAreDrawnAndTheirLitterWaysMeet)
{
    LitterSheetRig v;
    CloudFriend nameless;
    nameless.userId = QStringLiteral("user-x");
    nameless.pets.resize(3);
    // The bond has to be created before its level is set, since reaching into an empty optional is
    // undefined. Bo below gets neither bond nor pets, which gives the "0 pets" description without
    // a level.
    nameless.bond = CloudFriendBond{};
    nameless.bond->level = 2;
    CloudFriend bo;
    bo.userId = QStringLiteral("user-bo");
    bo.name = QStringLiteral("Bo");
    CloudPetCard tom = LittersRig::friendsCat();
    CloudPetCard otter = LittersRig::friendsCat(QStringLiteral("pet-otto"));
    otter.name = QStringLiteral("Otto");
    otter.species = QStringLiteral("sea otter");
    const QByteArray body =
        "Column { x: 20; y: 20; spacing: 12\n"
        "FriendRow { objectName: 'rowSelected'; width: 300; friend: testNameless; selected: true }\n"
        "FriendRow { objectName: 'rowPlain'; width: 300; friend: testBo }\n"
        "Row { spacing: 12\n"
        "FriendPetCard { objectName: 'cardTom'; pet: testTom; cardWidth: 111; property int litters: 0; onLitter: litters += 1 }\n"
        "FriendPetCard { objectName: 'cardOtto'; pet: testOtter } } }";
    drawLitters(v, QStringLiteral("friends-rows-and-cards"), 360, 400, body, [&](QmlHarness& h) {
        QQuickItem* selected = h.item(QStringLiteral("rowSelected"));
        QQuickItem* plain = h.item(QStringLiteral("rowPlain"));
        ASSERT_TRUE(selected && plain);
        EXPECT_EQ(selected->property("displayName").toString(), QStringLiteral("Somebody"));
        EXPECT_EQ(countLitterItems(selected, QStringLiteral("bondHearts")), 1);
        EXPECT_EQ(countLitterItems(plain, QStringLiteral("bondHearts")), 1); // present, hidden below level 1
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(selected);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->state().selected);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(plain)->state().selected);
        // Each row is named by the friend and describes their pets and, from level 1, the level.
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Somebody"));
        EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("3 pets, Friendship level 2"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->text(QAccessible::Description), QStringLiteral("0 pets"));
        // The hearts inside the row do not say the level again.
        EXPECT_TRUE(UiProbes::spokenTwice(a).isEmpty()) << UiProbes::spokenTwice(a).join(QStringLiteral(", ")).toStdString();
        // The selected row lies on the selection fill, the plain one on the page.
        const bool dark = DS::shared().dark();
        const QColor page = UiProbes::token(ds::ColorToken::background, dark);
        const QImage shot = h.grab();
        struct RowFill {
            QQuickItem* row;
            QColor expected;
        };
        // The selection colour is laid over the page colour to get what the eye sees, while the
        // plain row is expected to add nothing to the page.
        for (const RowFill& r : {RowFill{selected, UiProbes::over(ds::toColor(ds::resolve(ds::selection, dark)), page)},
                                 RowFill{plain, page}}) {
            SCOPED_TRACE(r.row->objectName().toStdString());
            // The sample is 4 pixels from the right edge at half height, x 296 in a row 300 wide,
            // to meet the row's fill and not its text.
            const QPoint margin = r.row->mapToScene(QPointF(r.row->width() - 4, r.row->height() / 2)).toPoint();
            EXPECT_TRUE(UiProbes::near(shot.pixelColor(margin), r.expected, 2));
        }
        QQuickItem* card = h.item(QStringLiteral("cardTom"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->property("wellHeight").toInt(), 93);
        // The round button and the menu entry call the one closure.
        ASSERT_TRUE(h.click(QStringLiteral("litterButton")));
        EXPECT_EQ(card->property("litters").toInt(), 1);
        QObject* entry = card->findChild<QObject*>(QStringLiteral("haveALitter"));
        ASSERT_TRUE(entry);
        // Emitting the entry's signal by name runs its handler without opening the menu. The
        // counter then goes from 1, left by the button, to 2.
        QMetaObject::invokeMethod(entry, "triggered");
        EXPECT_EQ(card->property("litters").toInt(), 2);
        EXPECT_EQ(h.item(QStringLiteral("cardOtto"))->findChild<QQuickItem*>(QStringLiteral("petSpecies"))->property("text").toString(),
                  QStringLiteral("Sea Otter"));
    },
                {{QStringLiteral("testNameless"), QVariant::fromValue(nameless)},
                 {QStringLiteral("testBo"), QVariant::fromValue(bo)},
                 {QStringLiteral("testTom"), QVariant::fromValue(tom)},
                 {QStringLiteral("testOtter"), QVariant::fromValue(otter)}});
}
