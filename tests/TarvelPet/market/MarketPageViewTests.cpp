// The Market page drawn offscreen in every scope, light and dark, 980 and 600 wide (PNGs under
// screenshots/market-page in the test folder), with checks of what each shows: no "Saved" pill
// and no "Yours" signed out, the facet chips in facet order, "Make One" under an empty scope, no
// credits in the Adoption Hall. No view logs a QML warning while it draws, whatever the lists do
// under its cards.

#include "SheetRig.h"

#include "QmlHarness.h"
#include "Stills.h"
#include "UiProbes.h"

#include "cloud/models/CloudPetListing.h"
#include "life/InstalledWorks.h"
#include "market/view/MarketPageModel.h"
#include "pictures/Raster.h"
#include "social/CloudHall.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace UiProbes;

namespace {

// Makes a work with a fixed author and install count, so the works differ only in what the tests
// look at. The id comes back in the card's object name: "w-cat" is found as "card_work.w-cat".
CloudWork pageViewWork(const QString& id, const QString& name, const QString& category, bool official)
{
    CloudWork work;
    work.id = id;
    work.name = name;
    work.category = category;
    work.author.official = official;
    work.author.name = QStringLiteral("Mia");
    work.stats.installs = 42;
    return work;
}

// Three textures in the online listing's cache, their pictures nowhere: "Wood Planks" sorts among
// the shipped woods when the page searches "wood".
void writePageViewOnlineCache(const QString& file)
{
    QJsonArray items;
    const QStringList names{"Wood Planks", "Rough Rock", "Old Bricks"};
    const QStringList categories{"Wood", "Rock", "Bricks"};
    for (int i = 0; i < names.size(); ++i) {
        // The index is padded to three digits, giving Web000, Web001 and Web002; the cards carry
        // it in lower case, as in "card_online.ambientcg.web000". The links point at a port on
        // this computer, so drawing the cards reaches no outside server.
        items.append(QJsonObject{{"assetId", QStringLiteral("Web%1").arg(i, 3, 10, QLatin1Char('0'))},
                                 {"name", names[i]},
                                 {"category", categories[i]},
                                 {"thumbnail", QStringLiteral("http://127.0.0.1:9/t%1.png").arg(i)},
                                 {"download", QStringLiteral("http://127.0.0.1:9/d%1.zip").arg(i)},
                                 {"page", QStringLiteral("http://127.0.0.1:9/a/%1").arg(i)}});
    }
    writeTestFile(file, QJsonDocument(items).toJson());
}

// The order of the members matters, since they are destroyed from last to first: the harness with
// its page goes before the model the page is bound to, the model before the libraries it was
// given, and the folder after all that use its files. Move a member only with that in mind.
struct PageViewRig {
    SheetRig sheets;
    TempFolder folder;
    std::unique_ptr<MaterialLibrary> library;
    QNetworkAccessManager network;
    std::unique_ptr<OnlineMaterials> online;
    std::unique_ptr<MarketPageModel> model;
    QmlHarness harness;
    // What the QML engine warned about while the page lived.
    QStringList warnings;

    PageViewRig()
    {
        // Connected before anything is loaded, so warnings from building the page count as well as
        // those from later changes. The engine is the connection's context, so the connection ends
        // with it.
        QObject::connect(&harness.engine(), &QQmlEngine::warnings, &harness.engine(), [this](const QList<QQmlError>& errors) {
            for (const QQmlError& error : errors)
                warnings.push_back(error.toString());
        });
        // The replacement holds for the whole process, not just this rig, so two rigs must not
        // live at once; the destructor takes it back.
        MarketSheetEnvironment::replaceApp(sheets.services());
        library = std::make_unique<MaterialLibrary>(folder.file("materials"), MaterialLibrary::resourceMaterialsFolder(),
                                                    sheets.market.account.settings);
        // The cache file is in place before OnlineMaterials is given its path, so the three
        // textures are there whenever it reads the file.
        writePageViewOnlineCache(folder.file("online.json"));
        online = std::make_unique<OnlineMaterials>(network, OnlineMaterials::Hosts{}, folder.file("online.json"), *library);
        MarketPageEnvironment services;
        services.sheets = sheets.services();
        services.materials = library.get();
        services.online = online.get();
        // A fixed language list, so the page does not depend on the languages of the computer
        // running the tests.
        services.languages = [] { return QStringList{QStringLiteral("en")}; };
        model = std::make_unique<MarketPageModel>(services);
        // One work for each of three categories, and just the fern is official. The shop, widget
        // and abstract scopes get no work from here, which gives the tests scopes without cloud
        // works.
        sheets.market.store->loadFixtures({pageViewWork("w-cat", "Ginger Cat", "animal", false),
                                           pageViewWork("w-fern", "Window Fern", "plant", true),
                                           pageViewWork("w-vase", "Blue Vase", "ornament", false)},
                                          {}, {});
    }
    // Without this, whatever runs next would still be handed the services of a rig that is gone.
    ~PageViewRig() { MarketSheetEnvironment::replaceApp(std::nullopt); }

    bool load(int width)
    {
        // Both the icon provider and the context property must be set before the text is loaded:
        // the page's bindings look up marketModel while it is being created, and a missing name
        // would end up among the warnings.
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty("marketModel", model.get());
        // The width goes into the QML text, so a rig has one width for life and a test of two
        // widths builds two rigs. The height stays 900. The result must be asserted, since every
        // lookup below needs a loaded root.
        return harness.loadText(QStringLiteral(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: %1; height: 900
                MarketPage {
                    objectName: "page"
                    anchors.fill: parent
                    model: marketModel
                }
            })").arg(width).toUtf8());
    }

    // Searches afresh at each call and gives null when nothing has that name. Cards are made and
    // dropped as the lists change, so after a change look the item up again instead of keeping the
    // pointer.
    QQuickItem* item(const QString& name) { return findItem(qobject_cast<QQuickItem*>(harness.root()), name); }
    bool shown(const QString& name)
    {
        // An item that does not exist and one that is hidden both give false. Position plays no
        // part: a card scrolled out of view still counts as shown, which is why the scrolling test
        // measures rectangles instead.
        QQuickItem* found = item(name);
        if (!found)
            return false;
        for (QQuickItem* up = found; up; up = up->parentItem()) {
            if (!up->isVisible())
                return false;
        }
        return true;
    }
};

QString pageViewMode(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The adoption banner: its sky and strip stay inside its rounded corners (just inside the corner
// the page shows through, while the middle of its top edge is sky), and its words stay inside it.
void checkHero(PageViewRig& rig, const QImage& image, bool dark)
{
    QQuickItem* hero = rig.item("adoptionHero");
    QQuickItem* words = rig.item("heroWords");
    // A failed ASSERT leaves just this helper, not the test that called it; the remaining scopes
    // are still drawn and checked.
    ASSERT_TRUE(hero && words);
    // Scene coordinates serve directly as pixel positions in the grabbed image, which holds while
    // the grab has one pixel per unit.
    const QRectF box = hero->mapRectToScene(QRectF(0, 0, hero->width(), hero->height()));
    ASSERT_GT(box.width(), 0);
    const QColor page = token(ds::ColorToken::background, dark);
    // The right and bottom edges lie one past the last pixel, hence 3 there against 2 at the left
    // and top. In a box from 0 to 100 the last pixel is 99, so 97 has two pixels outside it, just
    // as 2 has 0 and 1.
    for (const QPointF corner : {box.topLeft() + QPointF(2, 2), box.topRight() + QPointF(-3, 2),
                                 box.bottomLeft() + QPointF(2, -3), box.bottomRight() + QPointF(-3, -3)})
        EXPECT_TRUE(near(image.pixelColor(corner.toPoint()), page)) << "a square corner at " << corner.x() << ", " << corner.y();
    // The counterpart of the corner checks: a banner that drew nothing would show the page's
    // colour in its corners too and pass them.
    EXPECT_FALSE(near(image.pixelColor(QPoint(int(box.center().x()), int(box.top()) + 3)), page)) << "the sky";
    const QRectF text = words->mapRectToScene(QRectF(0, 0, words->width(), words->height()));
    EXPECT_GE(text.top(), box.top() + 16) << "the words leave the banner's top";
}

} // namespace

TEST(MarketPageView, EveryScopeLightAndDarkAtTwoWidths)
{
    const QStringList scopes{"overview", "saved", "adoption", "shop", "animal", "plant",
                             "ornament", "abstract", "widget", "materials"};
    // Two modes, two widths and ten scopes make forty pictures from four rigs. The scopes share a
    // page, so a warning raised by going from one scope to the next is caught as well.
    for (const bool dark : {false, true}) {
        // Set before the rig is built, so the page is created in this mode. The setting is shared
        // by the whole process, so the test ends by putting it back to light.
        DS::shared().setDark(dark);
        for (const int width : {980, 600}) {
            PageViewRig rig;
            ASSERT_TRUE(rig.load(width)) << rig.harness.errors().toStdString();
            for (const QString& scope : scopes) {
                SCOPED_TRACE((scope + " " + pageViewMode(dark) + " " + QString::number(width)).toStdString());
                // Sets the scope on the model without going through a pill, so the saved scope can
                // be drawn although its pill is hidden.
                rig.model->setScopeRaw(scope);
                // The grab both gives the image to check and names the PNG, for instance
                // market-overview-dark-600. It comes before the checks so that they see the page
                // laid out for the new scope.
                const QImage image = rig.harness.grab(shotPath(
                    QStringLiteral("screenshots/market-page"),
                    QStringLiteral("market-%1-%2-%3").arg(scope, pageViewMode(dark)).arg(width)));
                // Three pixels in from the bottom right corner the page's own background must
                // show, so the page fills its window and follows the mode.
                EXPECT_TRUE(near(image.pixelColor(image.width() - 3, image.height() - 3),
                                 token(ds::ColorToken::background, dark)));
                EXPECT_EQ(rig.shown("attribution"), scope != QLatin1String("adoption"));
                // Each scope must show its own pill while it is chosen; saved is the exception
                // here because the rig has not signed in.
                EXPECT_EQ(rig.shown("pill_" + scope), scope != QLatin1String("saved")) << "signed out: no Saved pill";
                QQuickItem* title = rig.item("pageTitle");
                ASSERT_TRUE(title);
                EXPECT_FALSE(title->property("truncated").toBool()) << "the page's title shows whole";
                EXPECT_GT(title->width(), 0);
                if (scope == QLatin1String("overview"))
                    checkHero(rig, image, dark);
            }
            EXPECT_EQ(rig.warnings, QStringList()) << pageViewMode(dark).toStdString() << " " << width;
        }
    }
    DS::shared().setDark(false);
}

// A work installed on this computer that published no preview shows the installed piece itself on
// its card, not the kind's icon; a work that is not installed keeps the icon. Light and dark.
TEST(MarketPageView, AnInstalledWorkWithoutAPreviewShowsTheInstalledPiece)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(pageViewMode(dark).toStdString());
        DS::shared().setDark(dark);
        PageViewRig rig;
        // The package is written, installed and remembered before the page loads, so the card
        // finds the installed piece when it is first made.
        const QString source = writeTestPackage(rig.folder.file(QStringLiteral("ginger")), QStringLiteral("mia/ginger-cat"),
                                                QStringLiteral("Ginger Cat"), {QStringLiteral("pet")});
        const TarvelKit::ObjectPackage installed = rig.sheets.market.shelf->install(source);
        // The package's own id, "mia/ginger-cat", says nothing of the work "w-cat"; this record in
        // the settings is what ties the two together. It must go into the same settings the rig's
        // services use.
        InstalledWorks::remember(rig.sheets.market.account.settings, installed.manifest.id, QStringLiteral("w-cat"),
                                 QStringLiteral("w-cat-v1"), false);
        ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
        rig.model->setScopeRaw(QStringLiteral("overview"));
        // The part names repeat in every card, so the card is found first and the part within it.
        // A card not made yet gives null, which lets the wait below simply ask again.
        const auto artOf = [&](const char* card, const char* part) -> QQuickItem* {
            QQuickItem* found = rig.item(QString::fromLatin1(card));
            return found ? findItem(found, QString::fromLatin1(part)) : nullptr;
        };
        // The wait ends as soon as the part is there; the minute is just the limit for a slow
        // computer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return artOf("card_work.w-cat", "workArtInstalled") != nullptr; }, 60000));
        QQuickItem* piece = artOf("card_work.w-cat", "workArtInstalled");
        EXPECT_TRUE(piece->isVisible());
        // The part is present in cards of works that are not installed too, as the vase shows
        // below, so its being there proves nothing. What counts is the item it holds.
        auto* figure = piece->property("item").value<QQuickItem*>();
        ASSERT_TRUE(figure) << "the installed piece is not drawn";
        // The figure must be drawn from the installed copy, not from the source folder the package
        // was written to.
        EXPECT_EQ(figure->property("folder").toString(), installed.root());
        EXPECT_FALSE(artOf("card_work.w-cat", "workArtIcon")->isVisible());
        // Not installed here: the icon, nothing else.
        QQuickItem* vase = artOf("card_work.w-vase", "workArtInstalled");
        ASSERT_TRUE(vase);
        // The holder exists but is empty, so a work that is not installed builds no piece behind
        // its icon.
        EXPECT_EQ(vase->property("item").value<QQuickItem*>(), nullptr);
        EXPECT_TRUE(artOf("card_work.w-vase", "workArtIcon")->isVisible());
        rig.harness.grab(shotPath(QStringLiteral("screenshots/market-page"),
                                  QStringLiteral("market-installed-work-%1").arg(pageViewMode(dark))));
        EXPECT_EQ(rig.warnings, QStringList());
    }
    DS::shared().setDark(false);
}

TEST(MarketPageView, TheBannersPortraitsFollowTheHallsListings)
{
    // The ids are all that the test compares, so the listings carry nothing else.
    const auto listings = [](QStringList ids) {
        std::vector<CloudPetListing> out;
        for (const QString& id : ids) {
            CloudPetListing listing;
            listing.id = id;
            out.push_back(listing);
        }
        return out;
    };
    // Counts up from heroPortrait_0 until a name is missing, so the list also shows how many
    // portraits there are. A place whose portrait is not there gives "?", which matches no
    // expected id: two places with one filled read as "l-1,?" and the wait goes on.
    const auto shownIds = [](PageViewRig& rig) {
        QStringList ids;
        for (int i = 0;; ++i) {
            QQuickItem* loader = rig.item(QStringLiteral("heroPortrait_%1").arg(i));
            if (!loader)
                return ids;
            auto* portrait = loader->property("item").value<QQuickItem*>();
            ids << (portrait ? portrait->property("listing").value<CloudPetListing>().id : QStringLiteral("?"));
        }
    };
    // The hall is shared by the whole process, so its listings outlive the rig; the test empties
    // it before it ends.
    CloudHall& hall = CloudHall::shared();
    // Loaded before the page exists, so this first round covers portraits made from listings
    // already there; the later rounds cover changes under a living page.
    hall.loadFixtures(listings({QStringLiteral("l-1"), QStringLiteral("l-2")}));
    PageViewRig rig;
    ASSERT_TRUE(rig.load(920)) << rig.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIds(rig) == QStringList({"l-1", "l-2"}); }, 60000))
        << shownIds(rig).join(u',').toStdString();
    // New listings in the same places: each portrait shows its new listing.
    hall.loadFixtures(listings({QStringLiteral("l-3"), QStringLiteral("l-4")}));
    // The number of places stays at two, so a portrait that read its listing just once, when it
    // was made, would still say l-1 and fail here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownIds(rig) == QStringList({"l-3", "l-4"}); }, 60000))
        << shownIds(rig).join(u',').toStdString();
    // Fewer listings: fewer portraits, none left empty.
    hall.loadFixtures(listings({QStringLiteral("l-5")}));
    // The whole list is compared, so a second place left over, even an empty one, would read
    // "l-5,?" and fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownIds(rig) == QStringList({"l-5"}); }, 60000))
        << shownIds(rig).join(u',').toStdString();
    hall.loadFixtures({});
    EXPECT_TRUE(rig.warnings.isEmpty()) << rig.warnings.join(u'\n').toStdString();
}

TEST(MarketPageView, SignedOutAndInHeaderAndPills)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    // Checked before signing in, on the same page that signs in below, so the pill and the button
    // must appear without a reload.
    EXPECT_FALSE(rig.shown("pill_saved"));
    EXPECT_FALSE(rig.shown("marketYours"));
    EXPECT_TRUE(rig.shown("pill_materials")) << "the shipped materials give the pill a count";
    rig.sheets.market.signIn();
    // The pill is waited for, since the page may take a moment to follow the sign-in; the button
    // is checked once the pill has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("pill_saved"); }, 60000));
    EXPECT_TRUE(rig.shown("marketYours"));
    // Compares the button with what the model answers, so the check holds whether or not there is
    // a view for that name.
    EXPECT_EQ(rig.item("marketYours")->isEnabled(), !rig.model->view(QStringLiteral("AuthorStudio.qml")).isEmpty())
        << "Yours waits for the authoring studio";
}

TEST(MarketPageView, ChipsInFacetOrderAndMakeOneUnderAnEmptyScope)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    EXPECT_FALSE(rig.shown("marketChips"));
    // Turned on in the reverse of the expected order: chips placed in the order of the clicks
    // would put reacts first and fail.
    rig.model->toggleFacet(QStringLiteral("reacts"));
    rig.model->toggleFacet(QStringLiteral("walks"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("chip_walks") && rig.shown("chip_reacts"); }, 60000));
    // Waited for apart from the chips' being shown, since a chip can be visible before its row has
    // placed it and both would then have the same x.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.item("chip_walks")->x() < rig.item("chip_reacts")->x(); }, 60000))
        << "walks before reacts, whatever the order they were turned on";
    EXPECT_FALSE(rig.shown("adoptionHero")) << "a facet hides the hero";

    // The facets leave no works and no materials; the starter plant neither walks nor reacts.
    EXPECT_TRUE(rig.shown("nothingMatches"));
    EXPECT_FALSE(rig.shown("makeInvitation"));
    rig.harness.grab(shotPath(QStringLiteral("screenshots/market-page"), QStringLiteral("market-filtered-light")));

    rig.model->clearFacets();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("marketChips"); }, 60000));
    EXPECT_TRUE(rig.shown("adoptionHero"));
    EXPECT_TRUE(rig.shown("makeInvitation"));
    EXPECT_FALSE(rig.shown("nothingMatches"));
    // The cards come back by the next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_work.w-cat"); }, 60000));
    // The starter plant is a shipped piece, not one of the rig's works, so both sources of cards
    // must come back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_starter.tarvel/plant"); }, 60000));
}

// The category pills and the facet chips show the focus ring when Tab reaches them, in the focus
// colour round their capsules; a click takes no focus.
TEST(MarketPageView, PillsAndChipsShowTheFocusRing)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    rig.model->toggleFacet(QStringLiteral("walks"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("chip_walks") && rig.shown("pill_overview"); }, 60000));
    // An item has the active focus just while its window is active, so without this the focus
    // checks below would fail whatever the page does.
    rig.harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.harness.window()));
    // The pill goes first and still has the focus when the chip's turn comes, so the chip's first
    // check also shows that a ring stays with its own item.
    for (const char* name : {"pill_overview", "chip_walks"}) {
        SCOPED_TRACE(name);
        QQuickItem* item = rig.item(name);
        EXPECT_FALSE(item->property("focusRingShown").toBool()) << "a ring without the focus";
        // Compared exactly: a policy that takes both Tab and clicks has more bits set than
        // TabFocus alone and would fail.
        EXPECT_EQ(item->property("focusPolicy").toInt(), int(Qt::TabFocus)) << "a click takes no focus";
        // The reason is passed as Tab, since focus given for another reason need not show a ring.
        item->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(item->hasActiveFocus()) << "Tab cannot reach it";
        EXPECT_TRUE(item->property("focusRingShown").toBool());
        const QImage shot = rig.harness.grab(shotPath(QStringLiteral("screenshots/market-page"),
                                                      QStringLiteral("focus-%1-light").arg(QLatin1String(name))));
        // Just left of the capsule, at its middle: the ring.
        const QPoint beside = item->mapToScene(QPointF(-3, item->height() / 2)).toPoint();
        EXPECT_TRUE(near(shot.pixelColor(beside), token(ds::ColorToken::focus, false), 40))
            << describe(shot.pixelColor(beside)).toStdString();
    }
}

// A screen reader reads every text of every scope, signed in (the Saved scope shows) and with
// facets that leave nothing to show ("Make One"): banners, the invitation, the credits.
TEST(MarketPageView, EveryScopeReadsEveryText)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    rig.sheets.market.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("pill_saved"); }, 60000));
    // Draws a frame before collecting, so the texts of the scope just chosen are made and laid
    // out, not those of the scope before.
    const auto unreadNow = [&] {
        rig.harness.grab();
        return unreadTexts(rig.harness.window(), rig.item(QStringLiteral("page")));
    };
    for (const char* scope : {"overview", "saved", "adoption", "shop", "animal", "plant", "ornament", "abstract",
                              "widget", "materials"}) {
        SCOPED_TRACE(scope);
        rig.model->setScopeRaw(QString::fromLatin1(scope));
        const QStringList unread = unreadNow();
        EXPECT_TRUE(unread.isEmpty()) << unread.join(QStringLiteral("\n  ")).toStdString();
    }
    rig.model->setScopeRaw(QStringLiteral("overview"));
    rig.model->toggleFacet(QStringLiteral("walks"));
    rig.model->toggleFacet(QStringLiteral("reacts"));
    // Waits for the message itself, so the texts are read from the filtered page and not from the
    // cards that are about to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("nothingMatches"); }, 60000));
    const QStringList unread = unreadNow();
    EXPECT_TRUE(unread.isEmpty()) << "filtered to nothing:\n  " << unread.join(QStringLiteral("\n  ")).toStdString();
}

// A card out of view that takes the focus (Tab, or a screen reader's SetFocus) is scrolled into
// view, whether it lies above or below what the page shows.
TEST(MarketPageView, TheFocusedCardScrollsIntoView)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(600)) << rig.harness.errors().toStdString();
    QQuickItem* scroller = rig.item("marketScroll");
    ASSERT_TRUE(scroller);
    // The whole card must lie inside the view, not just a part of it. The rectangle is taken
    // relative to the scroller, so it moves with contentY: a card 700 down the content is at 0
    // when contentY is 700. A card that is missing or has no height counts as out of view.
    const auto inView = [&](const QString& name) {
        QQuickItem* card = rig.item(name);
        if (!card || card->height() <= 0)
            return false;
        const QRectF box = card->mapRectToItem(scroller, QRectF(0, 0, card->width(), card->height()));
        return box.top() >= 0 && box.bottom() <= scroller->height();
    };
    const QString top = QStringLiteral("adoptionHero");
    const QString low = QStringLiteral("card_work.w-vase");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(low) && rig.shown(top); }, 60000));
    // The furthest the page can scroll: content 2000 high in a view 900 high gives 1100, and at
    // that contentY the content's end meets the view's bottom.
    const double most = scroller->property("contentHeight").toDouble() - scroller->height();
    ASSERT_GT(most, 100) << "the page is taller than its view";

    scroller->setProperty("contentY", most);
    // Confirms that the banner really left the view; otherwise the check after the focus would
    // pass with no scrolling at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inView(top); }, 60000));
    // Giving an item the focus does not scroll anything by itself, so the page has to notice the
    // focus and move contentY.
    rig.item(top)->forceActiveFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inView(top); }, 60000)) << "scrolled up to the banner";

    scroller->setProperty("contentY", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inView(low); }, 60000)) << "the vase lies below the fold";
    rig.item(low)->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inView(low); }, 60000)) << "scrolled down to the vase";
    EXPECT_GT(scroller->property("contentY").toDouble(), 0);
}

namespace {

// Does the item's accessible action as a screen reader does; false when it offers none such.
bool pageViewAction(QQuickItem* item, const QString& action)
{
    // Takes a null item as one that offers no action, so a lookup can be passed in directly. True
    // means that the action was offered and asked for, not that it had an effect; the callers wait
    // for the effect themselves.
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!accessible || !accessible->actionInterface() || !accessible->actionInterface()->actionNames().contains(action))
        return false;
    accessible->actionInterface()->doAction(action);
    return true;
}

} // namespace

// A facet's chip is a button a screen reader can press: Press takes the facet away, as a click
// does, and leaves the other facets on.
TEST(MarketPageView, PressingAChipRemovesItsFacet)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    rig.model->toggleFacet(QStringLiteral("placed"));
    rig.model->toggleFacet(QStringLiteral("reacts"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("chip_placed") && rig.shown("chip_reacts"); }, 60000));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rig.item("chip_placed"));
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // The name a screen reader speaks is the chip's label, which differs from the facet's key
    // "placed".
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("On my Tarvel"));

    ASSERT_TRUE(pageViewAction(rig.item("chip_placed"), QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("chip_placed"); }, 60000));
    // Asks the model as well as the page: a chip that merely hid itself would leave its facet in
    // this list.
    EXPECT_EQ(rig.model->facetList(), QStringList{QStringLiteral("reacts")});
    EXPECT_TRUE(rig.shown("chip_reacts"));

    ASSERT_TRUE(pageViewAction(rig.item("chip_reacts"), QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("marketChips"); }, 60000));
    EXPECT_TRUE(rig.model->facetList().isEmpty());
    EXPECT_TRUE(rig.shown("adoptionHero")) << "unfiltered again";
    EXPECT_EQ(rig.warnings, QStringList());
}

// Searching and filtering shrink and reorder the material lists under cards already made (a
// library card's cell handed a texture from the web, cells left without an item): no card warns.
TEST(MarketPageView, ListsChangingUnderTheCardsLeaveNoWarnings)
{
    PageViewRig rig;
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    for (const QString& scope : {QStringLiteral("overview"), QStringLiteral("materials")}) {
        SCOPED_TRACE(scope.toStdString());
        rig.model->setScopeRaw(scope);
        // Waiting for this card at the start of each round makes sure that there are cards for the
        // search to take away.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_online.ambientcg.web000"); }, 60000)) << "the online textures";
        rig.model->setSearch(QStringLiteral("wood"));
        // "Rough Rock" does not match, so its going shows that the search has taken hold; "Wood
        // Planks" must then still be there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("card_online.ambientcg.web001"); }, 60000));
        EXPECT_TRUE(rig.shown("card_online.ambientcg.web000")) << "Wood Planks matches";
        // A frame is drawn after every change, so the cards are updated and painted in each state
        // in between. Without these grabs the changes could run into one another and a warning
        // from a passing state would be missed.
        rig.harness.grab();
        rig.model->setSearch(QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_online.ambientcg.web001"); }, 60000));
        rig.harness.grab();
        rig.model->toggleFacet(QStringLiteral("walks"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("card_online.ambientcg.web000"); }, 60000)) << "a facet: no materials";
        rig.harness.grab();
        // Takes the facet away again so that the next scope starts from the full lists; the search
        // was emptied above.
        rig.model->clearFacets();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("card_online.ambientcg.web000"); }, 60000));
        rig.harness.grab();
    }
    EXPECT_EQ(rig.warnings, QStringList());
}

namespace {

// Gathers every match, a parent before its children, and goes on searching below an item that
// matched. It follows the visual children, so items that a view or loader made are found too. The
// item must not be null.
void pageViewCollect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, QList<QQuickItem*>& into)
{
    if (wanted(item))
        into.append(item);
    for (QQuickItem* child : item->childItems())
        pageViewCollect(child, wanted, into);
}

} // namespace

// The page's first frame makes only the cards in view; the others come right after it. Once the
// grids are complete every grid holds a card per item, and scrolled to the bottom the last cards
// show drawn (PNGs market-bottom-light/dark), light and dark.
TEST(MarketPageView, CardsMadeAfterTheFirstFrameShowAtTheBottom)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(pageViewMode(dark).toStdString());
        DS::shared().setDark(dark);
        PageViewRig rig;
        ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
        auto* page = rig.item("page");
        ASSERT_TRUE(page);
        QList<QQuickItem*> grids;
        pageViewCollect(page, [](QQuickItem* item) { return item->objectName() == QLatin1String("cardGrid") && item->isVisible(); }, grids);
        // Guards the loops below, which would pass without checking anything if no grid were
        // found.
        ASSERT_GE(grids.size(), 3) << "kinds and materials";
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The first frame leaves grids unfinished, so the cards can be counted once each grid
            // says that it is complete.
            return std::all_of(grids.begin(), grids.end(), [](QQuickItem* grid) { return grid->property("complete").toBool(); });
        }, 60000));
        for (QQuickItem* grid : grids) {
            QList<QQuickItem*> cards;
            // Visibility is left out here on purpose: the count is of cards made, in view or not,
            // against the number of items the grid was given.
            pageViewCollect(grid, [](QQuickItem* item) { return item->objectName().startsWith(QLatin1String("card_")); }, cards);
            EXPECT_EQ(cards.size(), grid->property("itemCount").toInt()) << grid->parentItem()->objectName().toStdString();
        }

        QQuickItem* scroller = rig.item("marketScroll");
        ASSERT_TRUE(scroller);
        const double most = scroller->property("contentHeight").toDouble() - scroller->height();
        ASSERT_GT(most, 0);
        scroller->setProperty("contentY", most);
        QList<QQuickItem*> cards;
        pageViewCollect(page, [](QQuickItem* item) { return item->objectName().startsWith(QLatin1String("card_")) && item->isVisible(); }, cards);
        ASSERT_FALSE(cards.isEmpty());
        // The lowest card by its top edge. In a row of equals the first found wins: tops of 100,
        // 700 and 700 give the second card. Scrolling shifts all the cards alike, so it does not
        // change which is lowest.
        QQuickItem* last = *std::max_element(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        const QImage image = rig.harness.grab(
            shotPath(QStringLiteral("screenshots/market-page"), QStringLiteral("market-bottom-%1").arg(pageViewMode(dark))));
        QQuickItem* well = findItem(last, QStringLiteral("well"));
        ASSERT_TRUE(well);
        const QPointF centre = well->mapToScene(QPointF(well->width() / 2, well->height() / 2));
        // Must come before the pixel is read: outside the image there is no colour to read, and
        // the check below would mean nothing.
        ASSERT_TRUE(QRectF(image.rect()).contains(centre)) << "the last card is in view";
        EXPECT_FALSE(near(image.pixelColor(centre.toPoint()), token(ds::ColorToken::background, dark)))
            << "the last card (" << last->objectName().toStdString() << ") is drawn";
        // The textures' pictures point nowhere: their failed loads are the only warnings.
        const QStringList warnings = rig.warnings.filter(QRegularExpression(QStringLiteral("^(?!.*Connection refused)")));
        EXPECT_EQ(warnings, QStringList()) << warnings.join(u'\n').toStdString();
    }
    DS::shared().setDark(false);
}

// Choosing another sort or source changes the button's title but moves nothing in the header:
// every header item keeps its x, at both widths.
TEST(MarketPageView, TheHeaderStaysPutWhenTheSortOrSourceChanges)
{
    for (const int width : {980, 600}) {
        SCOPED_TRACE(width);
        PageViewRig rig;
        ASSERT_TRUE(rig.load(width)) << rig.harness.errors().toStdString();
        const QStringList fixed{QStringLiteral("marketSearch"), QStringLiteral("marketSource"),
                                QStringLiteral("marketFilter"), QStringLiteral("marketSort")};
        // An item that is missing gives an empty rectangle, which the width check on the first
        // measurement turns into a failure.
        const auto place = [&] {
            QList<QRectF> boxes;
            for (const QString& name : fixed) {
                QQuickItem* it = rig.item(name);
                boxes.push_back(it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF());
            }
            return boxes;
        };
        const QList<QRectF> before = place();
        for (const QRectF& box : before)
            ASSERT_GT(box.width(), 0);
        // Each sort, then each source, then back to the first of each; the header is checked after
        // every choice.
        std::vector<std::pair<const char*, int>> choices;
        // The rows come from the lists themselves, so a new sort or source is covered without
        // touching the test. Three sorts and two sources would make seven choices, with the two
        // steps back.
        for (int row = 0; row < int(MarketLists::allSorts.size()); ++row)
            choices.emplace_back("sort", row);
        for (int row = 0; row < int(MarketLists::allSources.size()); ++row)
            choices.emplace_back("source", row);
        // Going back matters as well: a header that widened for a long title and did not shrink
        // again would show up here.
        choices.emplace_back("sort", 0);
        choices.emplace_back("source", 0);
        QStringList titles;
        for (const auto& [what, row] : choices) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(row));
            if (QByteArray(what) == "sort")
                rig.model->chooseSort(row);
            else
                rig.model->chooseSource(row);
            // A frame drawn: the layouts have placed everything.
            rig.harness.grab();
            // Both titles are joined into one text for each choice. The count of different texts
            // at the end proves that the choices reached the buttons; with titles that stayed the
            // same, a still header would prove nothing.
            titles += rig.item(QStringLiteral("marketSort"))->property("text").toString()
                      + rig.item(QStringLiteral("marketSource"))->property("text").toString();
            const QList<QRectF> after = place();
            // The whole rectangle is compared, so a button may neither move nor grow with its
            // title. Each choice is measured against the first layout, not the one before, so
            // small shifts cannot add up unseen.
            for (int i = 0; i < fixed.size(); ++i)
                EXPECT_EQ(after[i], before[i]) << fixed[i].toStdString() << " moved";
        }
        titles.removeDuplicates();
        EXPECT_GE(titles.size(), 3) << "the titles did change";
    }
}

// Scrolling the page through sixty pieces' cards decodes no picture on the main thread: each card
// shows its placeholder, then its piece when the still has arrived from its worker.
TEST(MarketPageView, ScrollingThroughSixtyPiecesDecodesNothingOnTheMainThread)
{
    PageViewRig rig;
    QStringList stills;
    for (int i = 0; i < 60; ++i) {
        // The packages go into the starter folder before the templates are reloaded, and the page
        // loads after that, so all sixty are there when its cards are made.
        const QString folder = rig.sheets.market.starter + QStringLiteral("/tarvel__scroll%1").arg(i);
        writeTestPackage(folder, QStringLiteral("tarvel/scroll%1").arg(i), QStringLiteral("Scroll %1").arg(i),
                         {QStringLiteral("ornament")});
        stills << folder + QStringLiteral("/still.png");
    }
    rig.sheets.shelf().reloadTemplates();
    // The counter runs for the whole process, so the test compares it with its value here. It is
    // read after the reload, which keeps any decoding done for the packages themselves out of the
    // count.
    const int mainBefore = Raster::mainThreadDecodes();
    ASSERT_TRUE(rig.load(980)) << rig.harness.errors().toStdString();
    QQuickItem* scroller = rig.item("marketScroll");
    ASSERT_TRUE(scroller);
    const double most = scroller->property("contentHeight").toDouble() - scroller->height();
    ASSERT_GT(most, 0);
    // Moves by half a view, so each card is drawn in some step. The limit lies one view past the
    // end and the position is cut to it, so the last step stands at the bottom: with a view 800
    // high and most 1000, y runs 0, 400, 800, 1200, 1600 and the last two become 1000.
    for (double y = 0; y < most + scroller->height(); y += scroller->height() / 2) {
        scroller->setProperty("contentY", std::min(y, most));
        rig.harness.grab();
        // Waits at every step, so the stills asked for there arrive before the cards move on.
        ASSERT_TRUE(Stills::waitForArrivals());
    }
    rig.harness.grab();
    // Every piece card the page made shows its piece's still, come from the worker.
    QList<QQuickItem*> thumbs;
    pageViewCollect(rig.item("page"), [](QQuickItem* item) {
        // The class name alone would also match thumbs of other pieces, so the folder must be one
        // of the sixty.
        return QString::fromLatin1(item->metaObject()->className()) == u"LiveThumb"
               && item->property("folder").toString().contains(u"tarvel__scroll");
    }, thumbs);
    // Without a lower bound the loop below would pass on an empty list. It is well under sixty
    // because the page need not have a card for every piece.
    EXPECT_GE(thumbs.size(), 12) << "the page shows a good many of the pieces";
    for (QQuickItem* thumb : thumbs) {
        const QString still = thumb->property("folder").toString() + QStringLiteral("/still.png");
        EXPECT_TRUE(stills.contains(still));
        // Asked for before the decodes are counted, so a picture decoded here on the main thread,
        // for want of one from the worker, would show in the last check.
        EXPECT_FALSE(ObjectArt::image(still).isNull()) << still.toStdString();
    }
    EXPECT_EQ(Raster::mainThreadDecodes() - mainBefore, 0);
}
