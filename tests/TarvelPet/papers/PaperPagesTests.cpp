// The views of a paper's pages and a pet's photos: which cell shows what, the sample sheet's rows
// and scale, and the views drawn offscreen in light and dark (PNGs under the tests folder's
// "paper-pages"), the sample sheet staying white in the dark.

#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "papers/view/PaperPagesModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QQmlContext>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Sets the shared appearance for one scope. The destructor goes back to light, not to whatever was
// set before, so a nested use inside a dark scope would end in light. It also runs when an ASSERT
// leaves the test early, which keeps a failed dark pass from darkening the tests after it.
struct PagesAppearance {
    explicit PagesAppearance(bool dark) { DS::shared().setDark(dark); }
    ~PagesAppearance() { DS::shared().setDark(false); }
};

// True once no picture under `item` is still loading (pictures load off the main thread).
bool picturesSettled(QQuickItem* item)
{
    // The class name is matched by its start because a type created from QML can carry a generated
    // suffix. Only Loading holds the wait: a picture that failed to load counts as settled, so the
    // broken file below does not use up the whole timeout.
    if (QByteArray(item->metaObject()->className()).startsWith("QQuickImage")
        && item->property("status").toInt() == 2 /* Image.Loading */)
        return false;
    const QList<QQuickItem*> children = item->childItems();
    // The walk goes through the whole item tree. An item without children ends the recursion,
    // since all_of on an empty list is true.
    return std::all_of(children.begin(), children.end(), picturesSettled);
}

// `facts` must be from 0 to 6, because each fact takes its label from a list of six by index.
// Values are numbered from 0, so the first fact is Breed with "value 0".
Submission pagesPaper(const QStringList& pages, int facts)
{
    Submission paper;
    paper.id = QStringLiteral("p-1");
    paper.kind = PaperKind::pedigree;
    paper.issuer = QStringLiteral("Cat Fanciers of the Far North and the Islands Beyond");
    paper.number = QStringLiteral("CKU-2231-88");
    paper.pet.name = QStringLiteral("Oreo");
    const QStringList labels{"Breed", "Sex", "Born", "Colour", "Eyes", "Coat"};
    for (int i = 0; i < facts; ++i)
        paper.pet.facts.append({labels.at(i), QStringLiteral("value %1").arg(i)});
    paper.pages = pages;
    return paper;
}

} // namespace

TEST(PaperPages, CellsShowTheFirstTwoPagesOrTheSample)
{
    struct Case {
        const char* name;
        QStringList pages;
        QList<int> cells;
        bool sample;
    };
    // -1 stands for a clear cell. No pages and one page both give {0, -1}, so only sample() tells
    // whether cell 0 is the sample sheet or a real page.
    const Case cases[] = {
        {"no pages: the sample, then clear", {}, {0, -1}, true},
        {"one page: the second cell clear", {"/a.png"}, {0, -1}, false},
        {"two pages", {"/a.png", "/b.png"}, {0, 1}, false},
        {"three pages: the first two", {"/a.png", "/b.png", "/c.png"}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperPagesModel look;
        look.setPaper(pagesPaper(c.pages, 0));
        EXPECT_EQ(look.cells(), c.cells);
        EXPECT_EQ(look.sample(), c.sample);
    }
}

TEST(PaperPages, SampleSheetRowsAndScale)
{
    struct Case {
        int facts;
        int rows;
    };
    // The sheet has the name row plus at most four facts: 3 facts give 1 + 3 = 4 rows, while 6
    // facts give 1 + 4 = 5, the same as 4 facts do.
    for (const Case c : {Case{0, 1}, Case{3, 4}, Case{4, 5}, Case{6, 5}}) {
        SCOPED_TRACE(c.facts);
        PaperPagesModel look;
        look.setPaper(pagesPaper({}, c.facts));
        const QList<PetFile::Fact> rows = look.sheetRows();
        // Stops here on a wrong count, since first() and the index into the pet's facts below rely
        // on it.
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.first(), (PetFile::Fact{QStringLiteral("Name"), QStringLiteral("Oreo")}));
        // The name takes row 0, so row i holds fact i - 1. With six facts the loop ends at row 4,
        // which is fact 3, Colour; Eyes and Coat are left off.
        for (int i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows.at(i), look.paper().pet.facts.at(i - 1));
        EXPECT_EQ(look.sheetHeading(), QStringLiteral("PEDIGREE CERTIFICATE"));
        EXPECT_EQ(look.numberLine(), QStringLiteral("No. CKU-2231-88"));
    }
    // The expected scales fit the smaller of w / 192 and h / 160, never below zero. 384 by 160
    // gives min(2, 1) = 1, and 96 by 400 gives min(0.5, 2.5) = 0.5. An empty or negative width
    // gives 0, not a negative scale.
    const std::tuple<double, double, double> scales[] = {
        {192, 160, 1}, {384, 160, 1}, {96, 400, 0.5}, {0, 100, 0}, {-10, 100, 0}};
    for (const auto& [w, h, scale] : scales)
        EXPECT_DOUBLE_EQ(PaperPagesModel::sheetScale(w, h), scale) << w << "x" << h;
}

TEST(PaperPages, RenderedInLightAndDarkTheSampleStaysWhite)
{
    TempFolder folder;
    QImage picture(300, 220, QImage::Format_RGB32);
    picture.fill(QColor(0x2a, 0x7f, 0x62));
    const QString page = folder.write(QStringLiteral("page.png"), pngBytes(picture));
    // The name says PNG but the bytes are no image, so loading fails and the cell has to fall back
    // to its bare well.
    const QString broken = folder.write(QStringLiteral("broken.png"), "not a picture");
    struct Shot {
        const char* name;
        Submission paper;
    };
    const Shot shots[] = {
        {"sample", pagesPaper({}, 5)},
        {"one-page", pagesPaper({page}, 2)},
        {"unreadable-and-page", pagesPaper({broken, page}, 2)},
    };
    for (const bool dark : {false, true}) {
        // Set before any harness of this pass is made and kept until all three are gone, so the
        // views are built, drawn and destroyed under one appearance.
        const PagesAppearance appearance{dark};
        for (const Shot& s : shots) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << s.name);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            // Both context properties have to be in place before loadText, because the bindings
            // `paper: testPaper` and `photos: testPhotos` look them up as the scene is created.
            harness.engine().rootContext()->setContextProperty(QStringLiteral("testPaper"), QVariant::fromValue(s.paper));
            harness.engine().rootContext()->setContextProperty(QStringLiteral("testPhotos"), QStringList{page});
            ASSERT_TRUE(harness.loadText(R"(import QtQuick
import TarvelPet
Rectangle {
    width: 560; height: 460; color: DS.color.surface
    PaperPages { objectName: "pages"; x: 20; y: 20; width: 520; paper: testPaper; cornerRadius: 16; spacing: 16 }
    PhotoPair { objectName: "photos"; x: 20; y: 250; width: 520; photos: testPhotos; cornerRadius: 16; spacing: 16 }
})"))
                << harness.errors().toStdString();
            // Each cell is (520 - 16) / 2 = 252 wide, and the sample points below are built from
            // that. The pages end at y 20 + 210 = 230, clear of the photos that start at 250.
            QQuickItem* pages = harness.item(QStringLiteral("pages"));
            ASSERT_TRUE(pages);
            // Two cells of 252 × 210 whatever the number of pages.
            EXPECT_DOUBLE_EQ(pages->height(), 210);
            // Waiting here runs the event loop until the pictures are in; a grab made sooner could
            // catch an empty well where a picture belongs. The minute is only an upper limit.
            ASSERT_TRUE(QTest::qWaitFor([&] { return picturesSettled(harness.window()->contentItem()); }, 60000));
            const QImage image = harness.grab(UiProbes::shotPath(
                QStringLiteral("paper-pages"), QStringLiteral("%1-%2").arg(QString::fromLatin1(s.name), dark ? "dark" : "light")));
            const QColor well = UiProbes::token(ds::ColorToken::surfaceSunken, dark);
            const QColor clear = UiProbes::token(ds::ColorToken::surface, dark);
            // Inside the first cell, in the sample sheet's blank margin: the sheet (white in
            // both appearances), the picture, or the bare well.
            const QColor firstMiddle = image.pixelColor(44, 125);
            // The empty list is tested first because first() needs at least one page. The last
            // branch is the unreadable file, whose cell must show the well colour of the current
            // appearance.
            if (s.paper.pages.isEmpty())
                EXPECT_TRUE(UiProbes::near(firstMiddle, QColor(Qt::white), 3)) << UiProbes::describe(firstMiddle).toStdString();
            else if (s.paper.pages.first() == page)
                EXPECT_TRUE(UiProbes::near(firstMiddle, QColor(0x2a, 0x7f, 0x62), 3));
            else
                EXPECT_TRUE(UiProbes::near(firstMiddle, well, 3));
            // The second cell's middle: clear unless there is a second page.
            const QColor secondMiddle = image.pixelColor(20 + 252 + 16 + 126, 20 + 105);
            // Only the shot with the unreadable first page has two pages, so this also checks that
            // a failed page keeps its cell and does not pull the next one forward.
            if (s.paper.pages.size() > 1)
                EXPECT_TRUE(UiProbes::near(secondMiddle, QColor(0x2a, 0x7f, 0x62), 3));
            else
                EXPECT_TRUE(UiProbes::near(secondMiddle, clear, 3)) << UiProbes::describe(secondMiddle).toStdString();
            // One photo: a filled first cell, a clear second.
            EXPECT_TRUE(UiProbes::near(image.pixelColor(20 + 126, 250 + 105), QColor(0x2a, 0x7f, 0x62), 3));
            EXPECT_TRUE(UiProbes::near(image.pixelColor(20 + 252 + 16 + 126, 250 + 105), clear, 3));
        }
    }
}
