// A piece made here is its maker's as a pet is, as the app is put together: the real client and
// account on the fake backend, the person scope following them (followPerson) and the Shelf asking
// the account's owner rule (ruleRemovals). The first person makes a sticker (from the upload sheet
// and from a picture dropped on the Studio) and a copy of a piece; the second person at the computer
// is not told any of them is theirs ("Your pieces", the workbench's chip), is offered no Rename,
// Delete or Publish on them, and is refused each of them when asking all the same. A piece from
// before makers were kept is the computer's: anybody's here.

#include "TeachFixture.h"
#include "LocalHttpStandIn.h"
#include "../toollab/PlacedToolPackage.h"

#include "base/PersonScope.h"
#include "cloud/FollowPerson.h"
#include "ledgepage/OwnedPieceModel.h"
#include "market/ShareToMarket.h"
#include "market/view/PieceActionsModel.h"
#include "studio/Stickers.h"
#include "studio/StudioRouter.h"
#include "studio/view/StudioHomeModel.h"
#include "studio/view/WorkbenchModel.h"
#include "toollab/ToolLab.h"
#include "world/MyPieceModel.h"
#include "world/PetMaker.h"

#include <QFile>
#include <QPainter>
#include <array>
#include <QTest>
#include <gtest/gtest.h>

using namespace teachtest;
using TarvelKit::ObjectID;

namespace {

const QString first = QStringLiteral("cat@example.com");
const QString second = QStringLiteral("dog@example.com");

struct PieceRoad {
    TeachRig t;
    QObject context;

    PieceRoad()
    {
        PersonScope::shared().follow(QString());
        followPerson(*t.cloud.rig.client, *t.cloud.account, &context);
        t.cloud.account->ruleRemovals(*t.rig.shelf);
        MyPieceEnvironment::app().shelf = t.rig.shelf.get();
        MyPieceEnvironment::app().publish = [](const ObjectID&) { ADD_FAILURE() << "the share sheet was asked for"; };
        StudioPageEnvironment::app().studio = t.rig.studio.get();
        StudioPageEnvironment::app().shelf = t.rig.shelf.get();
        StudioPageEnvironment::app().forge = t.forge.get();
    }
    ~PieceRoad()
    {
        MyPieceEnvironment::app() = {};
        StudioPageEnvironment::app() = {};
        ShareToMarket::shared().clear();
        // The tests of this program share the scope: the next one starts from nobody.
        PersonScope::shared().follow(QString());
    }

    void become(const QString& person)
    {
        if (t.cloud.rig.client->stored())
            run(t.cloud.account->signOut());
        ASSERT_TRUE(t.cloud.signIn(person));
        t.cloud.refresh();
        ASSERT_EQ(PersonScope::shared().person(), t.cloud.userId(person));
    }

    QString name(const ObjectID& id) const
    {
        const auto package = t.rig.shelf->templateFor(id);
        return package ? package->manifest.name.resolved({QStringLiteral("en")}) : QString();
    }
};

// Waits for a sticker to be made and answers its id.
std::optional<ObjectID> made(QCoro::Task<ObjectID> making)
{
    const auto outcome = run(std::move(making));
    return outcome.value;
}

QImage redBlock()
{
    QImage still(200, 160, QImage::Format_RGBA8888_Premultiplied);
    still.fill(Qt::transparent);
    QPainter(&still).fillRect(QRect(30, 20, 140, 120), QColor(200, 60, 40));
    return still;
}

// The three ways a piece is made here.
std::optional<ObjectID> uploadSheetSticker(PieceRoad& road)
{
    return made(Stickers::makePackage(Stickers::Piece{redBlock(), std::nullopt}, QStringLiteral("Red Block"),
                                      TarvelKit::PieceKind::ornament, true, *road.t.rig.shelf, {},
                                      road.t.rig.folder.file(QStringLiteral("tmp"))));
}

std::optional<ObjectID> droppedPicture(PieceRoad& road)
{
    Studio& studio = *road.t.rig.studio;
    const QString picture = writePicture(road.t.rig.folder.file(QStringLiteral("Red Block.png")), true, QSize(300, 200));
    std::vector<Note> notes;
    studio.acceptFile(picture, [&notes](const Note& note) { notes.push_back(note); });
    if (!QTest::qWaitFor([&] { return studio.route().kind == StudioRoute::Kind::workbench || !notes.empty(); }, 60000))
        return std::nullopt;
    return studio.route().id;
}

std::optional<ObjectID> copyOfAPiece(PieceRoad& road)
{
    const TarvelKit::ObjectPackage original =
        writePackage(road.t.rig.folder.file(QStringLiteral("vase")), ObjectID(QStringLiteral("bo/vase")), QStringLiteral("Vase"));
    return road.t.rig.shelf->installCopy(original.root(), QStringLiteral("Vase copy"));
}

struct Doors {
    bool listed;        // under "Your pieces"
    QString chip;       // the workbench's chip
    bool rename;        // the workbench's Rename…
    bool remove;        // Delete on the workbench, the Studio's card, My things
    bool publish;       // Publish on the piece's page, the Studio's card, My things
};

Doors doorsOf(PieceRoad& road, const ObjectID& id)
{
    Shelf& shelf = *road.t.rig.shelf;
    StudioHomeModel home;
    WorkbenchModel bench(*road.t.rig.studio, shelf, *road.t.forge, {});
    bench.setPieceId(id.rawValue);
    MyPieceModel card;
    card.setPieceId(id.rawValue);
    OwnedPieceModel owned;
    owned.setPieceId(id.rawValue);
    PieceActionsModel actions(nullptr, &shelf);
    actions.setPieceId(id.rawValue);

    Doors doors{home.pieces().contains(id.rawValue), bench.chip(), bench.canChange(), bench.canDelete(),
                actions.publishable()};
    EXPECT_EQ(card.canDelete(), doors.remove) << "the Studio's card";
    EXPECT_EQ(owned.canDelete(), doors.remove) << "My things";
    EXPECT_EQ(card.showsPublish(), doors.publish) << "the Studio's card";
    EXPECT_EQ(owned.showsPublish(), doors.publish) << "My things";
    EXPECT_EQ(home.showsSearch(), doors.listed) << "the search stands over the person's own pieces";
    return doors;
}

} // namespace

TEST(PieceMakers, TheSecondPersonIsNotToldTheFirstPersonsPieceIsTheirsAndMayNotChangeIt)
{
    const struct {
        const char* name;
        std::optional<ObjectID> (*make)(PieceRoad&);
    } ways[] = {
        {"a sticker from the upload sheet", uploadSheetSticker},
        {"a picture dropped on the Studio", droppedPicture},
        {"a copy of a piece", copyOfAPiece},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        PieceRoad road;
        road.become(first);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::optional<ObjectID> made = way.make(road);
        ASSERT_TRUE(made);
        const ObjectID id = *made;
        const QString madeName = road.name(id);

        // Its maker's own: listed, called theirs, and every door open.
        const Doors mine = doorsOf(road, id);
        EXPECT_TRUE(mine.listed);
        EXPECT_EQ(mine.chip, QStringLiteral("Your creation"));
        EXPECT_TRUE(mine.rename);
        EXPECT_TRUE(mine.remove);
        EXPECT_TRUE(mine.publish);

        road.become(second);
        if (::testing::Test::HasFatalFailure())
            return;
        const Doors theirs = doorsOf(road, id);
        EXPECT_FALSE(theirs.listed) << "not among the second person's pieces";
        EXPECT_NE(theirs.chip, QStringLiteral("Your creation"));
        EXPECT_FALSE(theirs.rename);
        EXPECT_FALSE(theirs.remove);
        EXPECT_FALSE(theirs.publish);

        // Asked all the same, the stores refuse: the name stays, nothing goes to the Trash, no
        // share sheet is asked for.
        Shelf& shelf = *road.t.rig.shelf;
        WorkbenchModel bench(*road.t.rig.studio, shelf, *road.t.forge, {});
        bench.setPieceId(id.rawValue);
        bench.startRename();
        EXPECT_FALSE(bench.renaming());
        bench.setName(QStringLiteral("Mine Now"));
        bench.saveRename();
        EXPECT_FALSE(road.t.forge->rename(id, QStringLiteral("Mine Now")));
        EXPECT_EQ(road.name(id), madeName);
        bench.requestDelete();
        EXPECT_FALSE(bench.confirmingDelete());
        EXPECT_FALSE(shelf.uninstall(id));
        OwnedPieceModel owned;
        owned.setPieceId(id.rawValue);
        EXPECT_FALSE(owned.moveToTrash());
        owned.publish();
        PieceActionsModel actions(nullptr, &shelf);
        actions.setPieceId(id.rawValue);
        actions.publish();
        EXPECT_FALSE(ShareToMarket::shared().hasRequest());
        EXPECT_TRUE(shelf.uninstalling().empty());
        EXPECT_TRUE(shelf.templateFor(id));

        // Signed out, it is nobody's to change, and nobody's to be told of as theirs.
        run(road.t.cloud.account->signOut());
        const Doors nobody = doorsOf(road, id);
        EXPECT_FALSE(nobody.listed);
        EXPECT_FALSE(nobody.rename);
        EXPECT_FALSE(nobody.remove);

        // Its maker back: theirs again.
        road.become(first);
        if (::testing::Test::HasFatalFailure())
            return;
        const Doors back = doorsOf(road, id);
        EXPECT_TRUE(back.listed);
        EXPECT_EQ(back.chip, QStringLiteral("Your creation"));
        EXPECT_TRUE(back.rename && back.remove && back.publish);
    }
}

// A piece from before makers were kept (or made while nobody was signed in) is the computer's, as a
// never-registered pet without a maker is: whoever is signed in may rename, delete and publish it.
TEST(PieceMakers, APieceWithoutAMakerIsTheComputers)
{
    PieceRoad road;
    const std::optional<ObjectID> made = uploadSheetSticker(road); // nobody signed in
    ASSERT_TRUE(made);
    const auto package = road.t.rig.shelf->templateFor(*made);
    ASSERT_TRUE(package);
    EXPECT_FALSE(PetMaker::hasFile(*package)) << "made while nobody was signed in";
    for (const QString& person : {first, second}) {
        SCOPED_TRACE(person.toStdString());
        road.become(person);
        if (::testing::Test::HasFatalFailure())
            return;
        const Doors doors = doorsOf(road, *made);
        EXPECT_TRUE(doors.listed);
        EXPECT_EQ(doors.chip, QStringLiteral("Your creation"));
        EXPECT_TRUE(doors.rename && doors.remove && doors.publish);
    }
}

namespace {

// The Tool Lab's service as the app reaches it, standing in for the real one: it reports one tool it
// made ("desk-clock"), owing its maker until the app names them, and writes the maker it is told
// into the tool's package as the service does.
struct ToolLabStandIn {
    QString package; // the tool's installed folder
    bool owed = true;
    QStringList makersTold;

    LocalHttpStandIn server{[this](const LocalHttpRequest& request) -> LocalHttpAnswer {
        const QString path = request.target.path();
        if (request.method == "GET" && path == QLatin1String("/api/status"))
            return {200, QByteArray(R"({"projects":[{"id":"desk-clock","version":7,"updated":1,"maker_owed":)")
                             + (owed ? "true" : "false") + R"(}],"drafts":[],"inspections":[]})"};
        if (request.method == "POST" && path == QLatin1String("/api/project/maker")) {
            const TarvelKit::JSONValue body = TarvelKit::JSONValue::parse(request.body);
            const TarvelKit::JSONValue* person = body.member(QStringLiteral("person"));
            if (!owed || !person || !person->string())
                return {409, R"({"error":"That tool's maker is already settled."})"};
            makersTold << *person->string();
            if (!person->string()->isEmpty())
                PetMaker::write(PetMaker{*person->string()}, package);
            owed = false;
            return {};
        }
        if (request.method == "POST" && path == QLatin1String("/api/project/deletion"))
            return {};
        return {200, "{}"};
    }};
};

} // namespace

// A tool the Tool Lab made is taken up by the person signed in, as the app is put together (the
// lab's maker taken from the person scope that follows the account): it is theirs alone, as a
// sticker is. The second person at the computer is offered no Rename, Delete or Publish of it, and
// is refused each when asking all the same; its maker back, every door is open again.
TEST(PieceMakers, AToolTheLabMadeIsItsMakersAlone)
{
    PieceRoad road;
    road.become(first);
    if (::testing::Test::HasFatalFailure())
        return;
    Shelf& shelf = *road.t.rig.shelf;
    const ObjectID id(QStringLiteral("local/desk-clock"));
    ToolLabStandIn service;
    service.package =
        writePlacedTool(shelf.dataFolder() + QStringLiteral("/Objects"), id.rawValue, QRectF(0, 0, 1, 1), false).root();
    shelf.reloadTemplates();
    ASSERT_TRUE(shelf.templateFor(id));

    const QString interpreter = road.t.rig.folder.file(QStringLiteral("tool-service"));
    writeTestFile(interpreter, "#!/bin/sh\nprintf '{\"port\":" + QByteArray::number(service.server.port())
                                   + ",\"token\":\"tok-1\"}'; exec sleep 60\n");
    QFile(interpreter).setPermissions(QFile(interpreter).permissions() | QFileDevice::ExeOwner);
    ToolLab::Environment environment;
    environment.resourceFolder = road.t.rig.folder.file(QStringLiteral("Resources/ToolLab"));
    QDir().mkpath(environment.resourceFolder);
    environment.dataFolder = shelf.dataFolder();
    environment.interpreters = {interpreter};
    environment.shelf = &shelf;
    environment.startMonitoring = [] {};
    ToolLab lab(environment);
    lab.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 60000));
    ASSERT_FALSE(lab.endpoint().isEmpty()) << lab.problem().toStdString();
    run(lab.refreshStatus());
    EXPECT_EQ(service.makersTold, QStringList{road.t.cloud.userId(first)});

    const auto toolDoors = [&] {
        WorkbenchModel bench(*road.t.rig.studio, shelf, *road.t.forge, {});
        bench.setPieceId(id.rawValue);
        MyPieceModel card;
        card.setPieceId(id.rawValue);
        OwnedPieceModel owned;
        owned.setPieceId(id.rawValue);
        PieceActionsModel actions(nullptr, &shelf);
        actions.setPieceId(id.rawValue);
        EXPECT_EQ(card.canDelete(), bench.canDelete()) << "the Studio's card";
        EXPECT_EQ(owned.canDelete(), bench.canDelete()) << "My things";
        EXPECT_EQ(card.showsPublish(), actions.publishable()) << "the Studio's card";
        EXPECT_EQ(owned.showsPublish(), actions.publishable()) << "My things";
        return std::array<bool, 3>{bench.canChange(), bench.canDelete(), actions.publishable()};
    };
    EXPECT_EQ(toolDoors(), (std::array<bool, 3>{true, true, true})) << "its maker's own";

    road.become(second);
    if (::testing::Test::HasFatalFailure())
        return;
    run(lab.refreshStatus());
    EXPECT_EQ(service.makersTold.size(), 1) << "taken up once";
    EXPECT_EQ(toolDoors(), (std::array<bool, 3>{false, false, false})) << "not the second person's";

    // Asked all the same: the name stays, nothing is deleted, no share sheet is asked for.
    WorkbenchModel bench(*road.t.rig.studio, shelf, *road.t.forge, {});
    bench.setPieceId(id.rawValue);
    bench.startRename();
    EXPECT_FALSE(bench.renaming());
    EXPECT_FALSE(road.t.forge->rename(id, QStringLiteral("Mine Now")));
    EXPECT_EQ(road.name(id), QStringLiteral("local/desk-clock"));
    bench.requestDelete();
    EXPECT_FALSE(bench.confirmingDelete());
    EXPECT_FALSE(shelf.uninstall(id));
    OwnedPieceModel owned;
    owned.setPieceId(id.rawValue);
    EXPECT_FALSE(owned.moveToTrash());
    PieceActionsModel actions(nullptr, &shelf);
    actions.setPieceId(id.rawValue);
    actions.publish();
    EXPECT_FALSE(ShareToMarket::shared().hasRequest());
    EXPECT_TRUE(shelf.uninstalling().empty());
    EXPECT_TRUE(shelf.templateFor(id));

    road.become(first);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(toolDoors(), (std::array<bool, 3>{true, true, true})) << "its maker's again";
}
