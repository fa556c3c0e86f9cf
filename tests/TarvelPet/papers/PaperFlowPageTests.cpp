// The hand-in flow drawn offscreen in light and dark (PNGs under the tests folder's "paper-flow"):
// each step with its panels at the scaffold's content width, the tiles, the slots taking a dropped
// picture, the date picker refusing days after today, and a paper handed in from the last step.

#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "papers/view/PaperFlowModel.h"
#include "papers/SocialSample.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Sets the shared design settings for one scope. The destructor goes back to light rather than to
// the earlier value, so a light or dark scope nested in a dark one would end light, and a test
// that stops half way leaves no dark setting for the next.
struct FlowPageAppearance {
    explicit FlowPageAppearance(bool dark) { DS::shared().setDark(dark); }
    ~FlowPageAppearance() { DS::shared().setDark(false); }
};

// A picture that looks a little like a certificate: a cream sheet with a border and lines.
QByteArray certificatePng()
{
    QImage image(420, 300, QImage::Format_RGB32);
    image.fill(QColor(0xf6, 0xf0, 0xdc));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 6));
    painter.drawRect(12, 12, 396, 276);
    painter.setPen(QPen(QColor(0x3c, 0x41, 0x49), 3));
    for (int y = 80; y < 240; y += 32)
        painter.drawLine(60, y, 360, y);
    painter.end();
    return pngBytes(image);
}

// One window with the page in it, a folder for its pictures and the model behind the page.
// Construction writes only the picture; load() builds the page and must succeed before item(),
// click() or flow are used.
struct FlowPageRig {
    QmlHarness harness;
    TempFolder folder;
    QString front;
    PaperFlowModel* flow = nullptr;
    QObject* page = nullptr;

    FlowPageRig() { front = folder.write(QStringLiteral("certificate.png"), certificatePng()); }

    // The flow for "Mochi" in a window `width` wide; `starting` a PaperKind value or -1.
    bool load(int width, int starting = -1)
    {
        registerIconProvider(harness.engine());
        // The alias brings the inner page's model up to the root, where C++ can read it, and
        // closings counts the closed signals so a test can tell one close from two. The root is
        // 760 high at each width; %1 takes the width and %2 the starting kind.
        const QByteArray qml = QStringLiteral(R"(import QtQuick
import TarvelPet
Item {
    width: %1; height: 760
    property alias flow: paper.flow
    property int closings: 0
    PaperFlow {
        id: paper
        objectName: "flowUnderTest"
        anchors.fill: parent
        starting: %2
        onClosed: parent.closings += 1
    }
})")
                                   .arg(width)
                                   .arg(starting)
                                   .toUtf8();
        if (!harness.loadText(qml))
            return false;
        flow = harness.root()->property("flow").value<PaperFlowModel*>();
        if (!flow)
            return false;
        // mine has to be true: the flow puts nothing in the store for a pet that is not the
        // user's. The three facts are among those the flow compares with the paper.
        PetFile file;
        file.id = QStringLiteral("mochi");
        file.name = QStringLiteral("Mochi");
        file.mine = true;
        file.facts = {{QStringLiteral("Breed"), QStringLiteral("Siamese")},
                      {QStringLiteral("Sex"), QStringLiteral("Female")},
                      {QStringLiteral("Born"), QStringLiteral("2 Mar 2024")}};
        flow->setFile(file);
        return true;
    }
    QQuickItem* item(const QString& name) const
    {
        return UiProbes::findItem(harness.window()->contentItem(), name);
    }
    // Sends a mouse press and release to the middle of the named item, so the page's own input
    // handling is tested. It does not wait or scroll: the item must already be drawn inside the
    // window. False means nothing was sent because the item is missing, hidden or disabled; true
    // does not say that anything reacted.
    bool click(const QString& name) const
    {
        QQuickItem* found = item(name);
        if (!found || !found->isVisible() || !found->isEnabled())
            return false;
        const QPointF centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    // Polls while events run, for at most 60 seconds, and returns as soon as the item shows. The
    // name is looked up on each poll because the item may be created, or replaced, during the
    // wait.
    bool waitFor(const QString& name) const
    {
        return QTest::qWaitFor([&] { return item(name) != nullptr && item(name)->isVisible(); }, 60000);
    }
};

} // namespace

TEST(PaperFlowPage, RendersEveryStepInLightAndDark)
{
    struct Shot {
        const char* name;
        int step;
        const char* shown; // an item only this step draws
    };
    const Shot shots[] = {
        {"kind", 0, "kindTile_3"},
        {"picture", 1, "backSlot"},
        {"details", 2, "clubPicker"},
        {"hand-in", 3, "summaryCard"},
    };
    for (const bool dark : {false, true}) {
        // Declared before the rig, so the page is built and destroyed within this appearance.
        const FlowPageAppearance appearance{dark};
        for (const Shot& s : shots) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << s.name);
            FlowPageRig rig;
            // 762 wide: the content is 714, so every panel is 270 high.
            ASSERT_TRUE(rig.load(762, int(PaperKind::pedigree))) << rig.harness.errors().toStdString();
            // All input is given up front. The pedigree kind brings its own first club, so with a
            // front picture and a number every step is complete and proceed() moves on each time.
            rig.flow->setFront(rig.front);
            rig.flow->setNumber(QStringLiteral("CKU-2231-88"));
            for (int i = 0; i < s.step; ++i)
                rig.flow->proceed();
            // proceed() stays put on an incomplete step, so this catches a step that now needs
            // more input before the wait below runs into its time limit.
            ASSERT_EQ(rig.flow->step(), s.step);
            ASSERT_TRUE(rig.waitFor(QString::fromLatin1(s.shown)));
            EXPECT_EQ(rig.item(QStringLiteral("paperFlowAction"))->isEnabled(), true);
            const QImage image = rig.harness.grab(UiProbes::shotPath(
                QStringLiteral("paper-flow"), QStringLiteral("%1-%2").arg(QString::fromLatin1(s.name), dark ? "dark" : "light")));
            // Three pixels in from the right edge lies in the margin, as the 762 window leaves 48
            // beside the 714 of content. The pixel must therefore be the plain background, within
            // a tolerance of 6.
            EXPECT_TRUE(UiProbes::near(image.pixelColor(image.width() - 3, image.height() / 2),
                                       UiProbes::token(ds::ColorToken::background, dark), 6));
        }
    }
}

TEST(PaperFlowPage, PanelsFollowTheContentWidth)
{
    struct Case {
        int window;
        int panel;
    };
    // The content is the window less 48, at most 720.
    const Case cases[] = {{762, 270}, {648, 226}, {1200, 272}};
    // Worked: 648 less 48 is 600 and gives 226; 1200 less 48 would be 1152, so the limit of 720
    // applies and gives 272. The same pairs are checked on the model in the PanelHeight test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        FlowPageRig rig;
        ASSERT_TRUE(rig.load(c.window)) << rig.harness.errors().toStdString();
        ASSERT_TRUE(rig.waitFor(QStringLiteral("kindGrid")));
        EXPECT_EQ(rig.item(QStringLiteral("kindGrid"))->height(), c.panel);
        rig.flow->selectKind(PaperKind::licence);
        rig.flow->proceed();
        ASSERT_TRUE(rig.waitFor(QStringLiteral("frontSlot")));
        EXPECT_EQ(rig.item(QStringLiteral("frontSlot"))->height(), c.panel);
        rig.flow->setFront(rig.front);
        rig.flow->proceed();
        ASSERT_TRUE(rig.waitFor(QStringLiteral("pagePicture")));
        EXPECT_EQ(rig.item(QStringLiteral("pagePicture"))->height(), c.panel);
        EXPECT_EQ(rig.item(QStringLiteral("pagePicture"))->width(), c.panel);
    }
}

TEST(PaperFlowPage, TilesSelectAndTheDetailsFormFollowsTheKind)
{
    FlowPageRig rig;
    ASSERT_TRUE(rig.load(762)) << rig.harness.errors().toStdString();
    ASSERT_TRUE(rig.waitFor(QStringLiteral("kindTile_1")));
    // Loaded without a starting kind, so nothing is chosen and the first step cannot be left.
    EXPECT_FALSE(rig.item(QStringLiteral("paperFlowAction"))->isEnabled());
    ASSERT_TRUE(rig.click(QStringLiteral("kindTile_3")));
    EXPECT_EQ(rig.flow->kind(), PaperKind::microchip);
    EXPECT_TRUE(rig.item(QStringLiteral("kindTile_3"))->property("selected").toBool());
    EXPECT_FALSE(rig.item(QStringLiteral("kindTile_0"))->property("selected").toBool());
    ASSERT_TRUE(rig.click(QStringLiteral("paperFlowAction")));
    ASSERT_TRUE(rig.waitFor(QStringLiteral("frontSlot")));
    EXPECT_FALSE(rig.item(QStringLiteral("paperFlowAction"))->isEnabled());
    rig.flow->setFront(rig.front);
    ASSERT_TRUE(rig.click(QStringLiteral("paperFlowAction")));
    ASSERT_TRUE(rig.waitFor(QStringLiteral("numberField")));
    // A microchip record: no club picker, "Issued by", no chip field; Continue waits for both.
    EXPECT_FALSE(rig.item(QStringLiteral("clubPicker"))->isVisible());
    EXPECT_TRUE(rig.item(QStringLiteral("issuerField"))->isVisible());
    EXPECT_FALSE(rig.item(QStringLiteral("chipField"))->isVisible());
    EXPECT_EQ(rig.item(QStringLiteral("paperFlowFootnote"))->property("text").toString(),
              QStringLiteral("Who issued it and its number are needed."));
    EXPECT_FALSE(rig.item(QStringLiteral("paperFlowAction"))->isEnabled());
    rig.flow->setIssuer(QStringLiteral("PetTrace"));
    rig.flow->setNumber(QStringLiteral("985112000123456"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item(QStringLiteral("paperFlowAction"))->isEnabled(); }, 60000));
    EXPECT_EQ(rig.item(QStringLiteral("paperFlowFootnote"))->property("text").toString(), QString());
}

TEST(PaperFlowPage, SlotsTakeTheFirstDroppedPictureAndRefuseOtherFiles)
{
    FlowPageRig rig;
    ASSERT_TRUE(rig.load(762, int(PaperKind::licence))) << rig.harness.errors().toStdString();
    // Starting with a kind chosen makes the first step complete, so one call reaches the slots.
    rig.flow->proceed();
    ASSERT_TRUE(rig.waitFor(QStringLiteral("backSlot")));
    const QString second = rig.folder.write(QStringLiteral("second.png"), certificatePng());
    const QString text = rig.folder.write(QStringLiteral("notes.txt"), "just words");
    QQuickItem* back = rig.item(QStringLiteral("backSlot"));
    // The flow checks a drop off the main thread; the slot takes the picture once it answers.
    const auto drop = [&](const QStringList& paths) {
        QVariantList urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        // Calls the slot's QML function by name, with the URLs in one QVariant as QML functions
        // take their arguments; no drag events are sent.
        QMetaObject::invokeMethod(back, "takeDrop", Q_ARG(QVariant, QVariant(urls)));
        // checking() counts the drops still being examined, so zero means this one is decided,
        // taken or refused. The events run afterwards let the page catch up before the caller
        // looks at it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.flow->checking() == 0; }, 60000));
        QCoreApplication::processEvents();
    };
    // A text file on an empty slot: still empty, still dashed.
    drop({text});
    EXPECT_EQ(rig.flow->back(), QString());
    EXPECT_TRUE(rig.item(QStringLiteral("slotDashes"))->isVisible());
    drop({rig.front, second, text});
    EXPECT_EQ(rig.flow->back(), rig.front);
    // A text file on a filled slot keeps its picture.
    drop({text});
    EXPECT_EQ(rig.flow->back(), rig.front);
    const FlowPageAppearance light{false};
    rig.flow->setFront(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.item(QStringLiteral("slotDashes"))->isVisible(); }, 60000));
    rig.harness.grab(UiProbes::shotPath(QStringLiteral("paper-flow"), QStringLiteral("picture-filled-light")));
}

TEST(PaperFlowPage, TheDatePickerOffersNoDayAfterToday)
{
    FlowPageRig rig;
    ASSERT_TRUE(rig.load(762, int(PaperKind::vaccination))) << rig.harness.errors().toStdString();
    rig.flow->setFront(rig.front);
    rig.flow->proceed();
    rig.flow->proceed();
    ASSERT_TRUE(rig.waitFor(QStringLiteral("issuedPicker")));
    ASSERT_TRUE(rig.click(QStringLiteral("issuedPicker")));
    ASSERT_TRUE(rig.waitFor(QStringLiteral("monthGrid")));
    EXPECT_TRUE(UiProbes::namedDialogAround(rig.item(QStringLiteral("monthGrid")), QStringLiteral("Date on it")));
    const QDate today = QDate::currentDate();
    // Names are built without zero padding, for example day_2026_3_5 for 5 March 2026.
    const auto dayName = [](QDate d) { return QStringLiteral("day_%1_%2_%3").arg(d.year()).arg(d.month()).arg(d.day()); };
    // A new flow's date is the current time, so the calendar opens on this month and has no later
    // one to offer.
    EXPECT_FALSE(rig.item(QStringLiteral("laterMonth"))->isEnabled());
    ASSERT_TRUE(rig.item(dayName(today)));
    EXPECT_TRUE(rig.item(dayName(today))->isEnabled());
    // The grid shows six weeks, so a day or more of the next month is always drawn.
    const QDate firstNext = QDate(today.year(), today.month(), 1).addMonths(1);
    ASSERT_TRUE(rig.item(dayName(firstNext)));
    EXPECT_FALSE(rig.item(dayName(firstNext))->isEnabled());
    // Picking the first of this month sets that day.
    const QDate first(today.year(), today.month(), 1);
    // The 1st is never after today, so this choice is open whatever day the test runs, even on the
    // 1st itself.
    ASSERT_TRUE(rig.click(dayName(first)));
    EXPECT_EQ(rig.flow->issued().date(), first);
    // Clicking a later day does nothing.
    rig.click(QStringLiteral("issuedPicker"));
    ASSERT_TRUE(rig.waitFor(QStringLiteral("monthGrid")));
    rig.click(dayName(firstNext));
    EXPECT_EQ(rig.flow->issued().date(), first);
}

TEST(PaperFlowPage, HandingInAddsThePaperAndCloses)
{
    FlowPageRig rig;
    ASSERT_TRUE(rig.load(762, int(PaperKind::pedigree))) << rig.harness.errors().toStdString();
    // The shared store outlives a single test and others may add to it, so the count is compared
    // with its value before.
    const qsizetype before = SocialSample::shared().submissions().size();
    rig.flow->setFront(rig.front);
    rig.flow->setNumber(QStringLiteral("CKU-7"));
    for (int i = 0; i < 3; ++i)
        rig.flow->proceed();
    ASSERT_TRUE(rig.waitFor(QStringLiteral("summaryCard")));
    EXPECT_EQ(rig.item(QStringLiteral("paperFlowAction"))->property("text").toString(), QStringLiteral("Hand It In"));
    ASSERT_TRUE(rig.click(QStringLiteral("paperFlowAction")));
    EXPECT_EQ(rig.harness.root()->property("closings").toInt(), 1);
    ASSERT_EQ(SocialSample::shared().submissions().size(), before + 1);
    // New papers go to the front of the list.
    const Submission paper = SocialSample::shared().submissions().first();
    EXPECT_EQ(paper.pet.name, QStringLiteral("Mochi"));
    // The issuer was never typed: choosing pedigree selects the first club, CKU.
    EXPECT_EQ(paper.issuer, QStringLiteral("CKU"));
    EXPECT_EQ(paper.number, QStringLiteral("CKU-7"));
    EXPECT_EQ(paper.pages, QStringList{rig.front});
}

TEST(PaperFlowPage, BackOnTheFirstStepCloses)
{
    FlowPageRig rig;
    ASSERT_TRUE(rig.load(762)) << rig.harness.errors().toStdString();
    ASSERT_TRUE(rig.waitFor(QStringLiteral("studioBack")));
    ASSERT_TRUE(rig.click(QStringLiteral("studioBack")));
    EXPECT_EQ(rig.harness.root()->property("closings").toInt(), 1);
}
