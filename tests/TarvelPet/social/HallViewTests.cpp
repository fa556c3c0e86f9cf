// The Adoption Hall's views over the fake backend: the listing page, the rehome sheet and the
// hall page as values (what each button does and shows), then drawn offscreen, light and dark,
// with PNGs in screenshots/hall.

#include "HallRig.h"

#include "cloud/AuthGate.h"
#include "social/view/AdoptionHallModel.h"
#include "social/view/ListingPageModel.h"
#include "social/view/RehomeSheetModel.h"
#include "ui/DS.h"
#include "ui/FocusReturn.h"
#include "ui/TarvelIconProvider.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include <QJsonArray>
#include <QMutex>
#include <QAccessible>
#include <QTest>
#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <string>

using namespace TarvelKit;

namespace {

// The warnings Qt logs while it lives (QML's own: binding loops, type errors), for tests that
// fail on any of them.
class HallWarningLines {
public:
    HallWarningLines()
    {
        QMutexLocker lock(&s_mutex);
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            {
                QMutexLocker lock(&s_mutex);
                if (s_lines && type != QtDebugMsg && type != QtInfoMsg)
                    s_lines->append(text);
            }
            if (s_previous)
                s_previous(type, context, text);
        });
    }
    ~HallWarningLines()
    {
        qInstallMessageHandler(s_previous);
        QMutexLocker lock(&s_mutex);
        s_lines = nullptr;
    }
    HallWarningLines(const HallWarningLines&) = delete;
    HallWarningLines& operator=(const HallWarningLines&) = delete;

    // The lines that come from the app's QML files.
    QStringList fromQml() const
    {
        QMutexLocker lock(&s_mutex);
        return m_lines.filter(QStringLiteral("qrc:/qt/qml/TarvelPet/"));
    }

private:
    QStringList m_lines;
    static inline QMutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// Every item named `name` in the drawn tree under `item` (a Repeater's items are no QObject
// children), in tree order.
QList<QQuickItem*> hallItemsNamed(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> found;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found.append(hallItemsNamed(child, name));
    return found;
}

// The hall rig with a sign-in gate over its account and the three view models on it.
struct HallViewRig {
    HallRig rig;
    AuthGate gate{[this] { return rig.account.account->state() == CloudAccount::State::active; }};

    explicit HallViewRig(bool signIn = true) : rig(signIn) {}

    std::unique_ptr<ListingPageModel> page(const CloudPetListing& listing)
    {
        ListingPageEnvironment e;
        e.hall = rig.store.get();
        e.account = rig.account.account.get();
        e.gate = &gate;
        e.client = rig.account.rig.client.get();
        e.speciesName = [](const QString& id) -> std::optional<QString> {
            return id == u"cat" ? std::optional<QString>(QStringLiteral("Cat")) : std::nullopt;
        };
        auto model = std::make_unique<ListingPageModel>(std::move(e));
        model->setListing(listing);
        return model;
    }

    // The hall page; `demoPet` gives the official tiles' demo pet (unset: the app's demo cat).
    std::unique_ptr<AdoptionHallModel> hallPage(std::function<QString()> demoPet = {})
    {
        AdoptionHallEnvironment e;
        e.hall = rig.store.get();
        e.account = rig.account.account.get();
        e.gate = &gate;
        e.client = rig.account.rig.client.get();
        e.demoPetFolder = std::move(demoPet);
        return std::make_unique<AdoptionHallModel>(std::move(e));
    }

    std::unique_ptr<RehomeSheetModel> sheet(const ObjectPackage& pet)
    {
        auto model = std::make_unique<RehomeSheetModel>(*rig.store, *rig.shelf);
        model->setPetId(pet.manifest.id.rawValue);
        return model;
    }

    // Bo's kitten Kit for 500 and the user's own Mochi (not on this computer) for 700, loaded.
    void seedHall()
    {
        rig.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 500,
                   QJsonObject{{"parents", QJsonArray{"pet-tom"}}, {"sex", "female"}, {"breed", "Tabby"}});
        rig.hall.addListing(rig.userId(), QStringLiteral("pet-far"), 700, QStringLiteral("Purrs a lot."),
                            QJsonObject{{"name", "Far"}, {"sex", "other"}});
        run(rig.store->refresh());
    }

    CloudPetListing listing(const QString& petId) const
    {
        for (const CloudPetListing& l : rig.store->listings())
            if (l.pet.id == petId)
                return l;
        ADD_FAILURE() << "no listing of " << qPrintable(petId);
        return {};
    }
};

// ---- the listing page ----

TEST(HallViews, TheListingPagesActionFollowsSignInCoinsAndOwnership)
{
    {
        SCOPED_TRACE("signed out: only the prompt, no request");
        HallViewRig v;
        v.seedHall();
        auto page = v.page(v.listing(QStringLiteral("pet-kit")));
        run(v.rig.account.account->signOut());
        v.rig.account.rig.cloud.clearLog();
        page->askToAdopt();
        ASSERT_TRUE(v.gate.prompting());
        EXPECT_EQ(v.gate.prompt()->title, QStringLiteral("Sign in to adopt"));
        EXPECT_FALSE(page->confirming());
        EXPECT_TRUE(page->shortfallLine().isEmpty());
        EXPECT_TRUE(v.rig.calls().isEmpty());
    }
    struct Case {
        const char* name;
        qint64 coins;
        QString shortfallLine;
        bool confirms;
    };
    const std::vector<Case> cases = {
        {"short of coins", 120, QStringLiteral("You need 380 more paw coins. Get them in Account."), false},
        {"one coin short", 499, QStringLiteral("You need one more paw coin. Get it in Account."), false},
        {"exactly enough", 500, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallViewRig v;
        v.rig.account.user().coins = c.coins;
        v.rig.account.refresh();
        v.seedHall();
        auto page = v.page(v.listing(QStringLiteral("pet-kit")));
        EXPECT_EQ(page->action(), QStringLiteral("adopt"));
        EXPECT_EQ(page->shortfallLine(), c.shortfallLine);
        page->askToAdopt();
        EXPECT_EQ(page->confirming(), c.confirms);
        EXPECT_EQ(page->problem(), c.shortfallLine);
        EXPECT_FALSE(v.gate.prompting());
    }
}

TEST(HallViews, TheListingPagesFactsShowAsWrittenAndOnlyKnownSexes)
{
    HallViewRig v;
    v.seedHall();
    auto kit = v.page(v.listing(QStringLiteral("pet-kit")));
    EXPECT_EQ(kit->kindText(), QStringLiteral("Cat \u00B7 Tabby"));
    EXPECT_EQ(kit->sexText(), QStringLiteral("Female"));
    EXPECT_EQ(kit->listedBy(), QStringLiteral("Bo"));
    EXPECT_EQ(kit->movesText(), QStringLiteral("Sleeps and breathes; learns moves with you"));
    auto far = v.page(v.listing(QStringLiteral("pet-far")));
    EXPECT_EQ(far->sexText(), QString()); // "other" is no sex the page names
    EXPECT_EQ(far->listedBy(), QStringLiteral("you"));
    EXPECT_EQ(far->noteText(), QStringLiteral("\u201CPurrs a lot.\u201D"));
    EXPECT_EQ(far->action(), QStringLiteral("takeDown"));

    CloudPetListing odd = v.listing(QStringLiteral("pet-kit"));
    odd.pet.name = QStringLiteral("%2 <b>x</b>");
    odd.seller = QStringLiteral("%1");
    auto shown = v.page(odd);
    EXPECT_EQ(shown->dialogTitle(), QStringLiteral("Adopt %2 <b>x</b> for 500 paw coins?"));
    EXPECT_EQ(shown->dialogMessage(), QStringLiteral("It comes to your Tarvel and leaves %1's for good."));
}

TEST(HallViews, TakingDownAListingOfAPetNotOnThisComputerUnlistsItByItsCloudId)
{
    HallViewRig v;
    v.seedHall();
    auto page = v.page(v.listing(QStringLiteral("pet-far")));
    bool closed = false;
    QObject::connect(page.get(), &ListingPageModel::back, [&] { closed = true; });
    v.rig.account.rig.cloud.clearLog();
    page->takeDown();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(v.rig.calls(), (QStringList{"unlist_pet", "pet_listings"}));
    EXPECT_EQ(v.rig.requestsTo(QStringLiteral("unlist_pet"))[0].json(), (QJsonObject{{"p_pet", "pet-far"}}));
    EXPECT_EQ(v.rig.store->listings().size(), 1u);
}

TEST(HallViews, AnAdoptionThatStandsWithoutThePetShowsItsSentenceAndNoAdoptButton)
{
    HallViewRig v;
    v.rig.account.user().coins = 1000;
    v.rig.account.refresh();
    v.seedHall();
    // Bo's saved copy is gone from the vault: the coins go, the pet cannot come.
    for (const FakeBackupBackend::File& f : v.rig.saved.pets(QStringLiteral("user-bo")).at(QStringLiteral("pet-kit")).files)
        if (f.kind == u"package")
            v.rig.account.rig.cloud.putObject(QStringLiteral("pet-vault"), f.path, "not a zip");
    auto page = v.page(v.listing(QStringLiteral("pet-kit")));
    page->askToAdopt();
    ASSERT_TRUE(page->confirming());
    page->adopt();
    EXPECT_TRUE(page->working());
    ASSERT_TRUE(spinUntil([&] { return !page->working(); }));
    EXPECT_FALSE(page->adopted());
    EXPECT_TRUE(page->notHome());
    EXPECT_EQ(page->action(), QStringLiteral("notHome"));
    EXPECT_TRUE(page->problem().startsWith(CloudHall::notArrivedSentence()));
    EXPECT_TRUE(page->shortfallLine().isEmpty());
    // A second press asks nothing more of the backend.
    v.rig.account.rig.cloud.clearLog();
    page->adopt();
    EXPECT_FALSE(page->working());
    EXPECT_TRUE(v.rig.calls().isEmpty());
}

TEST(HallViews, AnAdoptionEndingAfterItsPageWentWritesNothingAndStillFinishes)
{
    HallViewRig v;
    v.rig.account.user().coins = 1000;
    v.rig.account.refresh();
    v.seedHall();
    auto page = v.page(v.listing(QStringLiteral("pet-kit")));
    v.rig.account.rig.cloud.script(QStringLiteral("functions/v1/api/market/adopt-pet"), FakeCloud::Script{.hold = true, .times = 1});
    page->adopt();
    ASSERT_TRUE(spinUntil([&] { return v.rig.account.rig.cloud.heldCount() == 1; }));
    const int templates = v.rig.shelf->templateCount();
    page.reset();
    v.rig.account.rig.cloud.releaseHeld();
    // The adoption runs to its end (the pet arrives, the hall reloads) with nobody to tell.
    ASSERT_TRUE(spinUntil([&] { return v.rig.shelf->templateCount() == templates + 1; }));
    ASSERT_TRUE(spinUntil([&] { return v.rig.store->listings().size() == 1; }));
}

// Adopt pressed with the keys and confirmed with Return: the question closes while the adoption it
// asked for turns Adopt off, and the keys go to the control beside it on the pet's page (its way
// back to the hall), never on to the top of the page around it, where they stay once the pet is home.
TEST(HallViews, TheKeysStayOnThePetsPageAfterAdoptWithTheKeys)
{
    HallViewRig v;
    v.rig.account.user().coins = 1000;
    v.rig.account.refresh();
    v.seedHall();
    auto page = v.page(v.listing(QStringLiteral("pet-kit")));
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("pageModel"), page.get());
    // As on the Market: the page's own header ("Yours") above the hall's pet page.
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 700\n"
                                 "Item { id: home; objectName: \"home\"; anchors.fill: parent\n"
                                 "Column { x: 20; width: 714\n"
                                 "DSButton { objectName: \"yours\"; text: \"Yours\" }\n"
                                 "ListingPage { width: 714; model: pageModel } } } }"))
        << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The page is put in the window after it was made: its home is named now.
    FocusReturn::setHome(harness.item(QStringLiteral("home")));
    const auto focusedName = [&] {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : std::string("nothing");
    };
    QQuickItem* adopt = harness.item(QStringLiteral("listingAdopt"));
    QQuickItem* back = harness.item(QStringLiteral("listingBack"));
    ASSERT_TRUE(adopt && back);
    adopt->forceActiveFocus(Qt::TabFocusReason);
    v.rig.account.rig.cloud.script(QStringLiteral("functions/v1/api/market/adopt-pet"), FakeCloud::Script{.hold = true, .times = 1});
    QTest::keyClick(window, Qt::Key_Space);
    QObject* question = harness.find(QStringLiteral("listingConfirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->property("opened").toBool(); }, 60000));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(page->working());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == back; }, 60000))
        << "while it is adopted the keys are on " << focusedName();
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window->activeFocusItem(), back) << "while it is adopted the keys went on to " << focusedName();
    EXPECT_TRUE(back->property("visualFocus").toBool()) << "no ring on the way back";

    ASSERT_TRUE(spinUntil([&] { return v.rig.account.rig.cloud.heldCount() == 1; }));
    v.rig.account.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return !page->working(); }));
    ASSERT_TRUE(page->adopted()) << qPrintable(page->problem());
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window->activeFocusItem(), back) << "once it is home the keys are on " << focusedName();
}

// ---- the rehome sheet ----

TEST(HallViews, TheRehomeSheetListsOnlyPricesInRangeAndSendsThemAsTyped)
{
    HallViewRig v;
    const ObjectPackage pet = v.rig.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    auto sheet = v.sheet(pet);
    EXPECT_EQ(sheet->price(), 700);
    EXPECT_EQ(sheet->payoutLine(), QStringLiteral("You get 630 after TarvelPet's 10%"));
    EXPECT_EQ(sheet->listedPrice(), -1);
    struct Case {
        const char* typed;
        bool canList;
    };
    const Case cases[] = {{"99", false}, {"100", true}, {"150", true}, {"50000", true}, {"50001", false},
                          {"", false},   {"cat", false}, {"-100", false}};
    for (const Case& c : cases) {
        sheet->setPriceText(QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->canList(), c.canList) << c.typed;
        EXPECT_EQ(sheet->priceText(), QString::fromUtf8(c.typed)); // nothing clamps what is typed
    }
    // The − / + pair steps by 100 within the range.
    sheet->setPriceText(QStringLiteral("49950"));
    sheet->stepUp();
    EXPECT_EQ(sheet->price(), 50000);
    EXPECT_FALSE(sheet->canStepUp());
    sheet->setPriceText(QStringLiteral("150"));
    sheet->stepDown();
    EXPECT_EQ(sheet->price(), 100);
    EXPECT_FALSE(sheet->canStepDown());

    // A refused listing keeps what was typed and says why; a listing as typed closes the sheet.
    bool closed = false;
    QObject::connect(sheet.get(), &RehomeSheetModel::close, [&] { closed = true; });
    v.rig.account.user().adopted[QStringLiteral("offer-milo")] = QStringLiteral("pet-mochi"); // an official pet
    sheet->setPriceText(QStringLiteral("150"));
    sheet->list();
    EXPECT_TRUE(sheet->working());
    EXPECT_FALSE(sheet->canList());
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    EXPECT_EQ(sheet->problem(), QStringLiteral("An official pet can't be passed on."));
    EXPECT_FALSE(closed);
    EXPECT_EQ(sheet->priceText(), QStringLiteral("150"));
    v.rig.account.user().adopted.clear();
    v.rig.account.rig.cloud.clearLog();
    sheet->list();
    EXPECT_TRUE(sheet->problem().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    const auto sent = v.rig.requestsTo(QStringLiteral("list_pet"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json().value(QStringLiteral("p_price")).toInteger(), 150);
    EXPECT_EQ(sent[0].json().value(QStringLiteral("p_note")).toString(), QString());
    EXPECT_EQ(sheet->listedPrice(), 150);
    EXPECT_EQ(sheet->listedLine(), QStringLiteral("Mochi is in the Adoption Hall for 150 paw coins."));
}

// A listing that went through is told on the page that opened the sheet as the sheet closes; a
// refused one is not.
TEST(HallViews, AListingThatWentThroughIsToldAsTheSheetCloses)
{
    HallViewRig v;
    const ObjectPackage pet = v.rig.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    auto sheet = v.sheet(pet);
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("sheetModel"), sheet.get());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { id: root; width: 600; height: 600\n"
                                 "property var said: []\n"
                                 "RehomeSheet { model: sheetModel; say: (note) => root.said = root.said.concat("
                                 "[note.text + (note.isProblem ? ' (problem)' : '')]) } }"))
        << harness.errors().toStdString();
    QObject* popup = harness.find(QStringLiteral("rehomeSheet"));
    ASSERT_TRUE(popup);
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    const auto said = [&] { return harness.root()->property("said").toStringList(); };

    v.rig.account.user().adopted[QStringLiteral("offer-milo")] = QStringLiteral("pet-mochi"); // refused
    sheet->list();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    EXPECT_FALSE(sheet->problem().isEmpty());
    EXPECT_EQ(said(), QStringList());
    EXPECT_TRUE(popup->property("opened").toBool());

    v.rig.account.user().adopted.clear();
    sheet->list();
    ASSERT_TRUE(spinUntil([&] { return !said().isEmpty(); }));
    EXPECT_EQ(said(), QStringList{QStringLiteral("Mochi is in the Adoption Hall now, for 700 paw coins.")});
    ASSERT_TRUE(spinUntil([&] { return !popup->property("visible").toBool(); }));
}

// The sheet opens with the keys in its price, so that a price typed at once lands there. List
// pressed with Space is turned off while the listing is sent, and a refusal gives the keys back to
// it, not to the sheet's close button (whose next Space would close the sheet).
TEST(HallViews, TheRehomeSheetKeepsTheKeysWhereThePersonIs)
{
    HallViewRig v;
    const ObjectPackage pet = v.rig.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    auto sheet = v.sheet(pet);
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("sheetModel"), sheet.get());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { id: root; width: 600; height: 600\n"
                                 "Item { id: home; objectName: \"home\"; anchors.fill: parent }\n"
                                 "Component.onCompleted: FocusReturn.setHome(home)\n"
                                 "RehomeSheet { model: sheetModel } }"))
        << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QObject* popup = harness.find(QStringLiteral("rehomeSheet"));
    ASSERT_TRUE(popup);
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    const auto focusedName = [&] {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : std::string("nothing");
    };
    QQuickItem* price = UiProbes::findItem(window->contentItem(), QStringLiteral("rehomePrice"));
    ASSERT_TRUE(price);
    EXPECT_TRUE(QTest::qWaitFor([&] { return price->hasActiveFocus(); }, 60000)) << "the sheet opened with the focus on "
                                                                                 << focusedName();

    QQuickItem* list = UiProbes::findItem(window->contentItem(), QStringLiteral("rehomeList"));
    ASSERT_TRUE(list);
    list->forceActiveFocus(Qt::TabFocusReason);
    v.rig.account.user().adopted[QStringLiteral("offer-milo")] = QStringLiteral("pet-mochi"); // refused
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(sheet->working());
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    EXPECT_FALSE(sheet->problem().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasActiveFocus(); }, 60000))
        << "after the refusal the focus is on " << focusedName();
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window->activeFocusItem(), list) << focusedName();
    EXPECT_TRUE(list->property("visualFocus").toBool()) << "no ring on List";
    // The next Space lists again, and the sheet stays until it goes through.
    v.rig.account.user().adopted.clear();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(popup->property("opened").toBool());
    ASSERT_TRUE(spinUntil([&] { return sheet->listedPrice() == 700; }));
}

// From the price, Tab goes to the note: a note typed there (spaces and all) is the note, and the
// price stays as it was. The stepper's buttons are no Tab stops; Up and Down in the price step it.
TEST(HallViews, TheRehomeSheetsKeysNeverChangeThePriceUnasked)
{
    HallViewRig v;
    const ObjectPackage pet = v.rig.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    auto sheet = v.sheet(pet);
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("sheetModel"), sheet.get());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 600; height: 600\n"
                                 "RehomeSheet { model: sheetModel } }"))
        << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QObject* popup = harness.find(QStringLiteral("rehomeSheet"));
    ASSERT_TRUE(popup);
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    const auto focusedName = [&] {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : std::string("nothing");
    };
    QQuickItem* price = UiProbes::findItem(window->contentItem(), QStringLiteral("rehomePrice"));
    QQuickItem* note = UiProbes::findItem(window->contentItem(), QStringLiteral("rehomeNote"));
    ASSERT_TRUE(price && note);
    ASSERT_TRUE(QTest::qWaitFor([&] { return price->hasActiveFocus(); }, 60000)) << focusedName();
    ASSERT_EQ(sheet->priceText(), QStringLiteral("700"));

    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), note) << "Tab from the price went to " << focusedName();
    for (const char key : std::string("Loves the window"))
        QTest::keyClick(window, key);
    EXPECT_EQ(sheet->note(), QStringLiteral("Loves the window"));
    EXPECT_EQ(sheet->priceText(), QStringLiteral("700")) << "typing the note changed the price";

    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->activeFocusItem(), price) << "Shift+Tab from the note went to " << focusedName();
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(sheet->priceText(), QStringLiteral("800"));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(sheet->priceText(), QStringLiteral("600"));
    EXPECT_EQ(price->property("text").toString(), QStringLiteral("600"));
}

// ---- the hall page ----

TEST(HallViews, TheHallShowsEachChoiceAndTheOfficialPetsPrices)
{
    HallViewRig v;
    auto hall = v.hallPage();
    EXPECT_FALSE(hall->loaded());
    v.seedHall();
    run(v.rig.account.account->loadAdoptables());
    struct Case {
        const char* showing;
        int shown;
        const char* symbol;
        QString title;
    };
    const Case cases[] = {
        {"everyone", 2, "heart", QStringLiteral("No pets waiting right now")},
        {"kittens", 1, "baby", QStringLiteral("No pets waiting right now")},
        {"mine", 1, "heart", QStringLiteral("Nothing listed by you")},
    };
    for (const Case& c : cases) {
        hall->setShowing(QString::fromUtf8(c.showing));
        EXPECT_EQ(hall->shown().size(), c.shown) << c.showing;
        EXPECT_EQ(hall->listingCount(), 2);
        EXPECT_EQ(hall->emptySymbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(hall->emptyTitle(), c.title);
    }
    const QVariantList officials = hall->officials();
    ASSERT_EQ(officials.size(), 2);
    EXPECT_EQ(officials[0].toMap().value("priceText").toString(), QStringLiteral("Free · once each"));
    EXPECT_TRUE(officials[0].toMap().value("buttonEnabled").toBool());
    EXPECT_NE(officials[1].toMap().value("priceText").toString(), QStringLiteral("Free · once each"));
    EXPECT_TRUE(officials[1].toMap().value("priceText").toString().contains(QStringLiteral("4.99")));
    EXPECT_FALSE(officials[1].toMap().value("buttonEnabled").toBool()); // 499 cents: no purchase here
    // A disabled "Adopt" says why; an enabled one needs no word.
    EXPECT_EQ(officials[0].toMap().value("adoptNote").toString(), QString());
    EXPECT_EQ(officials[1].toMap().value("adoptNote").toString(),
              QStringLiteral("Pets with a price can't be adopted in the app yet; free ones can."));
    EXPECT_FALSE(officials[0].toMap().value("explainer").toString().contains(QStringLiteral("every move")))
        << "the Hall does not know how many moves it knows";

    // Opening a card follows the store's newest copy; going back keeps the choice.
    hall->setShowing(QStringLiteral("kittens"));
    hall->open(v.listing(QStringLiteral("pet-kit")).id);
    ASSERT_NE(hall->listingPage(), nullptr);
    EXPECT_EQ(hall->listingPage()->listing().priceCoins, 500);
    hall->back();
    EXPECT_EQ(hall->listingPage(), nullptr);
    EXPECT_EQ(hall->showing(), QStringLiteral("kittens"));
}

// The open listing's page shows what the hall holds now: the pet listed again from its home's
// "Find It a New Home" sheet (a new listing, at a new price) replaces the old one on the open
// page, drawn as well as in the model; once the pet is out of the hall the page says so and
// offers neither "Adopt" nor "Take It Down". Bo's kitten, adopted by somebody else, goes the same
// way.
TEST(HallViews, TheOpenListingPageFollowsTheHallsListings)
{
    HallViewRig v;
    const ObjectPackage pet = v.rig.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    v.seedHall();
    auto sheet = v.sheet(pet);
    sheet->setPriceText(QStringLiteral("700"));
    sheet->list();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    ASSERT_EQ(sheet->listedPrice(), 700) << qPrintable(sheet->problem());

    auto hall = v.hallPage();
    hall->setShowing(QStringLiteral("mine"));
    const CloudPetListing first = v.listing(QStringLiteral("pet-mochi"));
    hall->open(first.id);
    ListingPageModel* page = hall->listingPage();
    ASSERT_TRUE(page);

    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("hallModel"), hall.get());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 900; "
                                 "color: DS.color.background\n"
                                 "AdoptionHall { x: 20; y: 20; width: 700; model: hallModel } }"))
        << harness.errors().toStdString();
    const auto shown = [&](const char* name) {
        QQuickItem* item = harness.item(QString::fromUtf8(name));
        return item && item->isVisible();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("listingTakeDown"); }, 60000));
    const auto pricesShown = [&] {
        QStringList out;
        for (QQuickItem* amount : hallItemsNamed(harness.item(QStringLiteral("listingPage")), QStringLiteral("pawAmount")))
            out.append(amount->property("amount").toString());
        return out;
    };

    // Taken down and listed again for 900 with a note, from the pet's own sheet.
    sheet->takeDown();
    ASSERT_TRUE(spinUntil([&] { return sheet->listedPrice() == -1; }));
    sheet->setPriceText(QStringLiteral("900"));
    sheet->setNote(QStringLiteral("Loves the window."));
    sheet->list();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    ASSERT_EQ(sheet->listedPrice(), 900) << qPrintable(sheet->problem());
    const CloudPetListing second = v.listing(QStringLiteral("pet-mochi"));
    ASSERT_NE(second.id, first.id) << "the hall gives a listing listed again a new id";

    ASSERT_EQ(hall->listingPage(), page) << "the same page stays open";
    EXPECT_EQ(page->listing().id, second.id);
    EXPECT_EQ(page->listing().priceCoins, 900);
    EXPECT_EQ(page->noteText(), QStringLiteral("\u201CLoves the window.\u201D"));
    EXPECT_EQ(hall->openListing().value<CloudPetListing>().id, second.id);
    EXPECT_EQ(page->action(), QStringLiteral("takeDown"));
    EXPECT_FALSE(page->gone());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pricesShown().contains(QStringLiteral("900")); }, 60000))
        << pricesShown().join(u',').toStdString();
    EXPECT_FALSE(pricesShown().contains(QStringLiteral("700")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.item(QStringLiteral("listingNote"))->property("text").toString()
                                             == QStringLiteral("\u201CLoves the window.\u201D"); }, 60000));

    // Taken down for good: the page says so, with no action but the way back.
    sheet->takeDown();
    ASSERT_TRUE(spinUntil([&] { return sheet->listedPrice() == -1; }));
    EXPECT_TRUE(page->gone());
    EXPECT_EQ(page->action(), QStringLiteral("gone"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("listingGone"); }, 60000));
    EXPECT_FALSE(shown("listingTakeDown"));
    EXPECT_FALSE(shown("listingAdopt"));
    EXPECT_TRUE(shown("listingBack"));
    hall->back();

    // Bo's kitten, open here, goes to somebody else: no "Adopt" left, and none to confirm.
    v.rig.account.user().coins = 2000;
    v.rig.account.refresh();
    hall->setShowing(QStringLiteral("everyone"));
    hall->open(v.listing(QStringLiteral("pet-kit")).id);
    ListingPageModel* kit = hall->listingPage();
    ASSERT_TRUE(kit);
    kit->askToAdopt();
    ASSERT_TRUE(kit->confirming());
    v.rig.hall.removeListingOf(QStringLiteral("pet-kit"));
    run(v.rig.store->refresh());
    EXPECT_TRUE(kit->gone());
    EXPECT_FALSE(kit->confirming());
    EXPECT_EQ(kit->action(), QStringLiteral("gone"));
    EXPECT_EQ(kit->shortfallLine(), QString());
    v.rig.account.rig.cloud.clearLog();
    kit->adopt();
    kit->askToAdopt();
    EXPECT_FALSE(kit->confirming());
    EXPECT_TRUE(v.rig.requestsTo(QStringLiteral("market/adopt-pet")).empty());
    // Listed again, it comes back to the page.
    v.rig.hall.addListing(QStringLiteral("user-bo"), QStringLiteral("pet-kit"), 650, QString());
    run(v.rig.store->refresh());
    EXPECT_FALSE(kit->gone());
    EXPECT_EQ(kit->listing().priceCoins, 650);
    EXPECT_EQ(kit->action(), QStringLiteral("adopt"));
}

// The hall sends its first listings only: a pet pushed past them is not gone, while one missing
// from a hall that fits in the page is.
TEST(HallViews, AListingPastTheFirstPageIsNotGone)
{
    struct Case {
        const char* name;
        int othersAhead; // the user's own listings, which the hall sends first
        bool gone;
    };
    const Case cases[] = {
        {"the hall is fuller than one page", CloudHall::listingLimit, false},
        {"the whole hall fits in the page", CloudHall::listingLimit - 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallViewRig v;
        v.seedHall();
        auto page = v.page(v.listing(QStringLiteral("pet-kit")));
        ASSERT_EQ(page->action(), QStringLiteral("adopt"));
        v.rig.hall.removeListingOf(QStringLiteral("pet-far"));
        for (int n = 0; n < c.othersAhead; ++n)
            v.rig.hall.addListing(v.rig.userId(), QStringLiteral("pet-n%1").arg(n), 300, QString());
        // Either way Kit is not among the listings sent; only in the second is it really gone.
        if (c.gone)
            v.rig.hall.removeListingOf(QStringLiteral("pet-kit"));
        run(v.rig.store->refresh());
        ASSERT_EQ(v.rig.store->listings().size(), std::size_t(c.gone ? c.othersAhead : CloudHall::listingLimit));
        EXPECT_EQ(page->gone(), c.gone);
        EXPECT_EQ(page->action(), c.gone ? QStringLiteral("gone") : QStringLiteral("adopt"));
    }
}

// Every pet's picture in the hall stands where a black coat and a white one both show, in light
// and dark: the listed pets' cards, the official pets' tiles and a listed pet's page.
TEST(HallViews, EveryPortraitStandsWhereBlackAndWhiteCoatsShow)
{
    HallViewRig v;
    auto hall = v.hallPage();
    v.seedHall();
    run(v.rig.account.account->loadAdoptables());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty(QStringLiteral("hallModel"), hall.get());
        ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 1100; "
                                     "color: DS.color.background\n"
                                     "AdoptionHall { x: 20; y: 20; width: 700; model: hallModel } }"))
            << harness.errors().toStdString();
        QQuickItem* root = harness.window()->contentItem();
        const auto shownNamed = [&](const char* name) {
            QList<QQuickItem*> out;
            for (QQuickItem* item : hallItemsNamed(root, QString::fromUtf8(name)))
                if (item->isVisible())
                    out.append(item);
            return out;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownNamed("listingPortrait").size() == 2; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return UiProbes::imagesLoaded(harness.window()); }, 60000));
        QImage shot = harness.grab();
        for (QQuickItem* portrait : shownNamed("listingPortrait"))
            EXPECT_TRUE(UiProbes::coatsShowAround(shot, portrait)) << "a listed pet's card";
        QList<QQuickItem*> officials = shownNamed("officialDemoPet") + shownNamed("officialPawPrint");
        ASSERT_EQ(officials.size(), 2);
        for (QQuickItem* official : officials)
            EXPECT_TRUE(UiProbes::coatsShowAround(shot, official)) << "an official pet's tile";

        hall->open(v.listing(QStringLiteral("pet-kit")).id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownNamed("listingTitle").size() == 1; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return UiProbes::imagesLoaded(harness.window()); }, 60000));
        shot = harness.grab();
        const QList<QQuickItem*> square = hallItemsNamed(harness.item(QStringLiteral("listingSquare")),
                                                         QStringLiteral("listingPortrait"));
        ASSERT_EQ(square.size(), 1);
        EXPECT_TRUE(UiProbes::coatsShowAround(shot, square.first())) << "a listed pet's page";
        hall->back();
    }
    DS::shared().setDark(false);
}

TEST(HallViews, AdoptingAnOfficialPetSignedOutOnlyPrompts)
{
    HallViewRig v(false);
    auto hall = v.hallPage();
    run(v.rig.account.account->loadAdoptables());
    ASSERT_FALSE(hall->officials().isEmpty());
    v.rig.account.rig.cloud.clearLog();
    hall->adoptOfficial(hall->officials()[0].toMap().value("id").toString());
    EXPECT_TRUE(v.gate.prompting());
    EXPECT_TRUE(hall->working().isEmpty());
    EXPECT_EQ(v.rig.account.rig.cloud.count(QStringLiteral("rest/v1/rpc/adopt")), 0);
    EXPECT_EQ(hall->bannerCoins(), -1);
}

// ---- drawn ----

// Saves the picture; a page's own background shows in the bottom-left corner (a sheet's scrim
// covers it, so sheets probe their own surface instead).
void shootHall(QmlHarness& harness, const QString& name, bool dark, bool sheet = false)
{
    const QImage shot = harness.grab(UiProbes::shotPath(QStringLiteral("screenshots/hall"), name + (dark ? "-dark" : "-light")));
    ASSERT_FALSE(shot.isNull());
    // A screen reader reads every text drawn.
    const QStringList unread = UiProbes::unreadTexts(harness.window(), harness.window()->contentItem());
    EXPECT_TRUE(unread.isEmpty()) << name.toStdString() << ":\n  " << unread.join(QStringLiteral("\n  ")).toStdString();
    if (sheet)
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(shot.width() / 2 - 260, shot.height() / 2),
                                   UiProbes::token(ds::ColorToken::surface, dark), 6));
    else
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(2, shot.height() - 2), UiProbes::token(ds::ColorToken::background, dark), 6));
}

TEST(HallViews, TheHallIsDrawnLoadingEmptyAndWithCards)
{
    HallViewRig v;
    auto hall = v.hallPage();
    const auto draw = [&](const QString& name, const char* shown, const QString& showing) {
        hall->setShowing(showing);
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(qPrintable(name + (dark ? " dark" : " light")));
            DS::shared().setDark(dark);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            harness.engine().rootContext()->setContextProperty(QStringLiteral("hallModel"), hall.get());
            ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 900; "
                                         "color: DS.color.background\n"
                                         "AdoptionHall { x: 20; y: 20; width: 700; model: hallModel } }"))
                << harness.errors().toStdString();
            QQuickItem* item = harness.item(QString::fromUtf8(shown));
            ASSERT_TRUE(item);
            EXPECT_TRUE(item->isVisible());
            shootHall(harness, name, dark);
        }
        DS::shared().setDark(false);
    };
    draw(QStringLiteral("hall-loading"), "hallLoading", QStringLiteral("everyone"));
    run(v.rig.store->refresh());
    draw(QStringLiteral("hall-empty-everyone"), "hallEmpty", QStringLiteral("everyone"));
    draw(QStringLiteral("hall-empty-kittens"), "hallEmpty", QStringLiteral("kittens"));
    draw(QStringLiteral("hall-empty-mine"), "hallEmpty", QStringLiteral("mine"));
    v.seedHall();
    run(v.rig.account.account->loadAdoptables());
    draw(QStringLiteral("hall-grid"), "hallGrid", QStringLiteral("everyone"));
}

TEST(HallViews, TheListingPageAndTheRehomeSheetAreDrawn)
{
    HallViewRig v;
    v.rig.account.user().coins = 120;
    v.rig.account.refresh();
    v.seedHall();
    const auto drawPage = [&](const QString& name, ListingPageModel* model, const char* shown) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(qPrintable(name + (dark ? " dark" : " light")));
            DS::shared().setDark(dark);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            harness.engine().rootContext()->setContextProperty(QStringLiteral("pageModel"), model);
            ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 560; "
                                         "color: DS.color.background\n"
                                         "ListingPage { x: 20; y: 20; width: 714; model: pageModel } }"))
                << harness.errors().toStdString();
            QQuickItem* item = harness.item(QString::fromUtf8(shown));
            ASSERT_TRUE(item);
            EXPECT_TRUE(item->isVisible());
            EXPECT_EQ(harness.item(QStringLiteral("listingSquare"))->width(), 270);
            shootHall(harness, name, dark);
        }
        DS::shared().setDark(false);
    };
    auto own = v.page(v.listing(QStringLiteral("pet-far")));
    drawPage(QStringLiteral("listing-own"), own.get(), "listingTakeDown");
    auto shortOf = v.page(v.listing(QStringLiteral("pet-kit")));
    shortOf->askToAdopt();
    drawPage(QStringLiteral("listing-short"), shortOf.get(), "listingShortfall");

    v.rig.account.user().coins = 2000;
    v.rig.account.refresh();
    auto adopted = v.page(v.listing(QStringLiteral("pet-kit")));
    adopted->adopt();
    ASSERT_TRUE(spinUntil([&] { return !adopted->working(); }));
    ASSERT_TRUE(adopted->adopted()) << qPrintable(adopted->problem());
    drawPage(QStringLiteral("listing-adopted"), adopted.get(), "listingOnYourTarvel");

    v.rig.bosPet(QStringLiteral("pet-bean"), QStringLiteral("Bean"), 300);
    run(v.rig.store->refresh());
    for (const FakeBackupBackend::File& f : v.rig.saved.pets(QStringLiteral("user-bo")).at(QStringLiteral("pet-bean")).files)
        if (f.kind == u"package")
            v.rig.account.rig.cloud.putObject(QStringLiteral("pet-vault"), f.path, "not a zip");
    auto notHome = v.page(v.listing(QStringLiteral("pet-bean")));
    notHome->adopt();
    ASSERT_TRUE(spinUntil([&] { return !notHome->working(); }));
    ASSERT_TRUE(notHome->notHome());
    drawPage(QStringLiteral("listing-not-home"), notHome.get(), "listingProblem");

    // The sheet: the form, a refused listing, and the listed face.
    const ObjectPackage pet = v.rig.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    auto sheet = v.sheet(pet);
    const auto drawSheet = [&](const QString& name, const char* shown) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(qPrintable(name + (dark ? " dark" : " light")));
            DS::shared().setDark(dark);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            harness.engine().rootContext()->setContextProperty(QStringLiteral("sheetModel"), sheet.get());
            ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 600; height: 600; "
                                         "color: DS.color.background\n"
                                         "RehomeSheet { model: sheetModel } }"))
                << harness.errors().toStdString();
            QObject* popup = harness.find(QStringLiteral("rehomeSheet"));
            ASSERT_TRUE(popup);
            QMetaObject::invokeMethod(popup, "open");
            QQuickItem* sheetItem = nullptr;
            ASSERT_TRUE(spinUntil([&] {
                sheetItem = harness.item(QString::fromUtf8(shown));
                return sheetItem && sheetItem->isVisible();
            }));
            // A screen reader hears a dialog named by the sheet's title.
            EXPECT_TRUE(UiProbes::namedDialogAround(sheetItem, sheet->title()));
            EXPECT_FALSE(sheet->title().isEmpty());
            shootHall(harness, name, dark, true);
        }
        DS::shared().setDark(false);
    };
    drawSheet(QStringLiteral("rehome-form"), "rehomeList");
    v.rig.account.user().adopted[QStringLiteral("offer-milo")] = QStringLiteral("pet-mochi");
    sheet->list();
    ASSERT_TRUE(spinUntil([&] { return !sheet->working(); }));
    drawSheet(QStringLiteral("rehome-problem"), "rehomeProblem");
    v.rig.account.user().adopted.clear();
    sheet->list();
    ASSERT_TRUE(spinUntil([&] { return sheet->listedPrice() == 700; }));
    drawSheet(QStringLiteral("rehome-listed"), "rehomeTakeDown");
}

} // namespace

// A card opened in the drawn hall shows its pet's page in place of the grid, and the page's
// "Adoption Hall" brings the grid again.
TEST(HallViews, AnOpenedCardShowsItsPageInPlaceOfTheGrid)
{
    HallViewRig v;
    auto hall = v.hallPage();
    v.seedHall();
    run(v.rig.account.account->loadAdoptables());
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("hallModel"), hall.get());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 900; "
                                 "color: DS.color.background\n"
                                 "AdoptionHall { x: 20; y: 20; width: 700; model: hallModel } }"))
        << harness.errors().toStdString();
    QQuickItem* grid = harness.item(QStringLiteral("hallGrid"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 60000));

    hall->open(v.listing(QStringLiteral("pet-kit")).id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.item(QStringLiteral("listingTitle")) != nullptr; }, 60000))
        << harness.errors().toStdString();
    EXPECT_TRUE(harness.item(QStringLiteral("listingPage"))->isVisible());
    EXPECT_FALSE(grid->isVisible());

    // The page's own way back, pressed as a screen reader does.
    QQuickItem* backButton = harness.item(QStringLiteral("listingBack"));
    ASSERT_TRUE(backButton);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(backButton);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 60000)) << "back in the hall";
    EXPECT_EQ(hall->listingPage(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.item(QStringLiteral("listingPage")) == nullptr; }, 60000))
        << "the page goes with going back";
}

// A hall's sentence (a problem, or "On your Tarvel" after an adoption) is read out by a screen
// reader as the text it shows.
TEST(HallViews, AHallSentenceIsReadOutAsItsText)
{
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 300; height: 80\n"
                                 "HallProblem { objectName: \"sentence\"; width: 200; text: \"On your Tarvel\" } }"))
        << harness.errors().toStdString();
    QQuickItem* sentence = harness.item(QStringLiteral("sentence"));
    ASSERT_TRUE(sentence);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(sentence);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("On your Tarvel"));
    sentence->setProperty("text", QString());
    EXPECT_FALSE(sentence->isVisible()) << "no sentence, nothing shown";
}

// The listing page and the hall say nothing in the log while they are drawn and their listings
// change: a long fact wraps without a binding loop, and a card whose listing leaves the grid (a
// narrower choice, an adoption elsewhere) is dropped without reading a listing that is gone.
TEST(HallViews, TheHallsViewsLogNoWarningsAsTheirListingsChange)
{
    HallWarningLines warnings;
    HallViewRig v;
    v.rig.hall.setName(QStringLiteral("user-bo"),
                       QStringLiteral("Bo of the very long name that takes more than one line of the facts"));
    v.rig.account.user().coins = 2000;
    v.rig.account.refresh();
    auto hall = v.hallPage();
    v.seedHall();
    run(v.rig.account.account->loadAdoptables());
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty(QStringLiteral("hallModel"), hall.get());
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 900; "
                                 "color: DS.color.background\n"
                                 "AdoptionHall { objectName: \"hall\"; x: 20; y: 20; width: 700; model: hallModel } }"))
        << harness.errors().toStdString();
    QQuickItem* grid = harness.item(QStringLiteral("hallGrid"));
    ASSERT_TRUE(grid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 60000));
    const auto cards = [&] { return hallItemsNamed(grid, QStringLiteral("listingCard")).size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 2; }, 60000));

    // A narrower choice, the user's own listing taken down from there (no card left), then the
    // whole hall again.
    hall->setShowing(QStringLiteral("mine"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 1; }, 60000));
    v.rig.hall.removeListingOf(QStringLiteral("pet-far"));
    run(v.rig.store->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 0; }, 60000));
    v.rig.hall.addListing(v.rig.userId(), QStringLiteral("pet-far"), 700, QStringLiteral("Purrs a lot."),
                          QJsonObject{{"name", "Far"}, {"sex", "other"}});
    run(v.rig.store->refresh());
    hall->setShowing(QStringLiteral("everyone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 2; }, 60000));
    // Bo's kitten goes to somebody else; the next refresh drops its card.
    v.rig.hall.addListing(QStringLiteral("user-bo"), QStringLiteral("pet-extra"), 300, QString(),
                          QJsonObject{{"name", "Extra"}});
    run(v.rig.store->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 3; }, 60000));
    v.rig.hall.removeListingOf(QStringLiteral("pet-kit"));
    run(v.rig.store->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 2; }, 60000));

    // The page of a listing whose facts wrap, at two widths.
    hall->open(v.listing(QStringLiteral("pet-extra")).id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.item(QStringLiteral("listingTitle")) != nullptr; }, 60000));
    QQuickItem* hallItem = harness.item(QStringLiteral("hall"));
    hallItem->setWidth(480);
    QCoreApplication::processEvents();
    hallItem->setWidth(700);
    harness.grab();
    // The question before adopting: the app's dialog width, its message wrapped inside.
    ASSERT_TRUE(hall->listingPage());
    hall->listingPage()->askToAdopt();
    ASSERT_TRUE(hall->listingPage()->confirming());
    QQuickItem* adopt = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        adopt = UiProbes::findItem(harness.window()->contentItem(), QStringLiteral("listingConfirmAdopt"));
        return adopt && adopt->isVisible() && adopt->width() > 0;
    }, 60000));
    // The popup's own item lies on the window's overlay, which lies on the window's content.
    QQuickItem* question = adopt;
    while (question->parentItem() && question->parentItem()->parentItem() != harness.window()->contentItem())
        question = question->parentItem();
    EXPECT_EQ(question->width(), 420);
    // A screen reader hears a dialog named by its question and reads its message.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(question);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), hall->listingPage()->property("dialogTitle").toString());
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Adopt Extra for 300 paw coins?"));
    EXPECT_TRUE(UiProbes::readsEveryText(harness.window(), question));
    harness.grab(UiProbes::shotPath(QStringLiteral("screenshots/hall"), QStringLiteral("listing-confirm-light")));
    hall->listingPage()->setConfirming(false);
    hall->back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 60000));
    harness.grab();
    EXPECT_TRUE(warnings.fromQml().isEmpty()) << warnings.fromQml().join(u'\n').toStdString();
}

// Every official pet's tile plays the app's demo cat walking in a loop; without a demo pet it
// shows the paw print. Drawn light and dark.
TEST(HallViews, TheOfficialTilesPlayTheDemoCatWalkingOrShowThePawPrint)
{
    struct Case {
        const char* name;
        std::function<QString()> demoPet; // unset: the app's own demo cat
        bool plays;
    };
    const Case cases[] = {
        {"the app's demo cat", {}, true},
        {"no demo pet", [] { return QString(); }, false},
    };
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            DS::shared().setDark(dark);
            HallViewRig v;
            auto hall = v.hallPage(c.demoPet);
            EXPECT_EQ(hall->demoPetFolder().isEmpty(), !c.plays);
            run(v.rig.account.account->loadAdoptables());
            ASSERT_EQ(hall->officials().size(), 2);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            harness.engine().rootContext()->setContextProperty(QStringLiteral("hallModel"), hall.get());
            ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 900; "
                                         "color: DS.color.background\n"
                                         "AdoptionHall { x: 20; y: 20; width: 700; model: hallModel } }"))
                << harness.errors().toStdString();
            const QList<QQuickItem*> tiles = hallItemsNamed(harness.window()->contentItem(), QStringLiteral("officialTile"));
            ASSERT_EQ(tiles.size(), 2);
            for (QQuickItem* tile : tiles) {
                QQuickItem* loop = UiProbes::findItem(tile, QStringLiteral("officialDemoPet"));
                QQuickItem* paw = UiProbes::findItem(tile, QStringLiteral("officialPawPrint"));
                ASSERT_TRUE(loop && paw);
                EXPECT_EQ(loop->isVisible(), c.plays);
                EXPECT_EQ(paw->isVisible(), !c.plays);
                // 24 points of padding all round.
                EXPECT_EQ(loop->width(), tile->width() - 48);
                EXPECT_EQ(loop->height(), tile->height() - 48);
                if (!c.plays) {
                    EXPECT_EQ(loop->property("frameCount").toInt(), 0);
                    continue;
                }
                EXPECT_EQ(loop->property("clipName").toString(), QStringLiteral("walk"));
                ASSERT_TRUE(QTest::qWaitFor([&] { return loop->property("frameCount").toInt() > 1; }, 60000));
                // It plays: the frame drawn moves on by itself.
                const int first = loop->property("frame").toInt();
                ASSERT_TRUE(QTest::qWaitFor([&] { return loop->property("frame").toInt() != first; }, 60000));
            }
            const QImage shot = harness.grab(UiProbes::shotPath(
                QStringLiteral("screenshots/hall"),
                QStringLiteral("hall-officials-") + (c.plays ? "cat" : "paw") + (dark ? "-dark" : "-light")));
            ASSERT_FALSE(shot.isNull());
            // The tile's sprite surface shows around its picture: at half height, halfway between
            // the surface's two ends.
            const QColor top = ds::toColor(ds::resolve(ds::SpriteSurface::top, dark));
            const QColor bottom = ds::toColor(ds::resolve(ds::SpriteSurface::bottom, dark));
            const QColor middle((top.red() + bottom.red()) / 2, (top.green() + bottom.green()) / 2,
                                (top.blue() + bottom.blue()) / 2);
            const QPointF corner = tiles[0]->mapToScene(QPointF(12, tiles[0]->height() / 2));
            EXPECT_TRUE(UiProbes::near(shot.pixelColor(corner.toPoint()), middle, 6));
        }
    }
    DS::shared().setDark(false);
}
