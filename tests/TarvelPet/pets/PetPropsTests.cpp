/*
 * Checks how the stage finds the things a pet can act on and how far a pet's clip reaches. The
 * first tests make packages from tags and pass them to the use lookup, the list of ledge things in
 * an opened world and the ordering that puts usable props first. The last one writes real pictures
 * into a temporary folder, waits for them to load and compares the measured distances.
 * Measurements are cached by version, so its steps depend on their order: version 1 must be
 * measured before it is asked for again with a different push.
 */
#include "stage/PetProps.h"

#include "StageWorld.h"
#include "life/ObjectArt.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include "Stills.h"

#include <gtest/gtest.h>

using namespace StageTest;

namespace {

// Nothing is written to the root, so a package made here suits tests that need only the manifest.
ObjectPackage packageWith(std::vector<QString> tags, double height = 0.5)
{
    ObjectManifest m = manifest(QStringLiteral("t/x"), QStringLiteral("x"), std::move(tags), height);
    return ObjectPackage(QStringLiteral("/nowhere"), m);
}

} // namespace

// There are three outcomes to keep apart: a word, an empty word and no value. A bare "use-" has a
// use tag with nothing after the dash and gives the empty word; a missing use tag or a missing
// "pet-prop" gives no value.
TEST(PetProps, UseWordComesFromTheFirstUseTagOfAPetProp)
{
    struct Case {
        std::vector<QString> tags;
        std::optional<QString> use;
    } cases[] = {
        {{"pet-prop", "use-eat"}, QStringLiteral("eat")},
        {{"use-drink", "pet-prop", "use-eat"}, QStringLiteral("drink")},
        {{"pet-prop", "use-"}, QString()},
        {{"pet-prop"}, std::nullopt},
        {{"use-eat"}, std::nullopt},
        {{"pet-props", "use-eat"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PetProps::use(packageWith(c.tags)), c.use) << c.tags.size();
}

// Opens a ledge with things that must be listed beside near misses that must not, then compares
// the list in order. The sky ball, the pet itself, the vase and the id without a template all have
// to drop out.
TEST(PetProps, LedgeThingsAreTheUsesAndThePushesOfTheLedgePieces)
{
    World w;
    w.add(manifest(QStringLiteral("t/bowl"), QStringLiteral("Bowl"), {QStringLiteral("pet-prop"), QStringLiteral("use-eat")}, 0.5));
    w.add(manifest(QStringLiteral("t/bed"), QStringLiteral("Bed"), {QStringLiteral("pet-prop"), QStringLiteral("use-sleep")}, 0.5));
    // Ball and vase sit on both sides of the height limit for pushing: 0.8 is still pushed, 0.81
    // is not.
    w.add(manifest(QStringLiteral("t/ball"), QStringLiteral("Ball"), {QStringLiteral("toy")}, 0.8));
    w.add(manifest(QStringLiteral("t/vase"), QStringLiteral("Vase"), {QStringLiteral("ornament")}, 0.81));
    w.add(manifest(QStringLiteral("t/cat"), QStringLiteral("Cat"), {QStringLiteral("pet")}, 0.5));
    w.add(manifest(QStringLiteral("t/mat"), QStringLiteral("Mat"), {QStringLiteral("pet-prop")}, 0.5));
    // Clock and tally have the same tag and height and differ in the id. Clock, under "local/", is
    // left out; tally, under another prefix, is pushed like an ordinary object.
    w.add(manifest(QStringLiteral("local/clock"), QStringLiteral("Clock"), {QStringLiteral("local-tool")}, 0.5));
    w.add(manifest(QStringLiteral("evil0/tally"), QStringLiteral("Tally"), {QStringLiteral("local-tool")}, 0.5));
    // The expected list below refers to positions in this one: 0 is the bowl, 2 the ball on the
    // ledge, 5 the mat and the last one tally. Inserting a piece shifts them.
    const auto placed = w.open({{QStringLiteral("t/bowl"), 0.1},
                                {QStringLiteral("t/bed"), 0.2},
                                {QStringLiteral("t/ball"), 0.3},
                                {QStringLiteral("t/vase"), 0.4},
                                {QStringLiteral("t/cat"), 0.5},
                                {QStringLiteral("t/mat"), 0.6},
                                {QStringLiteral("t/ball"), 0.7, Placement::Layer::sky},
                                {QStringLiteral("t/gone"), 0.8},
                                {QStringLiteral("local/clock"), 0.85},
                                {QStringLiteral("evil0/tally"), 0.9}});
    StageGeometry g;
    g.dock = QSizeF(800, 80);
    const auto things = PetProps::ledgeThings(*w.shelf, g, nullptr);
    // A use carries no id while a push names the placed piece, so the pairs also show which ball
    // was meant.
    std::vector<std::pair<QString, std::optional<QUuid>>> seen;
    for (const auto& t : things)
        seen.emplace_back(t.use, t.id);
    const std::vector<std::pair<QString, std::optional<QUuid>>> expected{
        {QStringLiteral("eat"), std::nullopt},         // the bowl: its use first,
        {QStringLiteral("push"), placed[0].id()},      // then it can be pushed
        {QStringLiteral("sleep"), std::nullopt},       // a bed is only slept in
        {QStringLiteral("push"), placed[2].id()},      // 0.8 high still goes
        {QStringLiteral("push"), placed[5].id()},      // a prop without a use is an object
        {QStringLiteral("push"), placed.back().id()},  // the tag alone makes no tool: an object
    };
    EXPECT_EQ(seen, expected);
    // Places in run fractions: the centre of the piece's picture on the run.
    const auto [start, end] = g.run();
    const QRectF bowl = g.pieceFrame(placed[0], *w.shelf->templateFor(ObjectID(QStringLiteral("t/bowl"))), 1, std::nullopt, 0.5);
    // A run fraction is 0 at `start` and 1 at `end`, so the centre is moved by `start` and divided
    // by the length of the run. The half width below is a length and is only divided.
    EXPECT_NEAR(things[0].x, (bowl.center().x() - start) / (end - start), 1e-9);
    EXPECT_NEAR(things[0].halfWidth, bowl.width() * 0.5 / (end - start), 1e-9) << "no ink measured: the whole width";
}

// Only a prop with a use moves to the front. The list goes in as pet, plain prop, bowl, unknown
// and comes out as bowl, pet, plain prop, unknown.
TEST(PetProps, PetPropsComeFirstWithoutDuplicates)
{
    std::map<QString, ObjectPackage> packages{
        {QStringLiteral("a/pet"), packageWith({QStringLiteral("pet")})},
        {QStringLiteral("a/bowl"), packageWith({QStringLiteral("pet-prop"), QStringLiteral("use-eat")})},
        {QStringLiteral("a/plain-prop"), packageWith({QStringLiteral("pet-prop")})},
    };
    std::vector<Instance> list;
    for (const QString& t : {QStringLiteral("a/pet"), QStringLiteral("a/plain-prop"), QStringLiteral("a/bowl"), QStringLiteral("a/gone")})
        list.emplace_back(QUuid::createUuid(), ObjectID(t), Placement(0.5, Placement::Layer::ledge, 1, false),
                          std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, QDateTime());
    // The lookup has no package for "a/gone"; such an instance must stay in the list, at its place
    // behind the others.
    const auto ordered = PetProps::petPropsFirst(list, [&](const Instance& i) -> std::optional<ObjectPackage> {
        const auto it = packages.find(i.templateID.rawValue);
        return it == packages.end() ? std::nullopt : std::optional(it->second);
    });
    // Stops the test when an entry was lost or doubled, since the lines below index up to 3.
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0].id(), list[2].id());
    EXPECT_EQ(ordered[1].id(), list[0].id());
    EXPECT_EQ(ordered[2].id(), list[1].id());
    EXPECT_EQ(ordered[3].id(), list[3].id());
}

namespace {

// A pet whose "sit" pose fills the left half of its picture and whose "bat" clip reaches out to
// 0.5, 0.75, 0.75 and 0.6 of the width in its four frames.
struct PawPet {
    TempFolder folder;
    // Initialised from `folder`, which therefore has to be declared above it.
    QString root = folder.path() + QStringLiteral("/pet");

    // Each call writes to the same folder, so the version is what separates one measurement from
    // the next. The sheet has four pictures whatever `frames` says; a smaller number only lists
    // fewer of them in the clip.
    ObjectPackage make(const QString& version, std::optional<Clip::Push> push, bool boxed, int frames = 4)
    {
        QDir().mkpath(root + QStringLiteral("/look"));
        // Fills from the left edge to the given fraction of a 64 pixel picture, so 0.75 ends at
        // pixel 48. The rest stays transparent, which gives the measuring an edge to find.
        auto block = [](double right) {
            QImage img(64, 64, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.fillRect(QRectF(0, 16, 64 * right, 48), Qt::black);
            return img;
        };
        block(0.5).save(root + QStringLiteral("/look/sit.png"));
        QImage sheet(64 * 4, 64, QImage::Format_ARGB32);
        sheet.fill(Qt::transparent);
        QPainter p(&sheet);
        const double reach[] = {0.5, 0.75, 0.75, 0.6};
        for (int i = 0; i < 4; ++i)
            p.drawImage(64 * i, 0, block(reach[i]));
        // The painter is still in scope, so it is ended by hand before the sheet is saved.
        p.end();
        sheet.save(root + QStringLiteral("/look/bat.png"));
        ObjectManifest m = manifest(QStringLiteral("t/paw"), QStringLiteral("Paw"), {QStringLiteral("pet")});
        m.version = version;
        m.look.still = QStringLiteral("look/sit.png");
        m.look.poses = {{QStringLiteral("sit"), QStringLiteral("look/sit.png")}};
        Clip bat;
        bat.sheet = QStringLiteral("look/bat.png");
        for (int i = 0; i < frames; ++i)
            bat.frames.emplace_back(64 * i, 0, 64, 64);
        bat.fps = 8;
        bat.span = Clip::Span::once(QStringLiteral("sit"));
        bat.push = push;
        // The box is 128 high against a frame width of 64, so a distance counted in box heights
        // doubles when it is turned into picture widths.
        if (boxed)
            bat.box = FrameSize(64, 128);
        m.look.clips = {{QStringLiteral("bat"), bat}};
        ObjectPackage package(root, m);
        package.save();
        // The root stays the same from call to call, so art held for it from an earlier version
        // has to go.
        ObjectArt::evict(root);
        return package;
    }
};

} // namespace


namespace {

// The reach once the pictures it is measured from have come from their workers: asked, waited
// for, asked again.
std::optional<Life::Paw> settledReach(const ObjectPackage& package, const QString& clip)
{
    // An empty answer may mean that the pictures are not there yet or that there is nothing to
    // measure, and the two look alike here.
    if (auto reach = PetProps::clipReach(package, clip))
        return reach;
    Stills::waitForArrivals();
    if (auto reach = PetProps::clipReach(package, clip))
        return reach;
    Stills::waitForArrivals();
    // After two waits the answer is returned as it is, so the tests read an empty one as nothing
    // to measure.
    return PetProps::clipReach(package, clip);
}

} // namespace

TEST(PetProps, PawReachIsMeasuredFromTheFramesAndCachedPerVersion)
{
    PawPet pet;
    // No push: the frame reaching furthest, the earlier of two equals.
    auto reach = settledReach(pet.make(QStringLiteral("1"), std::nullopt, false), QStringLiteral("bat"));
    ASSERT_TRUE(reach);
    EXPECT_NEAR(reach->front, 0.0, 0.02);  // the pose's front edge at the middle
    EXPECT_NEAR(reach->reach, 0.25, 0.02); // 0.75 − 0.5
    // The moment is the frame's index divided by the last index: 1 / (4 - 1). Frames 1 and 2 both
    // reach 0.75, and picking the later one would give 2/3.
    EXPECT_NEAR(reach->at, 1.0 / 3, 1e-9); // frame 1 of 0…3
    EXPECT_FALSE(reach->slide);

    // A push names its frame (clamped to the clip) and slides by its distance in picture widths.
    reach = settledReach(pet.make(QStringLiteral("2"), Clip::Push(99, 0.1), true), QStringLiteral("bat"));
    ASSERT_TRUE(reach);
    // Frame 99 is clamped to 3, the last one, and 3 / 3 is 1.
    EXPECT_DOUBLE_EQ(reach->at, 1.0);
    EXPECT_NEAR(reach->reach, 0.1, 0.02); // frame 3 reaches 0.6
    ASSERT_TRUE(reach->slide);
    // 0.1 of the box height is 12.8, and divided by the frame width of 64 that is a slide of 0.2.
    EXPECT_NEAR(*reach->slide, 0.1 * 128 / 64, 1e-9);
    reach = settledReach(pet.make(QStringLiteral("3"), Clip::Push(-3, 0.1), false), QStringLiteral("bat"));
    ASSERT_TRUE(reach);
    EXPECT_DOUBLE_EQ(reach->at, 0.0);
    EXPECT_FALSE(reach->slide) << "no box: no slide";

    // The same version is answered from the cache even after the pictures changed.
    const auto cached = settledReach(pet.make(QStringLiteral("1"), Clip::Push(3, 0.1), true), QStringLiteral("bat"));
    ASSERT_TRUE(cached);
    // Measured anew, the push at frame 3 would give 1.0, so 1/3 can only be the earlier answer for
    // version 1.
    EXPECT_NEAR(cached->at, 1.0 / 3, 1e-9);

    // One frame, or a missing clip: nothing measured.
    EXPECT_FALSE(settledReach(pet.make(QStringLiteral("4"), std::nullopt, false, 1), QStringLiteral("bat")));
    // Versions 4 and 5 are new, so neither empty answer can come from a measurement made above.
    EXPECT_FALSE(settledReach(pet.make(QStringLiteral("5"), std::nullopt, false), QStringLiteral("nope")));
}
