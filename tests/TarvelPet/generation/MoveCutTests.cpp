/*
 * Feeds small painted frames through MoveCut::assemble and checks the clip it returns against the
 * PNG sheet made with it. Expected pixels are worked out in frame coordinates, then looked up on
 * the sheet through the clip's two parallel lists: frames says where an entry's cut lies on the
 * sheet, and places says where that cut sits in the frame box. Further tests cover the failure
 * sentences and the zeroing of advance at a clip's still end, first on bare feature vectors and
 * then on a sheet written into a temporary package. That sheet must be on disk under the clip's
 * own path before quietAdvance is called.
 */
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "pictures/Raster.h"

#include <TempFolder.h>

#include <ObjectPackage.h>
#include <SheetLayout.h>

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

constexpr int W = 8;
// The ground rows expected below, such as 230 for a ground of 900, are worked out for a frame 256
// rows high, so changing H means reworking those numbers.
constexpr int H = 256;

// A W × H frame, transparent but for a filled rectangle.
Bitmap frameWith(QRect block, QColor colour)
{
    QImage image(W, H, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Source mode writes the colour's own alpha straight into the pixels, which the tests with
    // alpha 4 and 5 depend on. An empty rectangle paints nothing and leaves the frame transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(block, colour);
    // Painting has to end before the image is passed on, as the painter still holds it until then.
    painter.end();
    return *Bitmap::from(image);
}

// Opaque across the frame's width from the top down to `bottom` (one past the last row).
Bitmap standingFrame(int bottom, QColor colour) { return frameWith(QRect(0, 0, W, bottom), colour); }

// Bytes that don't decode as PNG give a null image rather than an error, so a test can assert on
// isNull before it reads pixels.
QImage sheetOf(const MoveCut::Made& made) { return QImage::fromData(made.sheet, "PNG").convertToFormat(QImage::Format_RGBA8888); }

// The colour an entry shows at frame pixel (x, y), read back from the sheet.
QColor entryPixel(const MoveCut::Made& made, const QImage& sheet, size_t entry, int x, int y)
{
    // The frame pixel is moved by the place's corner and then by the cut's corner on the sheet.
    // With a place at (2, 199), frame pixel (3, 229) is read 1 right of and 30 below the cut's
    // corner. The pixel asked for must lie inside the entry's place, or the lookup lands outside
    // its cut.
    const FrameRect& at = made.clip.frames[entry];
    const FrameRect& place = (*made.clip.places)[entry];
    return sheet.pixelColor(int(at.x + x - place.x), int(at.y + y - place.y));
}

// Lists the indices in order, so upTo(3) is {0, 1, 2}: each source frame is used once. A count of
// zero gives an empty list.
std::vector<qint64> upTo(qint64 count)
{
    std::vector<qint64> list;
    for (qint64 i = 0; i < count; ++i)
        list.push_back(i);
    return list;
}

} // namespace

TEST(MoveCutAssembly, groundRowFollowsTheCanvas)
{
    // Grounds 900 and 1050 share a stage height of 979.2, while 500 has one of 597.92, so the
    // cases cover a change of scale as well as a change of row.
    struct Case {
        double ground;
        qint64 row;
    };
    // 900: round(881.28 / 979.2 × 256) = round(230.4); 1050: round(941.2 / 979.2 × 256) = round(246.07);
    // 500: the stage starts at the top, round(500 / 597.92 × 256) = round(214.08).
    const Case cases[] = {{900, 230}, {1050, 246}, {500, 214}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        EXPECT_EQ(MoveCut::groundRow(PetCanvas::make(c.ground)), c.row);
    }
}

TEST(MoveCutAssembly, endsBlendIntoThePosePictures)
{
    const PetCanvas canvas = PetCanvas::make(900); // ground row 230
    const QColor firstColour(0, 0, 200), lastColour(0, 200, 0);
    const Bitmap firstPicture = frameWith(QRect(0, 0, W, H), firstColour);
    const Bitmap lastPicture = frameWith(QRect(0, 0, W, H), lastColour);

    // The expected number of blended frames at an end is a quarter of the clip's length, rounded
    // down and at most three: 3 gives 0, 11 gives 2, 20 gives 3. An end in a moving state gets
    // none, and neither does a loop.
    struct Case {
        const char* name;
        Clip::Span span;
        qint64 count;
        bool withLast;
        qint64 startBlends;
        qint64 endBlends;
    };
    const Case cases[] = {
        {"three frames: none", Clip::Span::once("sit"), 3, true, 0, 0},
        {"four frames: one each end", Clip::Span::once("sit"), 4, true, 1, 1},
        {"eight frames: two", Clip::Span::once("sit"), 8, true, 2, 2},
        {"eleven frames: two", Clip::Span::once("sit"), 11, true, 2, 2},
        {"twelve frames: three", Clip::Span::once("sit"), 12, true, 3, 3},
        {"twenty frames: still three", Clip::Span::once("sit"), 20, true, 3, 3},
        {"no last picture: start only", Clip::Span::once("sit"), 8, false, 2, 0},
        {"start of a walk: first frames only", Clip::Span::transition("sit", "moving:walk"), 12, true, 3, 0},
        {"stop of a walk: last frames only", Clip::Span::transition("moving:walk", "sit"), 8, true, 0, 2},
        {"a loop: none", Clip::Span::loop("sit"), 12, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bitmap> frames;
        // Each frame gets its own red, and the longest case ends at 40 + 10 × 19 = 230, still
        // within a colour channel. The pose pictures hold no red, so red measures how much of the
        // frame is left.
        for (qint64 i = 0; i < c.count; ++i)
            frames.push_back(standingFrame(230, QColor(int(40 + 10 * i), 0, 0)));
        MoveCut::EndPictures pictures{firstPicture, std::nullopt};
        if (c.withLast)
            pictures.last = lastPicture;
        const MoveCut::Made made = MoveCut::assemble({"hop", upTo(c.count), c.span, {}, {}, {}, 12}, canvas, pictures,
                                                     frames, W, H);
        const QImage sheet = sheetOf(made);
        ASSERT_FALSE(sheet.isNull());
        ASSERT_EQ(made.clip.frames.size(), size_t(c.count));
        for (qint64 k = 0; k < c.count; ++k) {
            SCOPED_TRACE(k);
            const qint64 fromEnd = c.count - 1 - k;
            // The outermost frame is replaced by the picture outright and the share falls evenly
            // inwards: three blends give 1, 2/3 and 1/3. In the twelve-frame case, frame 1 keeps a
            // third of its red 50, about 17, and takes two thirds of the blue 200, about 133.
            const double toFirst = k < c.startBlends ? 1.0 - double(k) / double(c.startBlends) : 0.0;
            // Mirrors the start, counted from the last frame. In the cases listed the two blended
            // stretches never overlap, so the three shares add up to 1.
            const double toLast = fromEnd < c.endBlends ? 1.0 - double(fromEnd) / double(c.endBlends) : 0.0;
            // Row 10 is opaque in both the frames and the pose pictures, so a proper cross-fade
            // must keep the alpha at 255; a dip would show the two being faded separately.
            const QColor seen = entryPixel(made, sheet, size_t(k), W / 2, 10);
            EXPECT_NEAR(seen.red(), (40 + 10 * k) * (1.0 - toFirst - toLast), 2);
            EXPECT_NEAR(seen.green(), lastColour.green() * toLast, 2);
            EXPECT_NEAR(seen.blue(), firstColour.blue() * toFirst, 2);
            EXPECT_NEAR(seen.alpha(), 255, 1);
        }
    }
}

TEST(MoveCutAssembly, feetAreSetOnTheGroundRow)
{
    struct Case {
        const char* name;
        double ground;
        Clip::Span span;
        std::vector<int> bottoms;    // content bottom of each frame, one past its lowest row
        std::vector<int> placedFeet; // one past the lowest drawn row after grounding
    };
    // For the first loop the lowest feet are at 200 and the ground row is 230, so every frame
    // moves down 30 and 180 becomes 210. In the clip played once the middle frame gets the halfway
    // correction of 20, so 180 becomes 200 and stays above the ground.
    const Case cases[] = {
        // A loop moves every frame alike: the lowest feet rest on the ground.
        {"loop, ground 900", 900, Clip::Span::loop("sit"), {200, 180, 190}, {230, 210, 220}},
        {"loop, ground 1050", 1050, Clip::Span::loop("sit"), {200, 180, 190}, {246, 226, 236}},
        {"loop standing too low moves up", 900, Clip::Span::loop("sit"), {250, 240}, {230, 220}},
        // A clip that plays once glides from its first frame's correction (30) to its last one's (10);
        // the frames between are not measured.
        {"once, ground 900", 900, Clip::Span::once("sit"), {200, 180, 220}, {230, 200, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bitmap> frames;
        // The block stands clear of the frame's edges before and after the move, so its margin is
        // not clipped on any side.
        for (int bottom : c.bottoms)
            frames.push_back(frameWith(QRect(2, bottom - 40, 4, 40), QColor(120, 60, 30)));
        const auto list = upTo(qint64(frames.size()));
        const MoveCut::Made made = MoveCut::assemble({"rest", list, c.span, {}, {}, {}, 12}, PetCanvas::make(c.ground),
                                                     {}, frames, W, H);
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const FrameRect& place = (*made.clip.places)[i];
            // The place keeps one pixel of margin below the drawn part.
            EXPECT_EQ(place.y + place.height, c.placedFeet[i] + 1);
            // 40 rows of block and a margin row above and below: the height also shows that moving
            // the frame cut nothing off.
            EXPECT_EQ(place.height, 40 + 2);
        }
    }
}

TEST(MoveCutAssembly, placesTrimEachFrameWithAOnePixelMargin)
{
    struct Case {
        const char* name;
        QRect block;
        int alpha;
        FrameRect place;
    };
    // The painted blocks end at row 230, the ground row for 900, so grounding moves nothing and
    // the places come from trimming alone. The margin is clipped at the frame's edges: a block
    // filling the width from the top gains only the row below it, 231 in all. A frame with nothing
    // to show still gets a 1 × 1 place, so each entry has a rectangle.
    const Case cases[] = {
        {"inside the frame", QRect(2, 100, 4, 130), 255, FrameRect(1, 99, 6, 132)},
        {"touching the top, left and right", QRect(0, 0, W, 230), 255, FrameRect(0, 0, W, 231)},
        {"faint at alpha 5 still counts", QRect(3, 200, 1, 30), 5, FrameRect(2, 199, 3, 32)},
        {"alpha 4 is transparent", QRect(0, 0, W, 230), 4, FrameRect(0, 0, 1, 1)},
        {"transparent", QRect(), 255, FrameRect(0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Black has no colour to lose when premultiplied, so the alpha alone decides whether a
        // pixel counts.
        const Bitmap frame = frameWith(c.block, QColor(0, 0, 0, c.alpha));
        const MoveCut::Made made = MoveCut::assemble({"idle", {0}, Clip::Span::loop("sit"), {}, {}, {}, 8},
                                                     PetCanvas::make(900), {}, {frame}, W, H);
        ASSERT_TRUE(made.clip.places);
        ASSERT_EQ(made.clip.places->size(), 1u);
        EXPECT_EQ(made.clip.places->front(), c.place);
        // The cut on the sheet has the size of its place, which means it is stored unscaled.
        EXPECT_EQ(made.clip.frames.front().width, c.place.width);
        EXPECT_EQ(made.clip.frames.front().height, c.place.height);
    }
}

TEST(MoveCutAssembly, aRepeatedFrameIsStoredOnce)
{
    // The three blocks all end at row 230, so grounding leaves them where they were painted and
    // the pixels read back below can use the painted coordinates.
    const std::vector<Bitmap> frames = {
        standingFrame(230, QColor(200, 0, 0)),
        frameWith(QRect(1, 150, 5, 80), QColor(0, 200, 0)),
        frameWith(QRect(3, 200, 2, 30), QColor(0, 0, 200)),
    };
    // Values are indices into the source frames, in playing order. Entries 0 and 2 share source
    // frame 2, and entries 1 and 4 share source frame 0.
    const std::vector<qint64> list = {2, 0, 2, 1, 0};
    // Advance belongs to the entry, not to the stored picture, so a repeated frame may carry a
    // different value each time it plays.
    const std::vector<double> advance = {0.1, 0.2, 0.3, 0.4, 0.5};
    const MoveCut::Made made =
        MoveCut::assemble({"trot", list, Clip::Span::loop("moving:trot"), advance, Term::run, Clip::Push(2, 0.5), 12.5},
                          PetCanvas::make(900), {}, frames, W, H);

    const Clip& clip = made.clip;
    EXPECT_EQ(made.name, "trot");
    EXPECT_EQ(clip.sheet, "look/clips/trot.png");
    EXPECT_EQ(clip.box, FrameSize(W, H));
    EXPECT_EQ(clip.fps, 12.5);
    EXPECT_EQ(clip.span, Clip::Span::loop("moving:trot"));
    EXPECT_EQ(clip.advance, advance);
    EXPECT_EQ(clip.meaning, Term::run);
    EXPECT_EQ(clip.push, Clip::Push(2, 0.5));
    EXPECT_FALSE(clip.travel);
    EXPECT_FALSE(clip.flips);

    ASSERT_EQ(clip.frames.size(), list.size());
    ASSERT_EQ(clip.places->size(), list.size());
    EXPECT_EQ(clip.frames[0], clip.frames[2]);
    EXPECT_EQ(clip.frames[1], clip.frames[4]);
    EXPECT_NE(clip.frames[0], clip.frames[1]);
    EXPECT_NE(clip.frames[0], clip.frames[3]);
    EXPECT_NE(clip.frames[1], clip.frames[3]);
    EXPECT_EQ((*clip.places)[0], (*clip.places)[2]);

    // The sheet holds three frames, packed in order of first appearance: 2, 0, 1.
    const auto packed = SheetLayout::pack({{(*clip.places)[0].width, (*clip.places)[0].height},
                                           {(*clip.places)[1].width, (*clip.places)[1].height},
                                           {(*clip.places)[3].width, (*clip.places)[3].height}},
                                          2048);
    // Packing the three sizes separately and comparing rectangles pins both the order and the
    // layout; entries 2 and 4 are left out because they reuse earlier cuts.
    EXPECT_EQ(packed.frames, (std::vector<FrameRect>{clip.frames[0], clip.frames[1], clip.frames[3]}));
    const QImage sheet = sheetOf(made);
    EXPECT_EQ(sheet.size(), QSize(int(packed.size.width), int(packed.size.height)));
    EXPECT_EQ(entryPixel(made, sheet, 0, 3, 229), QColor(0, 0, 200));
    EXPECT_EQ(entryPixel(made, sheet, 1, 3, 100), QColor(200, 0, 0));
    EXPECT_EQ(entryPixel(made, sheet, 3, 3, 200), QColor(0, 200, 0));
}

TEST(MoveCutFailure, eachCaseHasItsSentence)
{
    using Kind = MoveCut::Failure::Kind;
    // The sentences are compared word for word, so rewording one in MoveCut means changing it here
    // too.
    const std::pair<Kind, const char*> cases[] = {
        {Kind::leftTheFrame, "Part of it left the picture."},
        {Kind::changedLook, "It stopped looking like itself."},
        {Kind::noRepeat, "Its steps didn't repeat evenly."},
        {Kind::unreadable, "The video could not be read."},
    };
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MoveCut::Failure(kind).describe(), text);
        EXPECT_EQ(MoveCut::Failure(kind).message(), text);
        EXPECT_EQ(MoveCut::Failure(kind), MoveCut::Failure(kind));
        // Equal failures must hash alike. Nothing is asked of the hashes of different kinds, since
        // those may collide.
        EXPECT_EQ(qHash(MoveCut::Failure(kind)), qHash(MoveCut::Failure(kind)));
    }
    EXPECT_FALSE(MoveCut::Failure(Kind::noRepeat) == MoveCut::Failure(Kind::changedLook));
}

TEST(MoveCutQuietEnds, stillFramesAtTheOuterEndStopAdvancing)
{
    // Features of six frames: four alike, then two that differ from them and from each other.
    const Likeness likeness({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 0}, {10, 10}});
    const std::vector<double> speeds = {1, 1, 1, 1, 1, 1};
    struct Case {
        const char* name;
        std::vector<qint64> list;
        bool rising;
        std::vector<double> expected;
    };
    // With rising set the scan starts at the first entry, otherwise at the last, and zeroes
    // entries until two in a row differ from that outermost one. In {0, 4, 1, 5, 4, 5}, the 4
    // differs but the 1 matches again, so the quiet stretch runs on until 5 and 4 follow each
    // other: three zeros.
    const Case cases[] = {
        {"start: the still frames before it moves", {0, 1, 2, 3, 4, 5}, true, {0, 0, 0, 0, 1, 1}},
        {"stop: the last frame only", {0, 1, 2, 3, 4, 5}, false, {1, 1, 1, 1, 1, 0}},
        {"stop played backwards: the still frames", {5, 4, 3, 2, 1, 0}, false, {1, 1, 0, 0, 0, 0}},
        {"start that never moves: all still", {0, 1, 2, 3, 2, 1}, true, {0, 0, 0, 0, 0, 0}},
        // One frame away and back is no start: two in a row must differ from the outermost frame.
        {"start with a flicker", {0, 4, 1, 5, 4, 5}, true, {0, 0, 0, 1, 1, 1}},
        {"stop with a flicker", {4, 5, 4, 1, 5, 0}, false, {1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoveCut::quietEnds(speeds, likeness, c.list, c.rising), c.expected);
    }
    // Too short, or lengths that disagree: unchanged.
    EXPECT_EQ(MoveCut::quietEnds({1, 1}, likeness, {0, 1}, true), (std::vector<double>{1, 1}));
    // Three speeds for four entries can't be paired up, so the speeds come back as they were.
    EXPECT_EQ(MoveCut::quietEnds({1, 1, 1}, likeness, {0, 1, 2, 3}, true), (std::vector<double>{1, 1, 1}));
}

TEST(MoveCutQuietEnds, quietAdvanceReadsTheStoredSheet)
{
    TempFolder folder;
    const ObjectPackage package(folder.path(), ObjectManifest());
    // A start clip assembled from five still frames and two that move away.
    std::vector<Bitmap> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(standingFrame(230, QColor(200, 0, 0)));
    // The last two frames fill opposite halves, so both differ from the standing frame. Two are
    // needed, because a single differing frame doesn't count as the start of movement.
    frames.push_back(frameWith(QRect(0, 0, W / 2, 230), QColor(0, 0, 200)));
    frames.push_back(frameWith(QRect(W / 2, 100, W / 2, 130), QColor(0, 200, 0)));
    const std::vector<double> advance = {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2};
    // No end pictures are passed. A blended start would make the opening frames differ from each
    // other and spoil the still stretch the test needs.
    const MoveCut::Made made = MoveCut::assemble(
        {"walk-start", upTo(7), Clip::Span::transition("sit", "moving:walk"), advance, {}, {}, 12},
        PetCanvas::make(900), {}, frames, W, H);
    // Stored under the clip's own relative path inside the package folder, which is where
    // quietAdvance looks for it.
    folder.write(made.clip.sheet, made.sheet);

    EXPECT_EQ(MoveCut::quietAdvance(made.clip, package, true), (std::vector<double>{0, 0, 0, 0, 0, 0.2, 0.2}));

    Clip unboxed = made.clip; // cuts compared as they are
    unboxed.places.reset();
    EXPECT_EQ(MoveCut::quietAdvance(unboxed, package, true), (std::vector<double>{0, 0, 0, 0, 0, 0.2, 0.2}));

    struct Case {
        const char* name;
        std::function<void(Clip&)> change;
    };
    const Case none[] = {
        {"no advance", [](Clip& c) { c.advance.reset(); }},
        {"advance of another length", [](Clip& c) { c.advance->pop_back(); }},
        {"places of another length", [](Clip& c) { c.places->pop_back(); }},
        {"sheet missing", [](Clip& c) { c.sheet = "look/clips/gone.png"; }},
        {"sheet outside the package", [](Clip& c) { c.sheet = "../walk-start.png"; }},
        {"frame off the sheet", [](Clip& c) { c.frames[1].x += 4096; }},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so one case's damage doesn't carry over to the next.
        Clip clip = made.clip;
        c.change(clip);
        // Unusable input yields no value, neither an exception nor a partly zeroed list, so a
        // caller can tell it from a clip with nothing to quiet.
        EXPECT_EQ(MoveCut::quietAdvance(clip, package, true), std::nullopt);
    }
}

// A trimmed clip's box as a hand-edited package may declare it, far larger than the frames it
// holds: each frame is drawn into a picture no larger than its largest frame or 1024 x 1024,
// keeping the box's proportion, and the stored sheet is read as before.
TEST(MoveCutQuietEnds, quietAdvanceDrawsABoxNoLargerThanItsFrames)
{
    TempFolder folder;
    const ObjectPackage package(folder.path(), ObjectManifest());
    std::vector<Bitmap> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(standingFrame(230, QColor(200, 0, 0)));
    frames.push_back(frameWith(QRect(0, 0, W / 2, 230), QColor(0, 0, 200)));
    frames.push_back(frameWith(QRect(W / 2, 100, W / 2, 130), QColor(0, 200, 0)));
    const MoveCut::Made made = MoveCut::assemble(
        {"walk-start", upTo(7), Clip::Span::transition("sit", "moving:walk"), std::vector<double>(7, 0.2), {}, {}, 12},
        PetCanvas::make(900), {}, frames, W, H);
    folder.write(made.clip.sheet, made.sheet);
    const std::vector<double> quiet = {0, 0, 0, 0, 0, 0.2, 0.2};

    struct Case {
        const char* name;
        qint64 times;            // the box and the places, this many times as large
        std::optional<FrameSize> box; // else the box as made, times `times`
        QSize drawn;             // empty: at most 1024 x 1024 pixels, in the box's proportion
        bool sameAnswer;
    };
    // Ten times the box is 80 × 2560 = 204800 pixels, under the limit of 1048576, and is drawn in
    // full. A hundred times is 800 × 25600, about 20 million, and has to shrink to roughly 181 ×
    // 5793.
    const Case cases[] = {
        {.name = "box as made", .times = 1, .box = {}, .drawn = QSize(W, H), .sameAnswer = true},
        {.name = "box and places ten times the frames", .times = 10, .box = {}, .drawn = QSize(10 * W, 10 * H),
         .sameAnswer = true},
        {.name = "box and places a hundred times the frames, past the longest side", .times = 100, .box = {},
         .drawn = {}, .sameAnswer = true},
        {.name = "box of 10954 x 10954 around the frames", .times = 1, .box = FrameSize(10954, 10954), .drawn = {},
         .sameAnswer = false},
        {.name = "box of 16384 x 16384 around the frames", .times = 1, .box = FrameSize(16384, 16384), .drawn = {},
         .sameAnswer = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = made.clip;
        clip.box = c.box ? *c.box : FrameSize(made.clip.box->width * c.times, made.clip.box->height * c.times);
        // Only the places grow with the box. The rectangles on the sheet keep their size, so each
        // cut is enlarged as it is drawn and the comparison should come out the same.
        for (FrameRect& place : *clip.places)
            place = FrameRect(place.x * c.times, place.y * c.times, place.width * c.times, place.height * c.times);
        QSize largest;
        const auto answer = MoveCut::quietAdvance(clip, package, true, &largest);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->size(), 7u);
        // In the two huge boxes the frames keep their size and nearly vanish when shrunk: 8 pixels
        // of 10954 drawn at about 1024 are less than one pixel wide. There only the number of
        // values is checked.
        if (c.sameAnswer) {
            EXPECT_EQ(*answer, quiet);
        }
        // boxDrawn must predict the size that quietAdvance reports through its last argument.
        EXPECT_EQ(MoveCut::boxDrawn(clip), largest);
        if (!c.drawn.isEmpty()) {
            EXPECT_EQ(largest, c.drawn);
            continue;
        }
        // Widened before multiplying so the area can't overflow an int, whatever size comes back.
        EXPECT_LE(qint64(largest.width()) * largest.height(), 1024 * 1024);
        // The lower bound shows that the allowance is nearly used up, with some room for rounding
        // the sides to whole pixels.
        EXPECT_GE(qint64(largest.width()) * largest.height(), 1000 * 1000);
        EXPECT_NEAR(double(largest.width()) / largest.height(), double(clip.box->width) / double(clip.box->height),
                    0.01);
    }
}
