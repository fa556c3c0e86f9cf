// The publish sheet, the author's shared-works sheet and the words editor drawn offscreen, light
// and dark (PNGs under screenshots/share in the test folder), with checks of what each state
// shows: the refusal with "Sign In", the name step, the form with the earlier work's card, the
// result with its link; the studio's tiles, bars, tags and buttons; the editor's problem line.

#include "SheetRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include "life/InstalledWorks.h"
#include "market/MarketSheetEnvironment.h"
#include "market/ShareToMarket.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

// Every drawn item of that name, in tree order.
void collectShareItems(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectShareItems(child, name, out);
}

struct ShareViewRig {
    SheetRig rig;
    QmlHarness harness;
    QString folder;

    ShareViewRig()
    {
        MarketSheetEnvironment::replaceApp(rig.services());
        registerIconProvider(harness.engine());
        // The sign-in dialog of the window the sheet lies in, as the main window has it.
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testGate"), rig.gate.get());
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testAccount"), rig.market.account.account.get());
        folder = writeTestPackage(rig.market.home.file(QStringLiteral("pieces/lamp")), QStringLiteral("me/lamp"),
                                  QStringLiteral("Paper lamp"));
        ShareToMarket::shared().setRequest(ShareRequest{TarvelKit::ObjectPackage::load(folder)});
    }
    ~ShareViewRig()
    {
        ShareToMarket::shared().clear();
        MarketSheetEnvironment::replaceApp(std::nullopt);
    }

    void signIn(bool named)
    {
        rig.market.signIn();
        if (named) {
            rig.market.account.user().displayName = QStringLiteral("Cat");
            rig.market.account.refresh();
        }
    }

    bool open(const QByteArray& element)
    {
        if (!harness.loadText("import QtQuick\nimport TarvelPet\nItem { width: 1000; height: 760\n" + element
                              + "\nAuthDialog { gate: testGate; account: testAccount }\n}"))
            return false;
        QObject* popup = harness.find(QStringLiteral("sheetUnderTest"));
        if (!popup)
            return false;
        QMetaObject::invokeMethod(popup, "open");
        return QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 60000);
    }

    QObject* sheet() { return harness.find(QStringLiteral("sheetUnderTest")); }

    QQuickItem* drawn(const QString& name)
    {
        QQuickItem* item = harness.item(name);
        if (!item && harness.window())
            item = findItem(harness.window()->contentItem(), name);
        return item;
    }

    bool shown(const QString& name)
    {
        QQuickItem* item = drawn(name);
        if (!item)
            return false;
        for (QQuickItem* up = item; up; up = up->parentItem())
            if (!up->isVisible())
                return false;
        return true;
    }

    QString text(const QString& name)
    {
        QQuickItem* item = drawn(name);
        return item ? item->property("text").toString() : QString();
    }

    // Grabs the window and checks the named background in its bottom-left corner.
    QImage shoot(const QString& name, bool dark, const QString& background = QStringLiteral("sheetBackground"))
    {
        const QImage image = harness.grab(shotPath(QStringLiteral("screenshots/share"),
                                                   name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
        EXPECT_FALSE(image.isNull());
        // A screen reader reads every text drawn.
        const QStringList unread = unreadTexts(harness.window(), harness.window()->contentItem());
        EXPECT_TRUE(unread.isEmpty()) << name.toStdString() << ":\n  " << unread.join(QStringLiteral("\n  ")).toStdString();
        if (background.isEmpty())
            return image;
        QQuickItem* back = drawn(background);
        EXPECT_TRUE(back);
        if (back && !image.isNull()) {
            // In the margin beside the content, halfway down.
            const QPointF corner = back->mapToScene(QPointF(8, back->height() / 2));
            EXPECT_TRUE(near(image.pixelColor(corner.toPoint()), token(ds::ColorToken::background, dark))) << name.toStdString();
        }
        return image;
    }

    // A work of the signed-in user's, shared from the lamp.
    void giveEarlierWork()
    {
        FakeMarketBackend::Work work;
        work.id = QStringLiteral("w-lamp");
        work.name = QStringLiteral("Paper lamp");
        work.description = QStringLiteral("Glows at dusk.");
        work.tags = {QStringLiteral("light")};
        work.authorId = rig.market.account.userId();
        work.authorName = QStringLiteral("Cat");
        work.versionId = QStringLiteral("w-lamp-v1");
        rig.market.market.addWork(work);
        InstalledWorks::remember(rig.market.account.settings, TarvelKit::ObjectID("me/lamp"), work.id, QString(), true);
    }
};

const QByteArray shareSheetElement = "ShareSheet { objectName: \"sheetUnderTest\" }";

} // namespace

// Signed out: the account's sentence with "Sign In", which raises the sign-in dialog over the
// sheet; no footer.
TEST(ShareViews, RefusalAndSignIn)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        ShareViewRig view;
        ASSERT_TRUE(view.open(shareSheetElement)) << view.harness.errors().toStdString();
        EXPECT_TRUE(view.shown("shareRefusal"));
        EXPECT_FALSE(view.shown("shareForm"));
        EXPECT_FALSE(view.shown("shareFooter"));
        view.shoot("share-refusal", dark);
        QObject* model = view.sheet()->property("model").value<QObject*>();
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->property("offersSignIn").toBool());
        QMetaObject::invokeMethod(model, "askToSignIn");
        EXPECT_TRUE(view.rig.gate->prompting());
        // Once the prompt has come in all the way.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QObject* prompt = view.harness.find(QStringLiteral("authSheet"));
            return view.shown("authDialog") && prompt && prompt->property("opened").toBool();
        }, 60000));
        // The prompt's backdrop dims the sheet under it: its ground is no longer the page's.
        const QImage prompted = view.shoot("share-refusal-sign-in", dark, QString());
        QQuickItem* back = view.drawn("sheetBackground");
        ASSERT_TRUE(back);
        EXPECT_FALSE(near(prompted.pixelColor(back->mapToScene(QPointF(8, back->height() / 2)).toPoint()),
                          token(ds::ColorToken::background, dark)));
        view.rig.gate->cancel();
    }
    DS::shared().setDark(false);
}

// Signed in without a name: the name step, no footer.
TEST(ShareViews, NameStep)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        ShareViewRig view;
        view.signIn(false);
        ASSERT_TRUE(view.open(shareSheetElement)) << view.harness.errors().toStdString();
        EXPECT_TRUE(view.shown("shareNameStep"));
        EXPECT_FALSE(view.shown("shareFooter"));
        QQuickItem* save = view.drawn("saveNameButton");
        EXPECT_FALSE(save->isEnabled());
        const QImage image = view.shoot("share-name", dark);
        // The disabled Save is drawn, dimmed: its fill shows at its middle, left of the label.
        const QPointF fillPoint = save->mapToScene(QPointF(4, save->height() / 2));
        const QColor drawn = image.pixelColor(fillPoint.toPoint());
        const QColor background = token(ds::ColorToken::background, dark);
        EXPECT_TRUE(near(drawn, over(token(ds::ColorToken::accentFill, dark), background, ds::opacity::disabled)))
            << qPrintable(drawn.name());
    }
    DS::shared().setDark(false);
}

// The form of a piece shared before: the earlier work's card with its link and "Unpublish", the
// switch, the texts from that work, the chosen licence, the footer with "Publish"; after a
// publish, the result with the new link.
TEST(ShareViews, FormAndResult)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        ShareViewRig view;
        view.signIn(true);
        view.giveEarlierWork();
        ASSERT_TRUE(view.open(shareSheetElement)) << view.harness.errors().toStdString();
        QObject* model = view.sheet()->property("model").value<QObject*>();
        ASSERT_TRUE(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->property("writing").toBool(); }, 60000));
        EXPECT_TRUE(view.shown("shareForm"));
        EXPECT_TRUE(view.shown("existingWorkCard"));
        QQuickItem* card = view.drawn("existingWorkCard");
        ASSERT_TRUE(card);
        QQuickItem* unpublish = findItem(card, "unpublishButton");
        EXPECT_TRUE(unpublish && unpublish->isVisible());
        // No web address in this build: the work has no link, so neither an empty link box nor
        // "Copy Link" is offered beside Unpublish.
        QQuickItem* copyLink = findItem(card, "copyLinkButton");
        EXPECT_TRUE(copyLink && !copyLink->isVisible());
        QQuickItem* linkBox = findItem(card, "shareLink");
        EXPECT_TRUE(linkBox && !linkBox->isVisible());
        EXPECT_TRUE(view.shown("asNewVersionSwitch"));
        EXPECT_FALSE(view.shown("writingRow"));
        EXPECT_EQ(view.text("shareNameField"), "Paper lamp");
        EXPECT_EQ(view.text("shareTagsField"), "light");
        EXPECT_EQ(view.text("categoryTitle"), "Ornaments");
        EXPECT_TRUE(view.shown("shareFooter"));
        QQuickItem* publish = view.drawn("publishButton");
        ASSERT_TRUE(publish);
        EXPECT_TRUE(publish->isEnabled());
        EXPECT_TRUE(view.drawn("licence_attribution"));
        const QImage form = view.shoot("share-form", dark);
        // The footer's band is sunken inside the sheet's outline and follows its rounded bottom
        // corners: beside the corner there is no band.
        QQuickItem* band = view.drawn("shareFooterBand");
        QQuickItem* back = view.drawn("sheetBackground");
        ASSERT_TRUE(band && back && !form.isNull());
        const QRectF sheetRect = back->mapRectToScene(QRectF(0, 0, back->width(), back->height()));
        const QRectF bandRect = band->mapRectToScene(QRectF(0, 0, band->width(), band->height()));
        EXPECT_NEAR(bandRect.bottom(), sheetRect.bottom() - ds::size::hairline, 0.5) << "down to the outline";
        const QColor sunken = token(ds::ColorToken::surfaceSunken, dark);
        EXPECT_TRUE(near(form.pixelColor(QPoint(int(bandRect.left()) + 40, int(bandRect.center().y()))), sunken));
        EXPECT_FALSE(near(form.pixelColor(QPoint(int(sheetRect.left()) + 1, int(sheetRect.bottom()) - 2)), sunken, 6))
            << "the corner outside the rounded outline";

        // The chosen licence row wears the selected colours.
        QQuickItem* open = view.drawn("licence_open");
        ASSERT_TRUE(open);
        EXPECT_TRUE(near(open->property("color").value<QColor>(), token(ds::ColorToken::surfaceSunken, dark)));
        model->setProperty("license", "open");
        open = view.drawn("licence_open");
        ASSERT_TRUE(open);
        EXPECT_TRUE(near(open->property("color").value<QColor>(), token(ds::ColorToken::accentSoft, dark)));

        QMetaObject::invokeMethod(publish, "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("shareResult"); }, 60000));
        EXPECT_FALSE(view.shown("shareFooter"));
        EXPECT_EQ(view.text("publishedSentence"), "“\u2068Paper lamp\u2069” is in the market. It is being translated "
                                                  "into other languages, which takes a minute.");
        EXPECT_FALSE(view.shown("publishedLinkCard"));
        view.shoot("share-result", dark);
    }
    DS::shared().setDark(false);
}

// The studio: four tiles (1234 unseparated), the coins line, bars scaled to the busiest day, a
// row per work with its tag and listing button and no line above the first; then the editor over
// it with a refused save's sentence.
TEST(ShareViews, StudioAndEditor)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        ShareViewRig view;
        view.signIn(true);
        const QString me = view.rig.market.account.userId();
        const std::pair<const char*, const char*> works[] = {
            {"w-a", "listed"}, {"w-b", "hidden"}, {"w-c", "disabled"}};
        for (const auto& [id, status] : works) {
            FakeMarketBackend::Work work;
            work.id = id;
            work.name = QStringLiteral("Work %1").arg(id);
            work.status = status;
            work.authorId = me;
            work.versionId = QString(id) + "-v1";
            work.installs = 3;
            view.rig.market.market.addWork(work);
        }
        QJsonArray daily;
        for (const int installs : {0, 3, 8, 1})
            daily.append(QJsonObject{{"day", "2026-12-0" + QString::number(daily.size() + 1)}, {"installs", installs},
                                     {"likes", 0}, {"favorites", 0}, {"adaptations", 0}, {"comments", 0}});
        const QJsonObject dashboard{{"totals", QJsonObject{{"works", 3}, {"installs", 1234}, {"likes", 0}, {"favorites", 7},
                                                           {"adaptations", 2}, {"comments", 0}}},
                                    {"daily", daily},
                                    {"coins_earned", 40}};
        view.rig.cloud().script("rest/v1/rpc/author_dashboard",
                                {.status = 200, .body = QJsonDocument(dashboard).toJson()});
        ASSERT_TRUE(view.open("AuthorStudio { objectName: \"sheetUnderTest\" }")) << view.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("studioNumbers") && view.shown("studioRow_w-c"); }, 60000));
        QQuickItem* firstTile = view.drawn("tile_0");
        ASSERT_TRUE(firstTile);
        QQuickItem* value = findItem(firstTile, "tileValue");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->property("text").toString(), "1234");
        EXPECT_EQ(view.text("earnedText"), "40 earned from them");
        std::vector<QQuickItem*> bars;
        collectShareItems(view.harness.window()->contentItem(), QStringLiteral("studioBar"), bars);
        std::vector<double> heights;
        for (QQuickItem* bar : bars)
            heights.push_back(bar->height());
        EXPECT_EQ(heights, (std::vector<double>{2, 15, 40, 5}));
        for (const auto& [id, tag, button] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
                 {"w-a", "", "Hide"}, {"w-b", "Hidden", "List Again"}, {"w-c", "Switched off", ""}}) {
            QQuickItem* row = view.drawn(QStringLiteral("studioRow_") + id);
            ASSERT_TRUE(row);
            QQuickItem* tagItem = findItem(row, "workStatusTag");
            QQuickItem* listing = findItem(row, "listingButton");
            ASSERT_TRUE(tagItem && listing);
            EXPECT_EQ(tagItem->isVisible(), QString(tag) != "") << id;
            EXPECT_EQ(listing->isVisible(), QString(button) != "") << id;
            if (listing->isVisible()) {
                EXPECT_EQ(listing->property("text").toString(), button);
            }
        }
        EXPECT_FALSE(view.shown("studioEmpty"));
        view.shoot("studio", dark);

        // The editor for the hidden work, with a refused save.
        QQuickItem* edit = findItem(view.drawn("studioRow_w-b"), "editButton");
        ASSERT_TRUE(edit);
        QMetaObject::invokeMethod(edit, "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("editorNameField"); }, 60000));
        EXPECT_EQ(view.text("editorNameField"), "Work w-b");
        EXPECT_FALSE(view.drawn("editorSaveButton")->isEnabled());
        QObject* editor = view.sheet()->findChild<QObject*>("workTextEditor");
        ASSERT_TRUE(editor);
        EXPECT_TRUE(namedDialog(editor, QStringLiteral("Change the words")));
        QObject* editorModel = editor->property("model").value<QObject*>();
        ASSERT_TRUE(editorModel);
        editorModel->setProperty("name", "Work b, renamed");
        view.rig.cloud().script("rest/v1/rpc/update_work_text", {.status = 500, .body = "{}", .times = 1});
        QMetaObject::invokeMethod(view.drawn("editorSaveButton"), "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("editorProblem"); }, 60000));
        EXPECT_EQ(view.text("editorNameField"), "Work b, renamed");
        // The panel is drawn under the fields: its own background beside them, and its height
        // holds the whole column down to the buttons.
        QQuickItem* panel = view.drawn("editorBackground");
        ASSERT_TRUE(panel);
        const QRectF buttons = view.drawn("editorSaveButton")->mapRectToItem(panel, QRectF(0, 0, view.drawn("editorSaveButton")->width(), view.drawn("editorSaveButton")->height()));
        EXPECT_LE(buttons.bottom(), panel->height() - 16) << "the buttons lie inside the panel";
        view.shoot("editor-problem", dark, QStringLiteral("editorBackground"));
    }
    DS::shared().setDark(false);
}

// A screen reader names everything a person acts on in each step of the sheet, the sheet itself
// (a dialog titled "Publish") included.
TEST(ShareViews, EveryStepNamesWhatAPersonActsOn)
{
    {
        ShareViewRig view;
        view.signIn(false);
        ASSERT_TRUE(view.open(shareSheetElement)) << view.harness.errors().toStdString();
        ASSERT_TRUE(view.shown("shareNameStep"));
        EXPECT_EQ(unnamedInteractive(view.harness.window()), QStringList()) << "the name step";
    }

    ShareViewRig named;
    named.signIn(true);
    named.giveEarlierWork();
    ASSERT_TRUE(named.open(shareSheetElement)) << named.harness.errors().toStdString();
    QObject* model = named.sheet()->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named.shown("shareForm") && !model->property("writing").toBool(); }, 60000));
    EXPECT_EQ(unnamedInteractive(named.harness.window()), QStringList()) << "the form";

    // The sheet is a dialog named by its title.
    QQuickItem* content = named.drawn(QStringLiteral("share-sheet"));
    ASSERT_TRUE(content && content->parentItem());
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(content->parentItem());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Publish"));

    QMetaObject::invokeMethod(named.drawn("publishButton"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return named.shown("shareResult"); }, 60000));
    EXPECT_EQ(unnamedInteractive(named.harness.window()), QStringList()) << "the result";
}
