// The pet profile sheet drawn offscreen in light and dark (PNGs under the tests folder's
// "pet-profile"): the user's own pet with its papers, two parents of unequal content drawn
// equally tall, a pet whose photos and papers are for friends only, walking the trail of parents
// with Back, Done and Escape, the paper rows opening one at a time, and a pet of this computer
// as the person signed in sees it: theirs, another account's, or one whose owner is not known yet.

#include "../studio/StudioFixture.h"
#include "QmlHarness.h"
#include "UiProbes.h"
#include "papers/Submission.h"
#include "pets/PetFile.h"
#include "pets/view/PetProfileModel.h"
#include "papers/SocialSample.h"
#include "generation/GenerationFiles.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Sets the appearance in the shared DS object for one scope. The destructor goes back to light
// whatever was set before, so these should not be nested. It also runs when a failed ASSERT leaves
// the test early. Declare it before the rig: the page then loads in the right colours and is gone
// before they change back.
struct ProfilePageAppearance {
    explicit ProfilePageAppearance(bool dark) { DS::shared().setDark(dark); }
    ~ProfilePageAppearance() { DS::shared().setDark(false); }
};

// The shared sample store's papers replaced for one test and put back after it.
struct ProfilePagePapers {
    // A default member initializer runs before the constructor body, so this takes the old papers
    // before setSubmissions replaces them.
    QList<Submission> kept = SocialSample::shared().submissions();
    explicit ProfilePagePapers(const QList<Submission>& papers) { SocialSample::shared().setSubmissions(papers); }
    ~ProfilePagePapers() { SocialSample::shared().setSubmissions(kept); }
};

// The common pet the tests start from: three facts, no photos, no parents and no sex set. The
// tests change what they need afterwards. open and mine are independent: a pet that is neither
// shows the friends-only note, and a pet that is mine is offered the button for handing in a
// paper.
PetFile profilePagePet(const QString& id, const QString& name, bool open, bool mine)
{
    PetFile file;
    file.id = id;
    file.name = name;
    file.open = open;
    file.mine = mine;
    file.whose = mine ? QStringLiteral("Yours") : QStringLiteral("Bo's");
    file.look = TarvelKit::ObjectID{QStringLiteral("tarvel/cat")};
    file.facts = {{QStringLiteral("Breed"), QStringLiteral("Siamese")},
                  {QStringLiteral("Sex"), QStringLiteral("Female")},
                  {QStringLiteral("Born"), QStringLiteral("2 Mar 2024")}};
    return file;
}

// Papers reach a profile through the shared store, so what this returns has no effect until it is
// given to ProfilePagePapers. The date is counted from now, which makes its text differ from day
// to day; no test compares it.
Submission profilePagePaper(const QString& id, const PetFile& pet, PaperKind kind, const SubmissionStatus& status)
{
    Submission paper;
    paper.id = id;
    paper.pet = pet;
    paper.kind = kind;
    paper.issuer = QStringLiteral("Cat Club");
    paper.number = QStringLiteral("CC-1");
    paper.handedIn = QDateTime::currentDateTime().addDays(-3);
    paper.status = status;
    return paper;
}

// Walks the tree depth first and adds a parent before its children, so matches come in tree order;
// tests that index the result or compare it as a list rely on this. isVisible is false for an item
// inside a hidden parent, but true for one scrolled out of view, so rows below the fold still
// count. A null item adds nothing.
void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == name && item->isVisible())
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, name, out);
}

// Holds one sheet in its own window together with the model behind it. profile is null until load
// succeeds and is used only while harness lives. Lookups go by objectName and search the tree anew
// at each call, because pages and rows come and go as the test clicks.
struct ProfilePageRig {
    QmlHarness harness;
    PetProfileModel* profile = nullptr;

    // Succeeds only when the QML loads and its root gives a PetProfileModel, so tests can use
    // profile without checking it again. The icon provider is registered before the QML that may
    // ask for icons. The file is set once the sheet exists, so tests wait for the first item they
    // need before checking anything.
    bool load(const PetFile& file)
    {
        registerIconProvider(harness.engine());
        // closings counts the closed signal. Nothing here takes the sheet away when it fires, so a
        // test can tell one closing from none or two.
        const QByteArray qml = R"(import QtQuick
import TarvelPet
PetProfile {
    width: 720; height: 600
    property int closings: 0
    onClosed: closings += 1
})";
        if (!harness.loadText(qml))
            return false;
        harness.root()->setProperty("file", QVariant::fromValue(file));
        profile = harness.root()->property("profile").value<PetProfileModel*>();
        return profile != nullptr;
    }
    QList<QQuickItem*> all(const QString& name) const
    {
        QList<QQuickItem*> out;
        collectItems(harness.window()->contentItem(), name, out);
        return out;
    }
    // The first match in tree order, or null. With several matches this is the topmost in the
    // tree, not the one last clicked.
    QQuickItem* item(const QString& name) const
    {
        const QList<QQuickItem*> found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    bool shown(const QString& name) const { return item(name) != nullptr; }
    // Returns false for a missing, hidden or disabled target, so ASSERT_TRUE around it stops the
    // test at the cause. True means that the click was sent, not that it had an effect; callers
    // wait for the effect themselves.
    bool click(QQuickItem* target) const
    {
        if (!target || !target->isVisible() || !target->isEnabled())
            return false;
        // Drawing a frame lays out the rows and columns first, so the centre is where it is drawn.
        harness.window()->grabWindow();
        // Below the fold: scroll the profile until the item shows, as a reader would.
        if (QQuickItem* scroller = item(QStringLiteral("profileScroller"))) {
            // Measured from the top of the visible part: negative means above it, and more than
            // its height means below it.
            const double top = target->mapToItem(scroller, QPointF(0, 0)).y();
            if (top < 0 || top + target->height() > scroller->height()) {
                // Aims to put the item 40 pixels below the top edge. With contentY 100, top 620, a
                // view 500 high and content 1000 high, y is 680 and most is 500; the page scrolls
                // to 500 and the item ends up at 220.
                const double y = scroller->property("contentY").toDouble() + top - 40;
                const double most = scroller->property("contentHeight").toDouble() - scroller->height();
                // When the content is shorter than the view, most is negative. The inner max lifts
                // it to 0, since std::clamp needs an upper bound that is not below the lower one.
                scroller->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, most)));
                harness.window()->grabWindow();
            }
        }
        // Taken after any scrolling, because the item has moved in the scene by then.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // The click goes to the window at that point and not straight to the item, so something
        // lying over the target would receive it instead, as it would for a user.
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    int closings() const { return harness.root()->property("closings").toInt(); }
    // The texts shown a screen reader cannot read, one a line.
    std::string unread() const
    {
        // Empty when every text can be read. Otherwise the texts are joined by line breaks, so a
        // failed comparison lists them all.
        return UiProbes::unreadTexts(harness.window(), harness.window()->contentItem()).join(QStringLiteral("\n  ")).toStdString();
    }
    // Gives an empty string both for a missing item and for an empty text, so wait for the item
    // before using it.
    QString textOf(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
};

// The appearance is part of the name, so "own" gives own-dark and own-light and the second pass of
// a loop does not write over the first.
QString profileShot(const char* name, bool dark)
{
    return UiProbes::shotPath(QStringLiteral("pet-profile"),
                              QStringLiteral("%1-%2").arg(QString::fromLatin1(name), dark ? "dark" : "light"));
}

} // namespace

TEST(PetProfilePage, OwnPetShowsPhotosPapersAndTheHandInButton)
{
    const PetFile mochi = profilePagePet(QStringLiteral("profile-mochi"), QStringLiteral("Mochi"), true, true);
    // Needs a name: an unnamed object would put the old papers back at the end of this statement,
    // before a sheet is loaded.
    const ProfilePagePapers papers{{
        profilePagePaper(QStringLiteral("m1"), mochi, PaperKind::pedigree, SubmissionStatus::verified()),
        profilePagePaper(QStringLiteral("m2"), mochi, PaperKind::licence,
                         SubmissionStatus::returned(QStringLiteral("The picture is too dark to read."))),
        profilePagePaper(QStringLiteral("m3"), mochi, PaperKind::microchip, SubmissionStatus::inReview()),
    }};
    // Each appearance gets a sheet of its own, loaded after the colours are set.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ProfilePageAppearance appearance{dark};
        ProfilePageRig rig;
        ASSERT_TRUE(rig.load(mochi)) << rig.harness.errors().toStdString();
        // Rows appear some time after the file is set. The wait ends as soon as there are three;
        // the minute is only the limit for a slow machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("paperRow")).size() == 3; }, 60000));
        EXPECT_TRUE(rig.shown(QStringLiteral("profileHeader")));
        EXPECT_FALSE(rig.shown(QStringLiteral("profileTrailBar")));
        EXPECT_TRUE(rig.shown(QStringLiteral("handInPaper")));
        // profilePagePet gives no photos, so the page must say so instead of leaving a gap.
        EXPECT_TRUE(rig.shown(QStringLiteral("profileNoPhotos")));
        EXPECT_FALSE(rig.shown(QStringLiteral("profileFriendsOnly")));
        EXPECT_FALSE(rig.shown(QStringLiteral("profileNoPapers")));
        // Three papers: two lines between them, none above the first.
        EXPECT_EQ(rig.all(QStringLiteral("paperSeparator")).size(), 2);
        // Only the sent-back paper offers handing it in again.
        EXPECT_EQ(rig.all(QStringLiteral("handInAgain")).size(), 1);
        // One verified paper is enough for the mark, even with a returned one and one in review
        // beside it.
        EXPECT_TRUE(rig.item(QStringLiteral("profileVerified"))->property("verified").toBool());
        // grab writes the picture file and also returns the image for the colour checks below.
        const QImage image = rig.harness.grab(profileShot("own", dark));
        EXPECT_EQ(rig.unread(), "") << "its own pet, with papers";
        // Four pixels in from the left edge at half height is outside the cards, so this must be
        // the page's background colour, within a tolerance of 6.
        EXPECT_TRUE(UiProbes::near(image.pixelColor(4, image.height() / 2),
                                   UiProbes::token(ds::ColorToken::background, dark), 6));
        const QQuickItem* info = rig.item(QStringLiteral("profileInfo"));
        // Six pixels inside the right edge of the information card, clear of its text. The scene
        // position is used directly as a pixel position, so the picture has to be one pixel per
        // unit.
        const QPointF inside = info->mapToScene(QPointF(info->width() - 6, info->height() / 2));
        EXPECT_TRUE(UiProbes::near(image.pixelColor(inside.toPoint()), UiProbes::token(ds::ColorToken::surface, dark), 6));
    }
}

// The two cases differ only in whose pet it is. The owner is told what could be handed in and gets
// the button; somebody else gets a plain statement and no button.
TEST(PetProfilePage, EmptyPapersTellOwnFromAnothersPet)
{
    struct Case {
        const char* name;
        bool mine;
        // Only the beginning of the text is compared, so the rest of the sentence can be reworded
        // without touching this test.
        const char* start;
        bool handIn;
    };
    const Case cases[] = {
        {"own", true, "None yet. A pedigree certificate", true},
        {"another's", false, "None handed in.", false},
    };
    // An empty list, so that papers already in the shared store cannot end up on the page.
    const ProfilePagePapers papers{{}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfilePageRig rig;
        ASSERT_TRUE(rig.load(profilePagePet(QStringLiteral("profile-pip"), QStringLiteral("Pip"), true, c.mine)))
            << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("profileNoPapers")); }, 60000));
        EXPECT_TRUE(rig.textOf(QStringLiteral("profileNoPapers")).startsWith(QString::fromLatin1(c.start)));
        EXPECT_EQ(rig.shown(QStringLiteral("handInPaper")), c.handIn);
    }
}

// The pet is neither open nor the user's own, which hides photos, papers and parents alike.
TEST(PetProfilePage, ClosedPetShowsOnlyTheFriendsNote)
{
    ProfilePageRig rig;
    ASSERT_TRUE(rig.load(profilePagePet(QStringLiteral("profile-shy"), QStringLiteral("Shy"), false, false)))
        << rig.harness.errors().toStdString();
    // Waiting for the note comes first: the absence checks below would also pass on a page that
    // has not been filled yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("profileFriendsOnly")); }, 60000));
    EXPECT_FALSE(rig.shown(QStringLiteral("profilePhotos")));
    EXPECT_FALSE(rig.shown(QStringLiteral("profilePapers")));
    EXPECT_FALSE(rig.shown(QStringLiteral("profileParents")));
    rig.harness.grab(profileShot("friends-only", false));
    EXPECT_EQ(rig.unread(), "") << "for friends only";
}

// Luna has three facts, two papers and a parent; Tiger has one fact, no papers and is for friends
// only. Without an equal-height layout the cards would differ, so this difference has to be kept
// when the data is changed.
TEST(PetProfilePage, ParentsOfUnequalContentAreEquallyTallAndOpenInTheSheet)
{
    PetFile mum = profilePagePet(QStringLiteral("profile-mum"), QStringLiteral("Luna"), true, false);
    mum.sex = TarvelKit::PetCard::Sex::female;
    PetFile grandpa = profilePagePet(QStringLiteral("profile-grandpa"), QStringLiteral("Oscar"), false, false);
    grandpa.sex = TarvelKit::PetCard::Sex::male;
    // The family is built from the oldest down, so a pet is complete before it is named as a
    // parent.
    mum.parents = {grandpa};
    PetFile dad = profilePagePet(QStringLiteral("profile-dad"), QStringLiteral("Tiger"), false, false);
    dad.sex = TarvelKit::PetCard::Sex::male;
    dad.facts = {{QStringLiteral("Breed"), QStringLiteral("Tabby")}};
    PetFile kit = profilePagePet(QStringLiteral("profile-kit"), QStringLiteral("Kit"), true, true);
    kit.parents = {mum, dad};
    // Both papers are Luna's. Kit and Tiger have none, which the counts below depend on.
    const ProfilePagePapers papers{{
        profilePagePaper(QStringLiteral("l1"), mum, PaperKind::pedigree, SubmissionStatus::verified()),
        profilePagePaper(QStringLiteral("l2"), mum, PaperKind::vaccination, SubmissionStatus::inReview()),
    }};

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ProfilePageAppearance appearance{dark};
        ProfilePageRig rig;
        ASSERT_TRUE(rig.load(kit)) << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("parentCard")).size() == 2; }, 60000));
        rig.harness.window()->grabWindow(); // lays the rows out
        const QList<QQuickItem*> cards = rig.all(QStringLiteral("parentCard"));
        // Rules out two cards that are equal only because neither has been laid out.
        EXPECT_GT(cards[0]->height(), 200);
        EXPECT_EQ(cards[0]->height(), cards[1]->height());
        const QList<QQuickItem*> opens = rig.all(QStringLiteral("openParentProfile"));
        ASSERT_EQ(opens.size(), 2);
        // Equal height alone would let the buttons sit at different levels; they have to line up
        // as well.
        EXPECT_EQ(opens[0]->mapToScene({0, 0}).y(), opens[1]->mapToScene({0, 0}).y());
        // Two in all, and both on Luna's card, since Tiger has no papers.
        EXPECT_EQ(rig.all(QStringLiteral("parentPaper")).size(), 2);
        // Luna's verified paper must not make her child look verified.
        EXPECT_FALSE(rig.shown(QStringLiteral("profileVerified")));
        EXPECT_FALSE(rig.shown(QStringLiteral("profilePapers")));
        QStringList lines;
        for (QQuickItem* line : rig.all(QStringLiteral("parentLine")))
            lines.append(line->property("text").toString());
        // "Mother" and "Father" follow from the sex set on the parent, and the part after the dot
        // is its whose text. The order is that of kit.parents.
        EXPECT_EQ(lines, (QStringList{QStringLiteral("Mother · Bo's"), QStringLiteral("Father · Bo's")}));
        rig.harness.grab(profileShot("parents", dark));
        EXPECT_EQ(rig.unread(), "") << "with parents";
    }
}

// Depth counts the steps away from the pet that was loaded: Kit is 0, Luna 1 and Oscar 2. Back
// goes up one step at a time and never closes the sheet here, while Done and Escape close it
// straight from depth 2.
TEST(PetProfilePage, BackWalksTheTrailAndDoneOrEscapeCloseAtAnyDepth)
{
    PetFile grandpa = profilePagePet(QStringLiteral("profile-grandpa"), QStringLiteral("Oscar"), true, false);
    grandpa.sample = true;
    PetFile mum = profilePagePet(QStringLiteral("profile-mum"), QStringLiteral("Luna"), true, false);
    mum.parents = {grandpa};
    PetFile kit = profilePagePet(QStringLiteral("profile-kit"), QStringLiteral("Kit"), true, true);
    kit.parents = {mum};

    // A new sheet for each way out, so every pass starts at Kit with closings at 0.
    for (const char* closer : {"back", "done", "escape"}) {
        SCOPED_TRACE(closer);
        ProfilePageRig rig;
        ASSERT_TRUE(rig.load(kit)) << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("openParentProfile")); }, 60000));
        // Kit and Luna have one parent each, so the first match is the right button on both pages.
        ASSERT_TRUE(rig.click(rig.item(QStringLiteral("openParentProfile"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.profile->depth() == 1; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("openParentProfile")); }, 60000));
        ASSERT_TRUE(rig.click(rig.item(QStringLiteral("openParentProfile"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.profile->depth() == 2; }, 60000));
        // Away from the first pet the trail bar stands in for the header and shows the current
        // pet's name; going back to depth 0 brings the header back.
        EXPECT_TRUE(rig.shown(QStringLiteral("profileTrailBar")));
        EXPECT_FALSE(rig.shown(QStringLiteral("profileHeader")));
        EXPECT_EQ(rig.item(QStringLiteral("profileTrailBar"))->property("title").toString(), QStringLiteral("Oscar"));
        // A sample pet carries the tag beside Done, neither covering the other.
        rig.harness.window()->grabWindow(); // lays the rows out
        const QQuickItem* tag = rig.item(QStringLiteral("sampleTag"));
        const QQuickItem* done = rig.item(QStringLiteral("profileDone"));
        // Both pointers are used on the next line, so a missing item has to stop the test here.
        ASSERT_TRUE(tag && done);
        // The right edge of the tag may touch the left edge of Done but not pass it.
        EXPECT_LE(tag->mapToScene({tag->width(), 0}).x(), done->mapToScene({0, 0}).x());

        const QString how = QString::fromLatin1(closer);
        if (how == QLatin1String("back")) {
            ASSERT_TRUE(rig.click(rig.item(QStringLiteral("studioBack"))));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.profile->depth() == 1; }, 60000));
            ASSERT_TRUE(rig.click(rig.item(QStringLiteral("studioBack"))));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("profileHeader")); }, 60000));
            EXPECT_EQ(rig.profile->depth(), 0);
            EXPECT_EQ(rig.item(QStringLiteral("profileHeader"))->property("title").toString(), QStringLiteral("Kit"));
            // Two steps back lead to the first pet again without the sheet asking to be closed.
            EXPECT_EQ(rig.closings(), 0);
        } else {
            if (how == QLatin1String("done"))
                ASSERT_TRUE(rig.click(rig.item(QStringLiteral("profileDone"))));
            else {
                // Key presses need an active window. Activation is only a request to the window
                // system, so the test waits until it has been granted.
                rig.harness.window()->requestActivate();
                ASSERT_TRUE(QTest::qWaitForWindowActive(rig.harness.window()));
                QTest::keyClick(rig.harness.window(), Qt::Key_Escape);
            }
            // Exactly one closing: the sheet does not walk back through the trail and signal at
            // every step.
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.closings() == 1; }, 60000));
        }
    }
}

TEST(PetProfilePage, PaperRowsOpenOneAtATimeAndHandInAgainShowsTheFlow)
{
    const PetFile mochi = profilePagePet(QStringLiteral("profile-mochi"), QStringLiteral("Mochi"), true, true);
    const ProfilePagePapers papers{{
        profilePagePaper(QStringLiteral("m1"), mochi, PaperKind::pedigree, SubmissionStatus::verified()),
        profilePagePaper(QStringLiteral("m2"), mochi, PaperKind::licence,
                         SubmissionStatus::returned(QStringLiteral("The picture is too dark to read."))),
    }};
    ProfilePageRig rig;
    ASSERT_TRUE(rig.load(mochi)) << rig.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("paperRowButton")).size() == 2; }, 60000));

    // The steps run in sequence on one sheet, each starting from the state the last one left, so
    // their order matters.
    struct Step {
        int clicked;
        int openRows; // afterwards
        // The id of the paper that is open, or empty when none is.
        const char* reading;
    };
    // Row 0 opens m1; row 1 opens m2 and closes m1, so one row is still open; row 1 again closes
    // m2 and leaves none.
    const Step steps[] = {{0, 1, "m1"}, {1, 1, "m2"}, {1, 0, ""}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.clicked);
        // The buttons are looked up again for every step, since opening a row may change the items
        // on the page.
        ASSERT_TRUE(rig.click(rig.all(QStringLiteral("paperRowButton")).at(s.clicked)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.profile->reading() == QString::fromLatin1(s.reading); }, 60000));
        EXPECT_EQ(rig.all(QStringLiteral("paperOpen")).size(), s.openRows);
    }
    // Opens the first row, m1, again. It must stay open through the paper flow, which is checked
    // once the flow has closed.
    ASSERT_TRUE(rig.click(rig.item(QStringLiteral("paperRowButton"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("paperOpen")); }, 60000));
    rig.harness.grab(profileShot("open-paper", false));

    // The button belongs to m2, the returned licence, although m1 is the open row; a returned
    // paper offers it without being opened.
    ASSERT_TRUE(rig.click(rig.item(QStringLiteral("handInAgain"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("profilePaperFlow")); }, 60000));
    // The flow takes the place of the profile page instead of lying over it.
    EXPECT_FALSE(rig.shown(QStringLiteral("profilePage")));
    auto* flow = rig.item(QStringLiteral("profilePaperFlow"))->property("flow").value<QObject*>();
    ASSERT_NE(flow, nullptr);
    // "Hand It In Again" passes on the kind of the returned paper, so the flow starts with the
    // licence already chosen, for the same pet.
    EXPECT_EQ(flow->property("starting").toInt(), int(PaperKind::licence));
    EXPECT_EQ(flow->property("file").value<PetFile>().id, mochi.id);
    // Escape belongs to the flow while it is shown: the sheet stays.
    rig.harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.harness.window()));
    QTest::keyClick(rig.harness.window(), Qt::Key_Escape);
    EXPECT_EQ(rig.closings(), 0);
    // Back from the flow's first step closes it: the profile returns with the same open row.
    QMetaObject::invokeMethod(flow, "goBack");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("profilePage")); }, 60000));
    // The model keeps the open row while the flow is shown, so the reader comes back to the place
    // they left.
    EXPECT_EQ(rig.profile->reading(), QStringLiteral("m1"));

    // "Hand In a Paper" starts the flow with no kind.
    ASSERT_TRUE(rig.click(rig.item(QStringLiteral("handInPaper"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown(QStringLiteral("profilePaperFlow")); }, 60000));
    // Fetched again because the flow was closed in between; the pointer from the first flow must
    // not be reused.
    flow = rig.item(QStringLiteral("profilePaperFlow"))->property("flow").value<QObject*>();
    ASSERT_NE(flow, nullptr);
    // Here -1 means that no kind has been chosen, in contrast to the licence above, and the flow
    // begins at step 0.
    EXPECT_EQ(flow->property("starting").toInt(), -1);
    EXPECT_EQ(flow->property("step").toInt(), 0);
}

// A pet on this computer as the pet page hands it to the sheet (PetFile of its package and whose
// it is; which rule says whose is the pet doors' own table): only the person's own pet is offered
// "Hand In a Paper" and "Hand It In Again", lists its sent-back paper, shows the photos it was made
// from and is called "Yours". Another account's pet is called so; one whose owner is not known yet
// (the person's list of pets has not come), like a demo pet whose maker is signed out, is called
// nobody's. Asked all the same, the sheet starts no paper flow for a pet that is not the person's.
TEST(PetProfilePage, OnlyThePersonsOwnPetIsOfferedAPaperAndCalledTheirs)
{
    // owner decides almost everything. demo only adds a tag and must not change the outcome, so
    // the last two cases expect the same. offered is used for both buttons, the photos, the row
    // count and the paper flow.
    struct Case {
        const char* name;
        PetFile::Owner owner;
        bool demo;
        const char* whose;
        bool offered;
        const char* shot; // drawn in light and dark when set
    };
    const Case cases[] = {
        {"the person's own pet", PetFile::Owner::person, false, "Yours", true, nullptr},
        {"another account's pet", PetFile::Owner::anotherAccount, false, "Another account's", false, "anothers"},
        {"its owner not known yet", PetFile::Owner::notKnown, false, "", false, nullptr},
        {"a demo pet whose maker is signed out", PetFile::Owner::notKnown, true, "", false, nullptr},
    };
    // One temporary folder for the whole test. Each case writes its package to a subfolder with
    // the case's own name, so the same object id can be used four times without the files mixing.
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelKit::ObjectPackage package = studiotest::writePackage(
            folder.file(QString::fromLatin1(c.name)), TarvelKit::ObjectID(QStringLiteral("me/pip")), QStringLiteral("Pip"));
        package.manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
        // Tags are set before save and before the PetFile is made, so the file on disk and the pet
        // shown agree.
        if (c.demo)
            package.manifest.tags.push_back(QStringLiteral("demo"));
        package.save();
        // Every case gets the photo, so when the page says there are no photos, that is due to the
        // owner and not to a missing file.
        studiotest::writePicture(package.root() + u'/' + GenerationFiles::photo);
        const PetFile pip(package, c.owner);
        EXPECT_EQ(pip.whose, QString::fromUtf8(c.whose));
        // The store holds the same two papers in every case. The person's own pet lists both; for
        // the others the returned licence is left out and one row remains.
        const ProfilePagePapers papers{{
            profilePagePaper(QStringLiteral("p1"), pip, PaperKind::pedigree, SubmissionStatus::inReview()),
            profilePagePaper(QStringLiteral("p2"), pip, PaperKind::licence,
                             SubmissionStatus::returned(QStringLiteral("The picture is too dark to read."))),
        }};
        for (const bool dark : {false, true}) {
            // A case without a picture name runs in light only, since nothing but the drawing
            // depends on the appearance.
            if (dark && !c.shot)
                continue;
            SCOPED_TRACE(dark ? "dark" : "light");
            const ProfilePageAppearance appearance{dark};
            ProfilePageRig rig;
            ASSERT_TRUE(rig.load(pip)) << rig.harness.errors().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("paperRow")).size() == (c.offered ? 2 : 1); },
                                        60000));
            EXPECT_EQ(rig.shown(QStringLiteral("handInPaper")), c.offered) << "Hand In a Paper";
            EXPECT_EQ(rig.all(QStringLiteral("handInAgain")).size(), c.offered ? 1 : 0) << "Hand It In Again";
            EXPECT_EQ(rig.shown(QStringLiteral("profileNoPhotos")), !c.offered) << "the photos it was made from";
            // Checked on the model as well, so the sheet is known to pass on the owner's wording
            // unchanged.
            EXPECT_EQ(rig.profile->current().whose, QString::fromUtf8(c.whose));
            if (c.shot) {
                rig.harness.grab(profileShot(c.shot, dark));
                EXPECT_EQ(rig.unread(), "") << c.name;
            }
            // Calls the model directly, past the hidden button, because the refusal has to be in
            // the model and not just in what the page shows.
            rig.profile->handIn();
            EXPECT_EQ(rig.profile->handingIn(), c.offered) << "Hand In a Paper asked all the same";
            // Ends the first flow, so that handingIn below answers for handInAgain alone and is
            // not still true from handIn.
            rig.profile->closeFlow();
            rig.profile->handInAgain(int(PaperKind::licence));
            EXPECT_EQ(rig.profile->handingIn(), c.offered) << "Hand It In Again asked all the same";
            // The page has to agree with the model: the flow is on screen exactly when it was
            // allowed to start.
            EXPECT_EQ(rig.shown(QStringLiteral("profilePaperFlow")), c.offered);
        }
    }
}
