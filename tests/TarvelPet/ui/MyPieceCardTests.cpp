// The card of one of the user's own pieces on a real Shelf over a temporary folder: clicking it
// opens the piece, its badge toggles the placement (all instances off, then one on) with an undo, the menu shows "Publish" and "Delete…"
// only where they belong, "Move to Trash" in a read-only world keeps the piece and its generation
// work, and the card as drawn in light and dark (PNGs under card-shots/ in the build folder).
#include "HostileTexts.h"
#include "QmlHarness.h"
#include "UiProbes.h"
#include "StageWorld.h"
#include "ui/DS.h"
#include "world/MyPieceModel.h"
#include "ui/PieceKindTexts.h"
#include "ui/TarvelIconProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

QString shotPath(const QString& name)
{
    return UiProbes::shotPath(QStringLiteral("card-shots"), name);
}

using namespace StageTest;


// A still picture with a clear margin around a round shape, as a piece's picture is.
void writeStill(const QString& root, const ObjectManifest& m)
{
    QDir().mkpath(QFileInfo(root + u'/' + m.look.still).path());
    QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd9, 0x6a, 0x2b));
    painter.drawEllipse(QRectF(40, 30, 120, 110));
    painter.setBrush(QColor(0x3b, 0x2a, 0x20));
    painter.drawEllipse(QRectF(75, 65, 14, 14));
    painter.drawEllipse(QRectF(111, 65, 14, 14));
    painter.end();
    ASSERT_TRUE(image.save(root + u'/' + m.look.still, "PNG"));
}

// The Shelf of a temporary world with starter and installed pieces, made the cards' Shelf, with
// hooks that count what they were asked.
struct CardWorld {
    World world;
    std::vector<ObjectID> cancelled;
    std::vector<ObjectID> published;

    CardWorld()
    {
        MyPieceEnvironment::app() = MyPieceEnvironment{};
        MyPieceEnvironment::app().cancelGeneration = [this](const ObjectID& id) {
            // Only an accepted uninstall stops the work: the Shelf has the id in hand by now.
            EXPECT_EQ(world.shelf->uninstalling().count(id), 1u);
            cancelled.push_back(id);
        };
        MyPieceEnvironment::app().publish = [this](const ObjectID& id) { published.push_back(id); };
    }
    ~CardWorld() { MyPieceEnvironment::app() = MyPieceEnvironment{}; }

    void starter(const ObjectManifest& m) { writeStill(world.add(m), m); }

    // A package in the user's own library (data/Objects), as installing one leaves it.
    void installed(const ObjectManifest& m)
    {
        const QString root = world.data + QStringLiteral("/Objects/") + m.id.folderName();
        QDir().mkpath(root);
        ObjectPackage(root, m).save();
        writeStill(root, m);
    }

    std::vector<QString> trashed;

    // Opens the Shelf (on a world file that cannot be read when `broken`, showing the pieces all
    // the same), with a Trash that only records what it was given.
    void open(const std::vector<World::Piece>& pieces, bool broken = false)
    {
        const std::vector<Instance> list = world.open(pieces);
        world.shelf.reset();
        if (broken)
            writeTestFile(world.world(), "{ not json");
        Shelf::Environment hooks;
        hooks.trash = [this](const QString& folder) -> std::optional<QString> {
            trashed.push_back(folder);
            return std::nullopt;
        };
        world.shelf = std::make_unique<Shelf>(world.data, world.starter, world.clock, world.settings, hooks);
        if (broken)
            world.shelf->setInstances(list);
        MyPieceEnvironment::app().shelf = world.shelf.get();
    }

    size_t count(const QString& id) const { return world.shelf->instancesOf(ObjectID(id)).size(); }
};

ObjectManifest teapot() { return manifest(QStringLiteral("me/teapot"), QStringLiteral("Teapot"), {}); }
ObjectManifest mochi() { return manifest(QStringLiteral("me/mochi"), QStringLiteral("Mochi"), {QStringLiteral("pet")}); }
ObjectManifest fern() { return manifest(QStringLiteral("tarvel/fern"), QStringLiteral("Fern"), {QStringLiteral("demo")}); }

bool loadCard(QmlHarness& harness, const QString& id)
{
    registerIconProvider(harness.engine());
    return harness.loadText(QStringLiteral(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 420; height: 520
            color: DS.color.background
            property int edits: 0
            MyPieceCard { objectName: "card"; x: 24; y: 24; cardWidth: 144; pieceId: "%1"; onEdit: parent.edits++ }
        }
    )").arg(id).toUtf8());
}


QString text(QmlHarness& harness, const char* name)
{
    QObject* item = harness.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Opens the card's context menu and waits for it to be shown.
void openMenu(QmlHarness& harness)
{
    QObject* card = harness.find(QStringLiteral("card"));
    ASSERT_TRUE(card);
    QMetaObject::invokeMethod(card, "openMenu", Q_ARG(QVariant, QVariant(40.0)), Q_ARG(QVariant, QVariant(40.0)));
    QObject* menu = harness.find(QStringLiteral("pieceMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 60000));
}

// Chooses a menu item (or presses a dialog button) as the pointer does: over it, then a click.
bool choose(QmlHarness& harness, const char* name)
{
    QQuickItem* item = harness.item(QString::fromLatin1(name));
    if (!item || !item->isVisible())
        return false;
    QTest::mouseMove(harness.window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QTest::qWait(20);
    return harness.click(QString::fromLatin1(name));
}

} // namespace

// A click on the card opens the piece and leaves its placement alone. The badge takes all three
// placed instances off, and its undo brings the same three back where they stood; the badge then
// puts exactly one out, and its undo takes that one away again. The menu's placement item toggles
// too, and each change is told with its sentence.
TEST(MyPieceCard, ClickOpensBadgeTogglesAndUndoes)
{
    CardWorld w;
    w.installed(teapot());
    w.open({{"me/teapot", 0.2}, {"me/teapot", 0.5}, {"me/teapot", 0.8}});
    ASSERT_EQ(w.count("me/teapot"), 3u);
    const std::vector<TarvelKit::Instance> before = w.world.shelf->instancesOf(ObjectID(QStringLiteral("me/teapot")));

    QmlHarness harness;
    ASSERT_TRUE(loadCard(harness, "me/teapot")) << harness.errors().toStdString();
    EXPECT_EQ(text(harness, "title"), "Teapot");
    EXPECT_EQ(text(harness, "subtitle"), "On the Tarvel");
    // A shelf holds many cards: none makes its menu or confirmation before they are needed.
    EXPECT_EQ(harness.find(QStringLiteral("pieceMenu")), nullptr);
    EXPECT_EQ(harness.find(QStringLiteral("deleteDialog")), nullptr);
    QObject* shelfCard = harness.find(QStringLiteral("shelfCard"));
    ASSERT_TRUE(shelfCard);
    EXPECT_TRUE(shelfCard->property("added").toBool());
    QObject* card = harness.find(QStringLiteral("card"));
    QSignalSpy spy(card, SIGNAL(placementToggled(QString)));
    const auto told = [&spy] {
        QStringList sentences;
        for (const QList<QVariant>& call : spy)
            sentences << call.at(0).toString();
        return sentences;
    };

    ASSERT_TRUE(harness.click("shelfCard"));
    EXPECT_EQ(harness.root()->property("edits").toInt(), 1) << "a click opens the piece";
    EXPECT_EQ(w.count("me/teapot"), 3u) << "and leaves it where it is";

    QQuickItem* badge = harness.item(QStringLiteral("placementButton"));
    ASSERT_TRUE(badge);
    ASSERT_TRUE(harness.click("placementButton"));
    EXPECT_EQ(w.count("me/teapot"), 0u);
    EXPECT_EQ(w.world.saved().size(), 0u);
    EXPECT_EQ(text(harness, "subtitle"), pieceKindTitle(teapot()));
    EXPECT_FALSE(shelfCard->property("added").toBool());
    EXPECT_EQ(told(), QStringList{QStringLiteral("Teapot was taken off the Tarvel.")});

    auto* model = card->property("model").value<MyPieceModel*>();
    ASSERT_TRUE(model);
    model->undoPlacement();
    EXPECT_EQ(w.world.shelf->instancesOf(ObjectID(QStringLiteral("me/teapot"))), before) << "the same three, where they stood";
    EXPECT_EQ(w.world.saved().size(), 3u);
    model->undoPlacement();
    EXPECT_EQ(w.count("me/teapot"), 3u) << "an undo is used once";

    ASSERT_TRUE(harness.click("placementButton"));
    ASSERT_TRUE(harness.click("placementButton"));
    EXPECT_EQ(w.count("me/teapot"), 1u);
    EXPECT_EQ(w.world.saved().size(), 1u);
    EXPECT_EQ(text(harness, "subtitle"), "On the Tarvel");
    EXPECT_EQ(told().last(), QStringLiteral("Teapot is on the Tarvel."));
    model->undoPlacement();
    EXPECT_EQ(w.count("me/teapot"), 0u);
    EXPECT_EQ(w.world.saved().size(), 0u);

    openMenu(harness);
    EXPECT_EQ(text(harness, "placementItem"), "Put it on the Tarvel");
    ASSERT_TRUE(choose(harness, "placementItem"));
    EXPECT_EQ(w.count("me/teapot"), 1u);
    EXPECT_EQ(told().size(), 4);

    // The pencil edits and leaves the placement alone.
    ASSERT_TRUE(harness.click("editButton"));
    EXPECT_EQ(harness.root()->property("edits").toInt(), 2);
    EXPECT_EQ(w.count("me/teapot"), 1u);
}

// Which menu items a piece gets: "Publish" for anything but a pet, "Delete…" only for an installed
// piece (a starter piece has none); and the subtitle of an unplaced piece, demo included.
TEST(MyPieceCard, MenuItemsByPiece)
{
    struct Case {
        const char* id;
        bool publish;
        bool remove;
        QString subtitle;
    };
    CardWorld w;
    w.installed(teapot());
    w.installed(mochi());
    w.starter(fern());
    w.open({});
    const Case cases[] = {
        {"me/teapot", true, true, pieceKindTitle(teapot())},
        {"me/mochi", false, true, pieceKindTitle(mochi())},
        {"tarvel/fern", true, false, pieceKindTitle(fern())},
    };
    EXPECT_TRUE(cases[2].subtitle.endsWith(QStringLiteral(" · Demo")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QmlHarness harness;
        ASSERT_TRUE(loadCard(harness, QString::fromLatin1(c.id))) << harness.errors().toStdString();
        EXPECT_EQ(text(harness, "subtitle"), c.subtitle);
        openMenu(harness);
        QQuickItem* publish = harness.item(QStringLiteral("publishItem"));
        QQuickItem* remove = harness.item(QStringLiteral("deleteItem"));
        ASSERT_TRUE(publish && remove);
        harness.grab(shotPath(QStringLiteral("my-piece-menu-%1").arg(QString::fromLatin1(c.id).section(u'/', 1))));
        EXPECT_EQ(publish->isVisible(), c.publish);
        EXPECT_EQ(remove->isVisible(), c.remove);
        if (c.publish) {
            ASSERT_TRUE(choose(harness, "publishItem"));
            ASSERT_EQ(w.published.size(), 1u);
            EXPECT_EQ(w.published.back().rawValue, QString::fromLatin1(c.id));
            w.published.clear();
        }
    }
}

// Another account's pet offers no "Delete…", and a call that asks all the same moves nothing to
// the Trash; when the person changes to its owner, the card offers it at once.
TEST(MyPieceCard, AnotherAccountsPetOffersNoDelete)
{
    CardWorld w;
    w.installed(mochi());
    w.open({});
    bool theirs = true;
    w.world.shelf->hooks().mayRemove = [&theirs](const ObjectPackage&) { return !theirs; };
    QmlHarness harness;
    ASSERT_TRUE(loadCard(harness, "me/mochi")) << harness.errors().toStdString();
    openMenu(harness);
    QQuickItem* remove = harness.item(QStringLiteral("deleteItem"));
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->isVisible());
    // Nor reached by the arrow keys, which walk past disabled items only.
    EXPECT_FALSE(remove->isEnabled());
    MyPieceModel model;
    model.setPieceId(QStringLiteral("me/mochi"));
    EXPECT_FALSE(model.canDelete());
    EXPECT_FALSE(model.moveToTrash());
    EXPECT_TRUE(w.world.shelf->uninstalling().empty());

    theirs = false;
    emit w.world.shelf->removalRulesChanged();
    EXPECT_TRUE(model.canDelete());
    EXPECT_TRUE(remove->isVisible());
    EXPECT_TRUE(remove->isEnabled());
}

// An unset publish hook leaves "Publish" in the menu, disabled.
TEST(MyPieceCard, PublishWithoutHookIsDisabled)
{
    CardWorld w;
    w.installed(teapot());
    w.open({});
    MyPieceEnvironment::app().publish = nullptr;
    QmlHarness harness;
    ASSERT_TRUE(loadCard(harness, "me/teapot")) << harness.errors().toStdString();
    openMenu(harness);
    QQuickItem* publish = harness.item(QStringLiteral("publishItem"));
    ASSERT_TRUE(publish);
    EXPECT_TRUE(publish->isVisible());
    EXPECT_FALSE(publish->isEnabled());
}

// "Delete…" asks first; "Move to Trash" in a read-only world is refused by the Shelf, and then the
// pet's generation work is not cancelled and the piece stays placed and installed. In a world that
// can save, the same steps cancel the work once and start the removal.
TEST(MyPieceCard, MoveToTrashCancelsWorkOnlyWhenTheShelfAccepts)
{
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        CardWorld w;
        w.installed(mochi());
        w.open({{"me/mochi", 0.4}}, readOnly);
        ASSERT_EQ(w.world.shelf->canSave(), !readOnly);

        QmlHarness harness;
        ASSERT_TRUE(loadCard(harness, "me/mochi")) << harness.errors().toStdString();
        QObject* card = harness.find(QStringLiteral("card"));
        openMenu(harness);
        ASSERT_TRUE(choose(harness, "deleteItem"));
        EXPECT_TRUE(card->property("deleteRequested").toBool());
        QObject* dialog = harness.find(QStringLiteral("deleteDialog"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
        EXPECT_EQ(dialog->property("title").toString(), "Delete \u2068Mochi\u2069?");
        if (readOnly)
            harness.grab(shotPath(QStringLiteral("my-piece-delete-dialog")));
        // Cancel first: nothing happens, the dialog closes.
        ASSERT_TRUE(choose(harness, "cancelDeleteButton"));
        EXPECT_FALSE(card->property("deleteRequested").toBool());
        EXPECT_TRUE(w.cancelled.empty());
        EXPECT_TRUE(w.world.shelf->uninstalling().empty());

        openMenu(harness);
        ASSERT_TRUE(choose(harness, "deleteItem"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
        ASSERT_TRUE(choose(harness, "moveToTrashButton"));
        EXPECT_FALSE(card->property("deleteRequested").toBool());
        if (readOnly) {
            EXPECT_TRUE(w.cancelled.empty());
            EXPECT_TRUE(w.world.shelf->uninstalling().empty());
            QCoreApplication::processEvents();
            EXPECT_EQ(w.count("me/mochi"), 1u);
            EXPECT_TRUE(w.world.shelf->templateFor(ObjectID(QStringLiteral("me/mochi"))).has_value());
        } else {
            ASSERT_EQ(w.cancelled.size(), 1u);
            EXPECT_EQ(w.cancelled.front().rawValue, "me/mochi");
        }
        // The removal task runs (or, refused, never starts).
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.world.shelf->uninstalling().empty(); }, 60000));
        if (readOnly)
            QTest::qWait(20); // nothing is to reach the trash; a late removal would land within this
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.trashed.empty(); }, 60000)) << "nothing reached the trash";
        EXPECT_EQ(w.trashed.size(), readOnly ? 0u : 1u);
        EXPECT_EQ(w.count("me/mochi"), readOnly ? 1u : 0u);
        EXPECT_EQ(w.cancelled.size(), readOnly ? 0u : 1u);
    }
}

// A piece whose name file holds line breaks, an override or a hundred thousand characters asks
// "Delete …?" in one short title set apart: the name as the package's border folded it, at most
// Formats::sentenceLimit characters and "…"; the dialog stays inside the window.
TEST(MyPieceCard, AHostileNameMakesOneShortDeleteTitle)
{
    const QStringList names{QStringLiteral("160 line breaks"), QStringLiteral("a line separator that prints a fake address"),
                            QStringLiteral("a right-to-left override that turns an address around"),
                            QStringLiteral("a hundred thousand characters")};
    int shot = 0;
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const HostileTexts::Case& c : HostileTexts::cases(ObjectManifest::maxTextLength)) {
            if (!names.contains(QString::fromLatin1(c.name)))
                continue;
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            CardWorld w;
            w.installed(manifest(QStringLiteral("me/odd"), c.text, {}));
            w.open({{"me/odd", 0.4}});
            QmlHarness harness;
            ASSERT_TRUE(loadCard(harness, "me/odd")) << harness.errors().toStdString();
            openMenu(harness);
            ASSERT_TRUE(choose(harness, "deleteItem"));
            QObject* dialog = harness.find(QStringLiteral("deleteDialog"));
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
            const QString cut = c.label.size() > 80 ? c.label.left(80) + QStringLiteral("\u2026") : c.label;
            EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Delete \u2068") + cut + QStringLiteral("\u2069?"));
            QQuickItem* title = harness.item(QStringLiteral("deleteTitle"));
            ASSERT_TRUE(title);
            EXPECT_LE(title->property("lineCount").toInt(), 4);
            QQuickItem* trash = harness.item(QStringLiteral("moveToTrashButton"));
            ASSERT_TRUE(trash);
            const QRectF inWindow(0, 0, harness.window()->width(), harness.window()->height());
            EXPECT_TRUE(inWindow.contains(trash->mapRectToScene(QRectF(0, 0, trash->width(), trash->height()))));
            harness.grab(shotPath(QStringLiteral("my-piece-delete-hostile-%1-%2").arg(shot++).arg(dark ? "dark" : "light")));
        }
    }
    DS::shared().setDark(false);
}

// The card as the user sees it, placed and not, in light and dark: the piece's picture is drawn
// inside the well (its orange body shows in the middle), the pencil sits at the top-trailing corner.
TEST(MyPieceCard, LooksInLightAndDark)
{
    CardWorld w;
    w.installed(teapot());
    w.installed(mochi());
    w.open({{"me/mochi", 0.4}});
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const char* id : {"me/teapot", "me/mochi"}) {
            SCOPED_TRACE(std::string(id) + (dark ? " dark" : " light"));
            QmlHarness harness;
            ASSERT_TRUE(loadCard(harness, QString::fromLatin1(id))) << harness.errors().toStdString();
            QQuickItem* thumb = findItem(harness.window()->contentItem(), QStringLiteral("pieceThumbnail"));
            ASSERT_TRUE(thumb);
            EXPECT_TRUE(QTest::qWaitFor([&] { return thumb->property("hasPicture").toBool(); }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
            const QImage shot = harness.grab(shotPath(
                QStringLiteral("my-piece-%1-%2").arg(QString::fromLatin1(id).section(u'/', 1), dark ? "dark" : "light")));
            const QPoint middle = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() * 0.75)).toPoint();
            const QColor pixel = shot.pixelColor(middle * shot.devicePixelRatio());
            EXPECT_NEAR(pixel.red(), 0xd9, 12) << pixel.name().toStdString();
            EXPECT_NEAR(pixel.green(), 0x6a, 12) << pixel.name().toStdString();
            // 12 px of padding around the picture inside the well.
            QQuickItem* well = harness.item(QStringLiteral("well"));
            ASSERT_TRUE(well);
            EXPECT_EQ(thumb->width(), well->width() - 24);
            QQuickItem* pencil = harness.item(QStringLiteral("editButton"));
            ASSERT_TRUE(pencil);
            const QPointF corner = pencil->mapToItem(well, QPointF(pencil->width(), 0));
            EXPECT_EQ(corner, QPointF(well->width(), 0));
        }
    }
    DS::shared().setDark(false);
}
