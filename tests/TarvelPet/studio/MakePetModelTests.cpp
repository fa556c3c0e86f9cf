// The make-a-pet screens' decisions as tables on a Studio over a temporary folder with a generator
// the test ends by hand: the flow's rows and sizes, the start screen, the photo slots, the
// recognition panel and species chooser, the on-the-way screen with its restart, the card form on
// a fixed clock in Europe/Berlin, and the arrived screen.
#include "StudioFixture.h"
#include "generation/PetForge.h"
#include "studio/view/ArrivedModel.h"
#include "studio/CardFormModel.h"
#include "studio/view/FlowLayout.h"
#include "studio/view/OnTheWayModel.h"
#include "studio/view/PetStartModel.h"
#include "studio/StudioRouter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace studiotest;
using TarvelKit::ObjectID;
using TarvelKit::PetCard;
using TarvelKit::Species;
using Slot = StudioSlot;

namespace {

// The names say which photo is there, not which one is asked for. faceHint is what the start
// screen shows with only a face photo, so its text asks for a side photo; sideHint is the reverse.
const QString faceHint = QStringLiteral("Add a side photo too — it will look more like them.");
const QString sideHint = QStringLiteral("Add a photo of its face too — it will look more like them.");

// The German name goes in only when one is given, so a species without it has no "de" entry at all
// and a lookup has to fall back to another language. The body, the 0.5 and the two empty options
// are the same for goldfish and snail as for cat and dog, since the tests here look only at id,
// emoji, group and name.
Species makePetSpecies(const QString& id, const QString& emoji, Species::Group group, const QString& english,
                       const QString& german = {})
{
    TarvelKit::LocalizedText name{{QStringLiteral("en"), english}};
    if (!german.isEmpty())
        name.values[QStringLiteral("de")] = german;
    return Species(id, emoji, group, Species::Body::quadruped, name, std::nullopt, 0.5, std::nullopt);
}

TarvelKit::SpeciesCatalog makePetCatalog()
{
    // The groups are interleaved: a fish stands first and the snail sits between cat and dog. A
    // grid that kept catalogue order would fail the title check in GroupsInTheirOwnOrder, while
    // cat before dog shows the order inside one group.
    return TarvelKit::SpeciesCatalog({
        makePetSpecies(QStringLiteral("goldfish"), QStringLiteral("🐟"), Species::Group::aquatic, QStringLiteral("Goldfish")),
        makePetSpecies(QStringLiteral("cat"), QStringLiteral("🐈"), Species::Group::catsAndDogs, QStringLiteral("Cat"),
                       QStringLiteral("Katze")),
        makePetSpecies(QStringLiteral("snail"), QStringLiteral("🐌"), Species::Group::other, QStringLiteral("Snail")),
        makePetSpecies(QStringLiteral("dog"), QStringLiteral("🐕"), Species::Group::catsAndDogs, QStringLiteral("Dog")),
    });
}

} // namespace

// ---- rows and sizes ----

TEST(MakePetFlowRows, BreakLikeWordsOnALine)
{
    // The width counts the gaps between children but none after the last, so two children of 50
    // give 108. The y counts the gap above, so a row under one of height 24 starts at 32.
    struct Row {
        std::vector<std::size_t> items;
        double y, width, height;
    };
    // An empty width means no limit, so the children all share one row. Without children the
    // answer is still one row, empty and of zero size, not an empty list. The total is as wide as
    // the widest row but no wider than the limit: a child of 150 in 100 keeps its row width of 150
    // while the total says 100.
    const struct {
        const char* name;
        std::vector<QSizeF> sizes;
        std::optional<double> width;
        std::vector<Row> rows;
        QSizeF size;
    } cases[] = {
        {"no children", {}, 100.0, {{{}, 0, 0, 0}}, {0, 0}},
        {"no children, open width", {}, std::nullopt, {{{}, 0, 0, 0}}, {0, 0}},
        {"three in 120", {{50, 20}, {50, 24}, {50, 16}}, 120.0, {{{0, 1}, 0, 108, 24}, {{2}, 32, 50, 16}}, {108, 48}},
        {"three open", {{50, 20}, {50, 24}, {50, 16}}, std::nullopt, {{{0, 1, 2}, 0, 166, 24}}, {166, 24}},
        {"40 50 30 in 100", {{40, 10}, {50, 10}, {30, 10}}, 100.0, {{{0, 1}, 0, 98, 10}, {{2}, 18, 30, 10}}, {98, 28}},
        {"exactly full stays", {{46, 10}, {46, 10}}, 100.0, {{{0, 1}, 0, 100, 10}}, {100, 10}},
        {"one past full breaks", {{46, 10}, {47, 10}}, 100.0, {{{0}, 0, 46, 10}, {{1}, 18, 47, 10}}, {47, 28}},
        {"wider than the proposal", {{150, 12}}, 100.0, {{{0}, 0, 150, 12}}, {100, 12}},
        {"wide child after a small one", {{20, 10}, {150, 12}}, 100.0, {{{0}, 0, 20, 10}, {{1}, 18, 150, 12}}, {100, 30}},
        {"tallest sets the row", {{20, 20}, {20, 30}, {50, 10}}, 60.0, {{{0, 1}, 0, 48, 30}, {{2}, 38, 50, 10}}, {50, 48}},
    };
    for (const auto& c : cases) {
        // The 8 is the gap between neighbours and also between rows. A child stays on the row as
        // long as the row with gap and child is no wider than the limit: 46 + 8 + 46 = 100 stays
        // in 100, while 46 + 8 + 47 = 101 breaks. A child that is too wide by itself still gets a
        // row, with no empty row before it.
        const std::vector<FlowRow> rows = flowRows(c.sizes, c.width, 8);
        // Ends the test on a wrong row count, because the loop below reads c.rows[i] by the index
        // of the computed rows and could run past its end.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].items, c.rows[i].items) << c.name << " row " << i;
            EXPECT_DOUBLE_EQ(rows[i].y, c.rows[i].y) << c.name << " row " << i;
            EXPECT_DOUBLE_EQ(rows[i].width, c.rows[i].width) << c.name << " row " << i;
            EXPECT_DOUBLE_EQ(rows[i].height, c.rows[i].height) << c.name << " row " << i;
        }
        // The height is the last row's y plus its height, with no gap after it. In "tallest sets
        // the row" the first row is 30 high, the second starts at 30 + 8 = 38 and is 10 high,
        // which gives 48.
        EXPECT_EQ(flowSize(c.sizes, c.width, 8), c.size) << c.name;
    }
}

TEST(MakePetFlowRows, TheItemPlacesChildrenByItsOwnWidth)
{
    // Only the implicit size is set, which is how an item says how large it wants to be. The
    // layout has to work from that.
    struct SizedChip : QQuickItem {
        explicit SizedChip(QSizeF size) { setImplicitSize(size.width(), size.height()); }
    };
    FlowLayout flow;
    flow.setSpacing(8);
    // The QML engine makes these two calls for an item it creates; this one is built in C++, so
    // the test makes them itself. They go through the QQmlParserStatus interface because
    // QQuickItem keeps its own overrides protected.
    static_cast<QQmlParserStatus&>(flow).classBegin();
    static_cast<QQmlParserStatus&>(flow).componentComplete();
    // setParentItem() sets only the visual parent and does not hand over ownership, so this vector
    // owns the children. It is declared after the layout and therefore destroyed before it.
    std::vector<std::unique_ptr<QQuickItem>> children;
    for (const QSizeF size : {QSizeF(40, 20), QSizeF(50, 30), QSizeF(30, 10)}) {
        auto child = std::make_unique<SizedChip>(size);
        child->setParentItem(&flow);
        children.push_back(std::move(child));
    }
    flow.setWidth(100);
    // Places the children at once. The test has no window and runs no event loop that would bring
    // a layout about later.
    flow.layoutNow();
    EXPECT_EQ(flow.implicitWidth(), 136); // one open row
    // The first row is 40 + 8 + 50 = 98 wide and 30 high, so the third child starts at 30 + 8 = 38
    // and the total is 38 + 10 = 48. The implicit height follows the width the item was given,
    // while the implicit width above is that of the open row.
    EXPECT_EQ(flow.implicitHeight(), 48);
    EXPECT_EQ(children[0]->position(), QPointF(0, 0));
    EXPECT_EQ(children[1]->position(), QPointF(48, 0)); // top-aligned with the taller one
    EXPECT_EQ(children[2]->position(), QPointF(0, 38));
    EXPECT_EQ(children[1]->size(), QSizeF(50, 30));

    // Narrower bounds: the rows follow them.
    flow.setWidth(60);
    flow.layoutNow();
    // At 60 no two children fit side by side, since 40 + 8 + 50 = 98 and 50 + 8 + 30 = 88. The
    // rows start at 0, 20 + 8 = 28 and 28 + 30 + 8 = 66, and the height is 66 + 10 = 76.
    EXPECT_EQ(children[1]->position(), QPointF(0, 28));
    EXPECT_EQ(children[2]->position(), QPointF(0, 66));
    EXPECT_EQ(flow.implicitHeight(), 76);
}

TEST(MakePetSizes, ColumnsAndSquares)
{
    // The column is the area less 48, held between 0 and 720. So 600 gives 552, 767 gives 719, 768
    // just reaches the upper limit, and 30 gives 0 instead of -18.
    const struct {
        double area, column;
    } columns[] = {{1000, 720}, {600, 552}, {768, 720}, {767, 719}, {48, 0}, {30, 0}};
    for (const auto& c : columns)
        EXPECT_EQ(PetStartModel::columnWidth(c.area), c.column) << c.area;

    // One table serves both screens, so a change to the photo size of one without the other fails
    // here. The sides are whole numbers, and a width of 16 leaves nothing for a photo.
    const struct {
        double width, side;
    } sides[] = {{720, 272}, {552, 207}, {714, 270}, {16, 0}};
    for (const auto& c : sides) {
        EXPECT_EQ(PetStartModel::photoRowHeight(c.width), c.side) << c.width;
        EXPECT_EQ(OnTheWayModel::sideWidth(c.width), c.side) << c.width;
    }
}

// ---- the start screen ----

TEST(MakePetStart, ByPhotosAndRecognition)
{
    // The rig's generator leaves a recognition open until the test resolves it, so the steps can
    // look at the screen in the middle of one. They build on each other: the photos, the species
    // and the press left by one step are the start of the next, so they cannot be reordered.
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    PetStartModel start(studio);

    struct Expect {
        const char* step;
        QString hint;
        bool panel;
        QString button;
        bool enabled;
    };
    // Reads the same model after every step, which also shows that it follows the studio without
    // being told to refresh. The step's name goes into the message, as a failure would otherwise
    // point only at this lambda.
    const auto check = [&](const Expect& e) {
        EXPECT_EQ(start.hint(), e.hint) << e.step;
        EXPECT_EQ(start.showsPanel(), e.panel) << e.step;
        EXPECT_EQ(start.buttonTitle(), e.button) << e.step;
        EXPECT_EQ(start.buttonEnabled(), e.enabled) << e.step;
    };
    const QString join = QStringLiteral("Join TarvelPet");
    const QString recognising = QStringLiteral("Recognising…");

    check({"empty", {}, false, join, false});

    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("a.jpg")), Slot::face));
    check({"face, recognising", faceHint, true, join, true});

    start.start(); // waits for the recognition
    // The press changes the title and turns the button off, so a second press is not offered. The
    // route checked next is still home: no making has begun on an unfinished recognition.
    check({"pressed while recognising", faceHint, true, recognising, false});
    EXPECT_EQ(studio.route(), StudioRoute::home());

    // One photo has led to one recognition, and the press did not ask for another. The check also
    // guards back(), which must not be called on an empty vector.
    ASSERT_EQ(rig.generator->recognitions.size(), 1u);
    rig.generator->recognitions.back()->resolve(Recognition{std::nullopt, std::nullopt, {}, true});
    ASSERT_TRUE(rig.wait([&] { return !studio.recognizing(); }));
    // A result without a species drops the waiting press. The title is the usual one again instead
    // of "Recognising…", and the button stays off until a species is chosen by hand.
    check({"no species found", faceHint, true, join, false});

    studio.setSpecies(QStringLiteral("cat"));
    check({"species picked", faceHint, true, join, true});

    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("b.jpg")), Slot::side));
    check({"both", {}, true, join, true});

    studio.removePhoto(Slot::face);
    check({"side only", sideHint, true, join, true});

    // A problem shows with the hint.
    ASSERT_FALSE(studio.setPhoto(rig.folder.file(QStringLiteral("missing.jpg")), Slot::face));
    EXPECT_FALSE(start.photoProblem().isEmpty());
    // The refused photo did not fill the face slot, so the hint is still the one for a side photo
    // alone.
    EXPECT_EQ(start.hint(), sideHint);

    studio.removePhoto(Slot::side);
    // The species picked earlier does not keep the button on. Without a photo the screen is back
    // in the state of the first step.
    check({"last photo removed", {}, false, join, false});
}

TEST(MakePetStart, DemoModeRecognisesAgainUnlessMaking)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    PetStartModel start(studio);
    const QString demoKey = QString::fromLatin1(Studio::demoModeKey);

    // No photo: the note follows the setting, nothing is recognised.
    rig.settings.setValue(demoKey, true);
    EXPECT_TRUE(start.demo());
    EXPECT_TRUE(rig.generator->recognitions.empty());

    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("a.jpg")), Slot::face));
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("b.jpg")), Slot::side));
    // Counted after both photos are in, so the checks below see only what the setting causes: one
    // new recognition for the two photos together, not one for each.
    const std::size_t before = rig.generator->recognitions.size();
    rig.settings.setValue(demoKey, false);
    EXPECT_FALSE(start.demo());
    EXPECT_EQ(rig.generator->recognitions.size(), before + 1);
    // The rig notes the demo flag with which a generator was asked for. The last entry shows that
    // the new recognition went by the changed setting and not by the one before it.
    EXPECT_EQ(rig.generatorsAsked.back(), false);
    // An unrelated setting restarts nothing.
    rig.settings.setValue(QStringLiteral("page"), QStringLiteral("studio"));
    EXPECT_EQ(rig.generator->recognitions.size(), before + 1);

    rig.settings.setValue(demoKey, true);
    EXPECT_EQ(rig.generatorsAsked.back(), true);
    // Resolves only the recognition started by the latest change of the setting. The earlier ones
    // stay open, and the studio still stops recognising.
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !studio.recognizing(); }));
    start.start();
    // Has to hold before the setting changes again, since an unchanged count would prove nothing
    // about a making that never began.
    ASSERT_TRUE(studio.savedCreation().making);
    const std::size_t making = rig.generator->recognitions.size();
    rig.settings.setValue(demoKey, false);
    EXPECT_EQ(rig.generator->recognitions.size(), making);
}

TEST(MakePetStart, BackPausesAndKeeps)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    studio.openPetFlow();
    ASSERT_TRUE(studio.setPhoto(rig.photo(), Slot::face));
    // The model is a temporary and is gone before the checks, so the photo that remains is kept by
    // the studio and not by the screen.
    PetStartModel(studio).back();
    EXPECT_EQ(studio.route(), StudioRoute::home());
    EXPECT_EQ(studio.photos().size(), 1u);
}

// ---- photo slots ----

TEST(MakePetSlots, TextsAndActions)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    PhotoSlotModel face(studio);
    PhotoSlotModel side(studio);
    // A slot model stands for the face until it is told otherwise, so only the side one needs
    // this.
    side.setSlotText(QStringLiteral("side"));
    EXPECT_EQ(face.title(), QStringLiteral("Face"));
    EXPECT_EQ(side.title(), QStringLiteral("Side, Whole Body"));
    EXPECT_EQ(face.removeLabel(), QStringLiteral("Remove Face photo"));
    EXPECT_EQ(side.removeLabel(), QStringLiteral("Remove Side, Whole Body photo"));
    EXPECT_EQ(face.hint(), QStringLiteral("Its face, eyes and markings, clearly. Drop it here."));
    EXPECT_EQ(side.hint(), QStringLiteral("From head to tail, all in the picture. Drop it here."));
    EXPECT_TRUE(face.photo().isEmpty());

    // "Choose…" asks the picker for this slot's photo.
    rig.picked = rig.photo(QStringLiteral("chosen.jpg"));
    side.choose();
    ASSERT_TRUE(rig.wait([&] { return !side.photo().isEmpty(); }));
    EXPECT_TRUE(face.photo().isEmpty());

    // Three dropped files: only the first, on the next turn.
    const QList<QUrl> three{QUrl::fromLocalFile(rig.photo(QStringLiteral("one.jpg"))),
                            QUrl::fromLocalFile(rig.photo(QStringLiteral("two.jpg"))),
                            QUrl::fromLocalFile(rig.photo(QStringLiteral("three.jpg")))};
    EXPECT_FALSE(face.acceptDrop({}));
    EXPECT_TRUE(face.acceptDrop(three));
    // True from acceptDrop() means only that the drop was taken. The photo is not there yet when
    // the call returns, so the test waits for it.
    EXPECT_TRUE(face.photo().isEmpty());
    ASSERT_TRUE(rig.wait([&] { return !face.photo().isEmpty(); }));
    // One photo from the picker in the side slot and one from the drop in the face slot; the other
    // two dropped files added nothing.
    EXPECT_EQ(studio.photos().size(), 2u);

    // An item that is no file: the sentence, the slot as it was.
    const QUrl before = face.photo();
    // Taken like a good drop, although it holds no file. The refusal comes afterwards through
    // photoProblem(), so the return value cannot be used to detect it.
    EXPECT_TRUE(face.acceptDrop({QUrl(QStringLiteral("https://example.org/cat.jpg"))}));
    ASSERT_TRUE(rig.wait([&] { return studio.photoProblem().has_value(); }));
    EXPECT_EQ(*studio.photoProblem(), PhotoSlotModel::unopenableSentence());
    EXPECT_EQ(face.photo(), before);

    // A text file: the unreadable-photo sentence, the slot as it was.
    QFile text(rig.folder.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a photo");
    // QFile buffers what is written, so the text has to be flushed to disk by closing before the
    // slot reads the file by its path.
    text.close();
    EXPECT_TRUE(face.acceptDrop({QUrl::fromLocalFile(text.fileName())}));
    // Waits for this very sentence and not just for any problem. The one from the step before may
    // still be set, and has_value() would then be true at once.
    ASSERT_TRUE(rig.wait([&] { return studio.photoProblem() == Studio::unreadablePhotoSentence(); }));
    EXPECT_EQ(face.photo(), before);

    // Removing one of two keeps the other and recognises again; the last one clears the creation.
    const std::size_t recognitions = rig.generator->recognitions.size();
    face.remove();
    EXPECT_TRUE(face.photo().isEmpty());
    EXPECT_FALSE(side.photo().isEmpty());
    // Checked without a wait: the recognition of the remaining photo is asked for before remove()
    // returns.
    EXPECT_EQ(rig.generator->recognitions.size(), recognitions + 1);
    side.remove();
    EXPECT_TRUE(studio.photos().empty());
}

// ---- what it is ----

TEST(MakePetWhatItIs, FollowsRecognitionAndEdits)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const TarvelKit::SpeciesCatalog catalog = makePetCatalog();
    WhatItIsModel panel(studio, catalog);

    // The state is "recognizing", "species" or empty. Empty goes with an open chooser in the steps
    // below, whether nothing was found, the user asked for a change or the species is unknown.
    struct Expect {
        const char* step;
        bool warning;
        QString state;
        bool chooser;
        bool details;
    };
    const auto check = [&](const Expect& e) {
        EXPECT_EQ(panel.showsWarning(), e.warning) << e.step;
        EXPECT_EQ(panel.speciesState(), e.state) << e.step;
        EXPECT_EQ(panel.showsChooser(), e.chooser) << e.step;
        EXPECT_EQ(panel.showsDetails(), e.details) << e.step;
    };

    ASSERT_TRUE(studio.setPhoto(rig.photo(), Slot::face));
    check({"first recognition", false, QStringLiteral("recognizing"), false, false});

    rig.generator->recognitions.back()->resolve(Recognition{std::nullopt, std::nullopt, {}, true});
    ASSERT_TRUE(rig.wait([&] { return !studio.recognizing(); }));
    // Warning and chooser appear only now. While the first recognition ran, both were hidden, so
    // the user is not asked for something that may still be found.
    check({"no animal", true, QString(), true, false});

    panel.pick(QStringLiteral("cat"));
    check({"picked", false, QStringLiteral("species"), false, true});
    EXPECT_EQ(panel.speciesText(), QStringLiteral("🐈 Cat"));

    panel.change();
    // change() opens the chooser without forgetting the species: the details stay and there is no
    // warning. That sets it apart from the "no animal" step, where the chooser is open because
    // there is nothing to show.
    check({"change", false, QString(), true, true});
    panel.pick(QStringLiteral("cat")); // the same species closes it again
    check({"same species again", false, QStringLiteral("species"), false, true});

    // An id outside the panel's catalogue is shown as if there were no species, with warning and
    // chooser and without details. The studio itself still holds the id and lets the user go on,
    // as canGoOn() shows.
    studio.setSpecies(QStringLiteral("unicorn"));
    check({"unknown species", true, QString(), true, false});
    EXPECT_TRUE(studio.canGoOn());

    panel.pick(QStringLiteral("dog"));
    // The look field: trimmed, and emptied whatever happened.
    const struct {
        QString typed;
        QStringList looks;
    } looks[] = {
        {QStringLiteral("  ginger \n"), {QStringLiteral("ginger")}},
        {QString(), {QStringLiteral("ginger")}},
        {QStringLiteral("   "), {QStringLiteral("ginger")}},
        {QStringLiteral("ginger"), {QStringLiteral("ginger")}},
        {QStringLiteral("white socks"), {QStringLiteral("ginger"), QStringLiteral("white socks")}},
    };
    for (const auto& c : looks) {
        // addLook() returns the text the field should hold next, which is empty even when nothing
        // was added.
        EXPECT_EQ(panel.addLook(c.typed), QString()) << c.typed.toStdString();
        EXPECT_EQ(panel.looks(), c.looks) << c.typed.toStdString();
    }
    panel.removeLook(QStringLiteral("ginger"));
    EXPECT_EQ(panel.looks(), QStringList{QStringLiteral("white socks")});
    EXPECT_EQ(WhatItIsModel::removeLookLabel(QStringLiteral("white socks")), QStringLiteral("Remove white socks"));

    panel.setBreed(QStringLiteral("Tabby"));
    EXPECT_EQ(studio.card().breed, QStringLiteral("Tabby"));
    panel.setBreed(QString());
    // An empty text is stored as no breed, not as an empty one. editedBreed() is still true
    // afterwards, so a breed the user cleared can be told from one that was never touched.
    EXPECT_EQ(studio.card().breed, std::nullopt);
    EXPECT_TRUE(studio.editedBreed());
}

TEST(MakePetSpeciesGrid, GroupsInTheirOwnOrder)
{
    const TarvelKit::SpeciesCatalog catalog = makePetCatalog();
    const auto titles = [](const std::vector<SpeciesGroupChips>& groups) {
        QStringList list;
        for (const auto& group : groups)
            list.push_back(group.title);
        return list;
    };
    // The languages are tried in this order for each species by itself: the cat has a German name
    // and shows "Katze", the dog has none and falls back to the English "Dog". Groups without a
    // species get no heading, so only three of the seven appear.
    const auto grid = SpeciesGridModel::groups(catalog, QStringLiteral("dog"), {QStringLiteral("de"), QStringLiteral("en")});
    EXPECT_EQ(titles(grid), (QStringList{QStringLiteral("Cats and Dogs"), QStringLiteral("Fish"), QStringLiteral("Something Else")}));
    ASSERT_EQ(grid[0].chips.size(), 2u);
    EXPECT_EQ(grid[0].chips[0], (SpeciesChip{QStringLiteral("cat"), QStringLiteral("🐈 Katze"), false}));
    EXPECT_EQ(grid[0].chips[1], (SpeciesChip{QStringLiteral("dog"), QStringLiteral("🐕 Dog"), true}));

    // No id, an id outside the catalogue and an id in the wrong case all select nothing. The last
    // one shows that ids are compared exactly: "Dog" is not "dog".
    for (const QString& selected : {QString(), QStringLiteral("unicorn"), QStringLiteral("Dog")})
        for (const auto& group : SpeciesGridModel::groups(catalog, selected, {QStringLiteral("en")}))
            for (const auto& chip : group.chips)
                EXPECT_FALSE(chip.selected) << selected.toStdString() << " " << chip.id.toStdString();

    EXPECT_TRUE(SpeciesGridModel::groups(TarvelKit::SpeciesCatalog(), QString(), {}).empty());

    const struct {
        Species::Group group;
        const char* title;
    } headings[] = {{Species::Group::catsAndDogs, "Cats and Dogs"}, {Species::Group::smallMammals, "Small Mammals"},
                    {Species::Group::birds, "Birds"},             {Species::Group::reptiles, "Reptiles"},
                    {Species::Group::aquatic, "Fish"},            {Species::Group::amphibians, "Amphibians"},
                    {Species::Group::other, "Something Else"}};
    for (const auto& c : headings)
        EXPECT_EQ(SpeciesGridModel::groupTitle(c.group), QString::fromUtf8(c.title));
}

// ---- on the way ----

namespace {

// A demo making under way on two photos, recognised as a cat.
void startMakePetDemo(StudioRig& rig)
{
    // The setting goes in before the studio is made, so the first recognition already runs in demo
    // mode. The last check fixes the point from which the control table counts: one drawing asked
    // for and still open. ASSERT_* returns from the function it stands in, which is why this
    // helper and the next return void.
    rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), true);
    Studio& studio = rig.makeStudio();
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("face.jpg")), Slot::face));
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("side.jpg")), Slot::side));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !studio.recognizing(); }));
    studio.startMaking();
    ASSERT_EQ(studio.route(), StudioRoute::onTheWay());
    ASSERT_EQ(rig.generator->drawings.size(), 1u);
}

void failMakePet(StudioRig& rig)
{
    // Needs a drawing under way, so startMakePetDemo() has to run first. The wait makes sure the
    // studio has taken up the failure before a test goes on to read its problem or to quit.
    rig.generator->drawings.back()->fail(std::make_exception_ptr(std::runtime_error("the service is busy")));
    ASSERT_TRUE(rig.wait([&] { return rig.studio->problem().has_value(); }));
}

} // namespace

TEST(MakePetOnTheWay, TitlePhasesAndFailure)
{
    StudioRig rig;
    startMakePetDemo(rig);
    Studio& studio = *rig.studio;
    OnTheWayModel screen(studio);

    // The name is trimmed for the title, and one made up only of blanks counts as no name. The
    // screen is built once, before the names change, so its title has to be read from the studio
    // at each call.
    const struct {
        QString name;
        QString title;
    } titles[] = {{QStringLiteral("   "), QStringLiteral("Joining TarvelPet")},
                  {QString(), QStringLiteral("Joining TarvelPet")},
                  {QStringLiteral("  Miso \n"), QStringLiteral("Miso is joining TarvelPet")}};
    for (const auto& c : titles) {
        studio.setName(c.name);
        EXPECT_EQ(screen.title(), c.title) << c.name.toStdString();
    }

    using Phase = OnTheWayModel::Phase;
    // The flag says whether a phase is over. The list holds the phases reached so far, with the
    // current one last and not yet over. The first entry is there before any setPhase() call.
    EXPECT_EQ(screen.phases(), (std::vector<Phase>{{QStringLiteral("Preparing its photos"), false}}));
    studio.setPhase(PetGenerationPhase::generating);
    studio.setPhase(PetGenerationPhase::downloading);
    EXPECT_EQ(screen.phases(), (std::vector<Phase>{{QStringLiteral("Preparing its photos"), true},
                                                  {QStringLiteral("Drawing its look"), true},
                                                  {QStringLiteral("Downloading its picture"), false}}));
    EXPECT_FALSE(screen.failed());
    EXPECT_EQ(screen.photo(), QUrl::fromLocalFile(studio.orderedPhotos().first()));

    failMakePet(rig);
    EXPECT_TRUE(screen.failed());
    // A failure empties the list, and the problem text takes its place. After continueGeneration()
    // it starts over with a single phase instead of picking up the three from before.
    EXPECT_TRUE(screen.phases().empty());
    EXPECT_FALSE(screen.problem().isEmpty());

    screen.continueGeneration();
    EXPECT_FALSE(screen.failed());
    EXPECT_EQ(screen.phases().size(), 1u);
}

TEST(MakePetOnTheWay, DashboardByDemoFlagAndSetting)
{
    // The flag in the record decides, and the setting counts only when the record has none. So a
    // record with false still shows the dashboard after the setting has been switched to demo, and
    // one with true hides it in either case. On top of that the address has to be https; an empty
    // one, http and other schemes hide it.
    const struct {
        std::optional<bool> recordDemo;
        bool setting;
        QString address;
        bool shown;
    } cases[] = {
        {std::nullopt, false, QStringLiteral("https://dash.example.org/requests"), true},
        {std::nullopt, true, QStringLiteral("https://dash.example.org/requests"), false},
        {false, false, QStringLiteral("https://dash.example.org/requests"), true},
        {false, true, QStringLiteral("https://dash.example.org/requests"), true},
        {true, false, QStringLiteral("https://dash.example.org/requests"), false},
        {true, true, QStringLiteral("https://dash.example.org/requests"), false},
        {false, false, QString(), false},
        {false, false, QStringLiteral("http://dash.example.org/requests"), false},
        {false, false, QStringLiteral("javascript:alert(1)"), false},
    };
    for (const auto& c : cases) {
        StudioRig rig;
        startMakePetDemo(rig);
        failMakePet(rig);
        // The record's flag as a kept creation holds it.
        rig.quit();
        QFile draft(rig.creationFolder() + QStringLiteral("/draft.json"));
        ASSERT_TRUE(draft.open(QIODevice::ReadOnly));
        QJsonObject record = QJsonDocument::fromJson(draft.readAll()).object();
        draft.close();
        // An unset flag means the key is missing, which is a case of its own: it leaves the
        // decision to the setting, while a written false overrules it.
        if (c.recordDemo)
            record[QStringLiteral("demo")] = *c.recordDemo;
        else
            record.remove(QStringLiteral("demo"));
        ASSERT_TRUE(draft.open(QIODevice::WriteOnly | QIODevice::Truncate));
        draft.write(QJsonDocument(record).toJson());
        draft.close();
        rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), c.setting);
        Studio& studio = rig.makeStudio();
        // The failed attempt has come back from the draft with its problem, so the screen is in
        // the state in which the dashboard matters.
        ASSERT_TRUE(studio.problem().has_value());

        OnTheWayModel screen(studio);
        screen.setDashboard(c.address);
        std::vector<QUrl> opened;
        // Takes the place of the real opener, so no browser starts and the test can count what
        // would have been opened.
        screen.setOpener([&](const QUrl& url) { opened.push_back(url); });
        const std::string label = (c.recordDemo ? (*c.recordDemo ? "true" : "false") : "unset") +
                                  std::string(c.setting ? " on " : " off ") + c.address.toStdString();
        EXPECT_EQ(screen.showsDashboard(), c.shown) << label;
        screen.openDashboard();
        // openDashboard() goes by the address alone. With a demo record and an https address
        // showsDashboard() is false, yet the call still opens it, so hiding the control is what
        // keeps demo users away.
        EXPECT_EQ(opened.size(), c.address.startsWith(QLatin1String("https:")) ? 1u : 0u) << label;
    }
}

TEST(MakePetOnTheWay, EachControlCallsTheStudioOnce)
{
    // What each control leaves behind: the route, whether the attempt is the same one, how many
    // drawings were asked for, and whether the confirmation is open.
    const struct {
        const char* control;
        std::function<void(OnTheWayModel&)> act;
        StudioRoute route;
        bool sameAttempt;
        std::size_t drawings;
        bool restarting;
    } cases[] = {
        {"back", [](OnTheWayModel& s) { s.back(); }, StudioRoute::home(), true, 1, false},
        {"Continue generation", [](OnTheWayModel& s) { s.continueGeneration(); }, StudioRoute::onTheWay(), true, 2, false},
        {"Change Photos", [](OnTheWayModel& s) { s.changePhotos(); }, StudioRoute::petStart(), false, 1, false},
        {"Start new generation", [](OnTheWayModel& s) { s.askRestart(); }, StudioRoute::onTheWay(), true, 1, true},
        {"Cancel", [](OnTheWayModel& s) { s.askRestart(); s.cancelRestart(); }, StudioRoute::onTheWay(), true, 1, false},
        {"confirmed restart", [](OnTheWayModel& s) { s.askRestart(); s.confirmRestart(); }, StudioRoute::onTheWay(), false, 2, false},
    };
    for (const auto& c : cases) {
        // A new rig for each row, because a control changes the route, the attempt or the number
        // of drawings for good. Every row therefore starts from one failed drawing, and a 2 means
        // that exactly one more was asked for.
        StudioRig rig;
        startMakePetDemo(rig);
        failMakePet(rig);
        Studio& studio = *rig.studio;
        // Both values are copied before the control acts, since it may replace the attempt and
        // clear the problem. "Continue generation" asks for a second drawing under the same id,
        // whereas a confirmed restart does so under a new one.
        const QString attempt = studio.savedCreation().generationID;
        const QString problem = *studio.problem();
        OnTheWayModel screen(studio);
        c.act(screen);
        // Lets queued work run before the counts are read, so that a drawing asked for late is
        // seen too. Several rows expect that nothing more happens, and for that there is no
        // condition to wait on.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(studio.route(), c.route) << c.control;
        EXPECT_EQ(studio.savedCreation().generationID == attempt, c.sameAttempt) << c.control;
        EXPECT_EQ(rig.generator->drawings.size(), c.drawings) << c.control;
        EXPECT_EQ(screen.restarting(), c.restarting) << c.control;
        // Asking for a restart must not clear the failure, and neither must cancelling it.
        // "Cancel" is named separately because its confirmation is closed again, so the flag alone
        // would leave it out.
        if (c.restarting || std::string(c.control) == "Cancel") {
            EXPECT_EQ(studio.problem(), problem) << c.control;
        }
    }
}

// ---- the card form ----

namespace {

// The form holds no card of its own: it reads this one through the first function and hands a
// whole new card to the second. A test can therefore set rig.card directly, and the form sees it
// at the next call. Both functions capture this, so the rig must not be copied or moved.
struct CardFormRig {
    ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(10, 0), QTimeZone("Europe/Berlin"))};
    QTimeZone zone{"Europe/Berlin"};
    PetCard card{std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt};
    std::vector<PetCard> writes;
    CardFormModel form{[this] { return card; },
                       [this](const PetCard& written) {
                           card = written;
                           writes.push_back(written);
                       },
                       clock, zone};

    // Uses the clock's own time of day, 10:00 in the same zone. A birthday worked out as now minus
    // some years then equals such a value exactly.
    QDateTime at(int year, int month, int day) const { return QDateTime(QDate(year, month, day), QTime(10, 0), zone); }
};

} // namespace

TEST(MakePetCardForm, BirthdayThreeWays)
{
    {
        SCOPED_TRACE("an exact birthday 3 years 5 months ago");
        CardFormRig rig;
        rig.card.birthday = rig.at(2022, 12, 4);
        EXPECT_EQ(rig.form.birth(), QStringLiteral("date"));
        rig.form.chooseBirth(QStringLiteral("age"));
        EXPECT_EQ(rig.form.birth(), QStringLiteral("age"));
        // Only full years count, so 3 years and 5 months become 3. Choosing the age then moves the
        // birthday to now less 3 years, from 4 December 2022 to 4 May 2023, and the exact day is
        // lost.
        EXPECT_EQ(rig.form.age(), 3);
        EXPECT_EQ(rig.form.ageLabel(), QStringLiteral("About 3 years old"));
        EXPECT_EQ(rig.card.birthday, rig.at(2023, 5, 4));
        EXPECT_TRUE(rig.card.birthdayIsApproximate);
        // Birthday and flag go out together in one write here, unlike on the way back to an exact
        // date below.
        EXPECT_EQ(rig.writes.size(), 1u);

        rig.form.chooseBirth(QStringLiteral("date"));
        EXPECT_EQ(rig.card.birthday, rig.at(2023, 5, 4));
        EXPECT_FALSE(rig.card.birthdayIsApproximate);
        // Guards the index below. The write in the middle still carries the old flag, so whoever
        // receives the cards sees for a moment the kept birthday marked as approximate.
        ASSERT_EQ(rig.writes.size(), 3u); // the birthday, then the flag
        EXPECT_TRUE(rig.writes[1].birthdayIsApproximate);
    }
    {
        SCOPED_TRACE("no birthday, then Date");
        CardFormRig rig;
        EXPECT_EQ(rig.form.birth(), QStringLiteral("unknown"));
        rig.form.chooseBirth(QStringLiteral("date"));
        // Without a birthday to start from, the form takes one year before now. Choosing the age
        // does the same in the next block, with the flag set.
        EXPECT_EQ(rig.card.birthday, rig.at(2025, 5, 4));
        EXPECT_FALSE(rig.card.birthdayIsApproximate);
        EXPECT_EQ(rig.form.born(), QDate(2025, 5, 4));
        rig.form.chooseBirth(QStringLiteral("unknown"));
        EXPECT_EQ(rig.card.birthday, std::nullopt);
        // The picker needs some day to show even when no birthday is known, so born() falls back
        // to today while the card stays empty.
        EXPECT_EQ(rig.form.born(), QDate(2026, 5, 4));
    }
    {
        SCOPED_TRACE("no birthday, then Roughly");
        CardFormRig rig;
        rig.form.chooseBirth(QStringLiteral("age"));
        EXPECT_EQ(rig.card.birthday, rig.at(2025, 5, 4));
        EXPECT_TRUE(rig.card.birthdayIsApproximate);
        EXPECT_EQ(rig.form.age(), 1);
    }
    {
        SCOPED_TRACE("the stepper");
        CardFormRig rig;
        // Ages are held between 0 and 40, so -1 gives 0 and 41 gives 40, in the birthday as well
        // as in the label. The rows share one form, and each birthday is counted from now rather
        // than from the previous row.
        const struct {
            int value;
            int shown;
            QDateTime birthday;
            const char* label;
        } steps[] = {{4, 4, rig.at(2022, 5, 4), "About 4 years old"},  {0, 0, rig.at(2026, 5, 4), "About 0 years old"},
                     {-1, 0, rig.at(2026, 5, 4), "About 0 years old"}, {1, 1, rig.at(2025, 5, 4), "About one year old"},
                     {40, 40, rig.at(1986, 5, 4), "About 40 years old"}, {41, 40, rig.at(1986, 5, 4), "About 40 years old"}};
        for (const auto& s : steps) {
            rig.form.setAge(s.value);
            EXPECT_EQ(rig.form.age(), s.shown) << s.value;
            EXPECT_EQ(rig.form.ageLabel(), QString::fromUtf8(s.label)) << s.value;
            EXPECT_EQ(rig.card.birthday, s.birthday) << s.value;
            EXPECT_TRUE(rig.card.birthdayIsApproximate) << s.value;
        }
    }
    {
        SCOPED_TRACE("the Born picker");
        CardFormRig rig;
        // Makes the birthday approximate first, so that the check of the flag shows setBorn()
        // clearing it and not merely leaving it alone.
        rig.form.setAge(2);
        rig.form.setBorn(QDate(2024, 2, 29));
        // Compares the day in the rig's zone only, because a picked day says nothing about the
        // time stored with it.
        EXPECT_EQ(rig.card.birthday->toTimeZone(rig.zone).date(), QDate(2024, 2, 29));
        EXPECT_FALSE(rig.card.birthdayIsApproximate);
        EXPECT_EQ(rig.form.today(), QDate(2026, 5, 4));
    }
}

TEST(MakePetCardForm, SexAndCameHome)
{
    CardFormRig rig;
    // Empty means that nothing was chosen yet, which is not the same as the choice "unknown" made
    // next. A text that is no known choice leaves the card as it was.
    EXPECT_EQ(rig.form.sex(), QString());
    rig.form.setSex(QStringLiteral("unknown"));
    EXPECT_EQ(rig.card.sex, PetCard::Sex::unknown);
    rig.form.setSex(QStringLiteral("nonsense"));
    EXPECT_EQ(rig.card.sex, PetCard::Sex::unknown);
    // A form given its own read and write functions has no name field. The one built without
    // arguments in OnTheStudioCardAndName does show it.
    EXPECT_FALSE(rig.form.showsName());

    rig.card.cameHome = rig.at(2020, 1, 1);
    EXPECT_TRUE(rig.form.cameHomeKnown());
    EXPECT_EQ(rig.form.cameHome(), QDate(2020, 1, 1));
    rig.form.setCameHomeKnown(false);
    EXPECT_EQ(rig.card.cameHome, std::nullopt);
    rig.form.setCameHomeKnown(true);
    // Switching the date back on starts at now; the day from 2020 that was there before is not
    // remembered.
    EXPECT_EQ(rig.card.cameHome, rig.clock.now());
    rig.form.setCameHome(QDate(2026, 3, 1));
    EXPECT_EQ(rig.form.cameHome(), QDate(2026, 3, 1));
    // A day past today is held at now.
    rig.form.setCameHome(QDate(2026, 6, 1));
    EXPECT_EQ(rig.card.cameHome, rig.clock.now());
}

TEST(MakePetCardForm, OnTheStudioCardAndName)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    // A form built without arguments finds the studio through this global, so it has to be set
    // first. The inner block ends the form before the global is cleared, and that happens before
    // the rig goes, so no pointer to a destroyed studio stays behind.
    StudioPageEnvironment::app() = {&studio, rig.shelf.get()};
    {
        CardFormModel form;
        EXPECT_TRUE(form.showsName());
        form.setName(QStringLiteral("Miso"));
        form.chooseBirth(QStringLiteral("age"));
        // The name goes to the studio itself and the birthday to the studio's card, so the two are
        // checked in different places.
        EXPECT_EQ(studio.name(), QStringLiteral("Miso"));
        EXPECT_TRUE(studio.card().birthdayIsApproximate);
        EXPECT_EQ(form.age(), 1);
    }
    StudioPageEnvironment::app() = {};
}

// ---- arrived ----

namespace {

struct ArrivedRig {
    StudioRig rig;
    // Declared after the rig and therefore destroyed before it, while the shelf and the settings
    // it was built on still exist.
    std::unique_ptr<PetForge> forge;

    ArrivedRig()
    {
        rig.makeStudio();
        PetForge::Environment environment;
        // Only the cat can be taught moves here, which is what separates cat from dog in
        // NextByDemoModeAndMoves.
        environment.moveSpecies = [] { return std::optional<QStringList>(QStringList{QStringLiteral("cat")}); };
        environment.loadProfile = [] { return TarvelKit::GenerationProfile(); };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
    }

    ObjectID install(const QString& id, const QString& name, std::vector<QString> tags)
    {
        TarvelKit::ObjectPackage package = writePackage(rig.folder.file(QStringLiteral("sources")), ObjectID(id), name);
        auto manifest = package.manifest;
        manifest.tags = std::move(tags);
        // Saves the same folder a second time with the tags added. This has to come before
        // install(), which is given only the folder and takes the manifest from there.
        TarvelKit::ObjectPackage(package.root(), manifest).save();
        const ObjectID installed = rig.shelf->install(package.root()).manifest.id;
        rig.shelf->place(installed);
        return installed;
    }
};

} // namespace

TEST(MakePetArrived, NextByDemoModeAndMoves)
{
    // Teaching is offered for a species that has moves, and in demo mode for the dog as well. Only
    // the dog outside demo mode ends with "Done", and next() then leads to the workbench instead.
    const struct {
        bool demoSetting;
        QString species;
        QString title;
        bool teach;
    } cases[] = {
        {false, QStringLiteral("cat"), QStringLiteral("Next: Teach It Moves"), true},
        {false, QStringLiteral("dog"), QStringLiteral("Done"), false},
        {true, QStringLiteral("dog"), QStringLiteral("Next: Teach It Moves"), true},
        {true, QStringLiteral("cat"), QStringLiteral("Next: Teach It Moves"), true},
    };
    for (const auto& c : cases) {
        ArrivedRig a;
        const ObjectID id = a.install(QStringLiteral("me/miso"), QStringLiteral("Miso"), {QStringLiteral("pet"), c.species});
        a.rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), c.demoSetting);
        ArrivedModel screen(*a.rig.studio, *a.rig.shelf, *a.forge);
        screen.setPieceId(id.rawValue);
        const std::string label = c.species.toStdString() + (c.demoSetting ? " demo" : "");
        EXPECT_TRUE(screen.exists()) << label;
        EXPECT_EQ(screen.title(), QStringLiteral("Miso has joined TarvelPet")) << label;
        EXPECT_EQ(screen.nextTitle(), c.title) << label;
        screen.next();
        EXPECT_EQ(a.rig.studio->route(), c.teach ? StudioRoute::teach(id) : StudioRoute::workbench(id)) << label;
    }
}

TEST(MakePetArrived, RedrawOffOnADemoMismatch)
{
    // Redrawing needs the pet and the setting to agree: both demo or both not. Going on stays
    // possible in all four cases.
    const struct {
        bool demoPet;
        bool demoSetting;
        bool redraw;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        ArrivedRig a;
        std::vector<QString> tags{QStringLiteral("pet"), QStringLiteral("cat")};
        if (c.demoPet)
            tags.push_back(QStringLiteral("demo"));
        const ObjectID id = a.install(QStringLiteral("me/miso"), QStringLiteral("Miso"), tags);
        a.rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), c.demoSetting);
        ArrivedModel screen(*a.rig.studio, *a.rig.shelf, *a.forge);
        screen.setPieceId(id.rawValue);
        EXPECT_EQ(screen.redrawEnabled(), c.redraw) << c.demoPet << c.demoSetting;
        EXPECT_TRUE(screen.nextEnabled()) << c.demoPet << c.demoSetting;
    }
}

TEST(MakePetArrived, TipAndPreviewKey)
{
    ArrivedRig a;
    const ObjectID id = a.install(QStringLiteral("me/miso"), QStringLiteral("Miso"), {QStringLiteral("pet")});
    ArrivedModel screen(*a.rig.studio, *a.rig.shelf, *a.forge);
    screen.setPieceId(id.rawValue);
    EXPECT_TRUE(screen.showsTip());
    EXPECT_EQ(screen.previewKey(), QStringLiteral("look/still.pngfalse"));
    screen.closeTip();
    EXPECT_FALSE(screen.showsTip());
    EXPECT_FALSE(ArrivedModel(*a.rig.studio, *a.rig.shelf, *a.forge).showsTip()); // every later arrival
    // The seen mark is kept in the settings and read again at each call, so removing it brings the
    // tip back even in a model that was built before.
    a.rig.settings.remove(QString::fromLatin1(ArrivedModel::tipSeenKey));
    EXPECT_TRUE(screen.showsTip());
}

TEST(MakePetArrived, APetRemovedMeanwhileLeavesOnlyTheWayBack)
{
    ArrivedRig a;
    const ObjectID id = a.install(QStringLiteral("me/miso"), QStringLiteral("Miso"), {QStringLiteral("pet"), QStringLiteral("cat")});
    Studio& studio = *a.rig.studio;
    studio.setRoute(StudioRoute::arrived(id));
    ArrivedModel screen(studio, *a.rig.shelf, *a.forge);
    screen.setPieceId(id.rawValue);
    // Set up before the pet is removed, so no signal is missed. The count is only a lower bound,
    // as one removal may lead to more than one signal.
    QSignalSpy changed(&screen, &ArrivedModel::changed);
    a.rig.shelf->uninstall(id);
    ASSERT_TRUE(a.rig.wait([&] { return !screen.exists(); }));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(screen.title(), QString());
    EXPECT_FALSE(screen.redrawEnabled());
    screen.next(); // nothing to go on to
    EXPECT_EQ(studio.route(), StudioRoute::arrived(id));
    screen.back();
    EXPECT_EQ(studio.route(), StudioRoute::home());
}
