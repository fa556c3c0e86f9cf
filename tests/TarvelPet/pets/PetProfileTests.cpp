// The profile sheet's state without a window: what the shown pet's body holds, the trail of
// opened parents and Back, the one open paper row, handing in (new and again) and which pet the
// paper flow concerns, the shown pet's papers and verified mark from the store.

#include "papers/Submission.h"
#include "pets/view/PetProfileModel.h"
#include "papers/SocialSample.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The name is just the id in upper case and `parents` stays empty, so a test that needs a family
// fills in `parents` itself before it gives the file to the model.
PetFile profilePet(const QString& id, bool open, bool mine, const QString& summary = {})
{
    PetFile file;
    file.id = id;
    file.name = id.toUpper();
    file.summary = summary;
    file.open = open;
    file.mine = mine;
    return file;
}

// The issuer is the same for every paper made here, so tests tell papers apart by id, pet, kind
// and status.
Submission profilePaper(const QString& id, const PetFile& pet, PaperKind kind, const SubmissionStatus& status)
{
    Submission paper;
    paper.id = id;
    paper.pet = pet;
    paper.kind = kind;
    paper.issuer = QStringLiteral("Club");
    paper.status = status;
    return paper;
}

// Keeps the order of the list, so one comparison checks which papers were picked, how many there
// are and in what sequence.
QStringList paperIds(const QList<Submission>& papers)
{
    QStringList ids;
    for (const Submission& paper : papers)
        ids.append(paper.id);
    return ids;
}

// Members are built in the order they are declared, so `sample` exists before `model` is
// constructed from it and is destroyed after it. Swapping the two lines would hand the model an
// object that is not built yet.
struct ProfileRig {
    SocialSample sample{SocialSample::SamplePapers{}};
    PetProfileModel model{sample};
};

} // namespace

// The summary block is missing in one combination only: parents and an empty summary. Without
// parents it stays even when the summary is empty, as the "open, no parents" row shows.
TEST(PetProfileModel, BodyAndSummaryFollowTheShownPet)
{
    using Body = PetProfileModel::Body;
    struct Case {
        const char* name;
        bool withParents;
        bool open;
        const char* summary;
        Body body;
        bool summaryBlock;
    };
    // Parents win whatever `open` says; a pet with parents and no summary shows no summary block.
    const Case cases[] = {
        {"parents, open", true, true, "", Body::parents, false},
        {"parents, closed", true, false, "", Body::parents, false},
        {"parents with a summary", true, false, "Calm", Body::parents, true},
        {"open, no parents", false, true, "", Body::photosAndPapers, true},
        {"closed, no parents", false, false, "Shy", Body::friendsOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRig rig;
        PetFile file = profilePet(QStringLiteral("kit"), c.open, false, QString::fromLatin1(c.summary));
        // One parent is enough to switch the body, and it has to be in the file before `setFile`
        // takes it.
        if (c.withParents)
            file.parents = {profilePet(QStringLiteral("mum"), true, false)};
        rig.model.setFile(file);
        EXPECT_EQ(rig.model.body(), c.body);
        EXPECT_EQ(rig.model.showsSummary(), c.summaryBlock);
    }
}

// Walks kit, mum, grandma and back. Depth counts the opened parents, so it is 0 on the pet the
// sheet was given and 2 on grandma.
TEST(PetProfileModel, TrailOpensParentsAndBackWalksUp)
{
    ProfileRig rig;
    PetFile grandma = profilePet(QStringLiteral("grandma"), false, false);
    PetFile mum = profilePet(QStringLiteral("mum"), true, false);
    // Grandma has to be attached before mum goes into kit's list, because the list takes mum as
    // she is at that moment.
    mum.parents = {grandma};
    PetFile dad = profilePet(QStringLiteral("dad"), true, false);
    PetFile kit = profilePet(QStringLiteral("kit"), true, true);
    kit.parents = {mum, dad};
    rig.model.setFile(kit);

    // Kit has two parents, so 0 and 1 are the valid indexes and 2 is the first one past the end.
    // An index outside the range must leave the trail as it was.
    rig.model.openParent(2); // no such parent
    rig.model.openParent(-1);
    EXPECT_EQ(rig.model.depth(), 0);
    rig.model.back(); // nothing to walk back
    EXPECT_EQ(rig.model.current().id, QStringLiteral("kit"));

    // An index counts among the parents of the pet shown now, not of the one the sheet started
    // with: the first 0 picks kit's mum, the second picks mum's grandma.
    rig.model.openParent(0);
    EXPECT_EQ(rig.model.current().id, QStringLiteral("mum"));
    rig.model.openParent(0); // a parent's own parent
    EXPECT_EQ(rig.model.current().id, QStringLiteral("grandma"));
    EXPECT_EQ(rig.model.depth(), 2);
    // Grandma is closed and has no parents, so the body follows the pet at the end of the trail;
    // kit at its start would give `parents`.
    EXPECT_EQ(rig.model.body(), PetProfileModel::Body::friendsOnly);

    rig.model.back();
    EXPECT_EQ(rig.model.current().id, QStringLiteral("mum"));
    rig.model.back();
    EXPECT_EQ(rig.model.current().id, QStringLiteral("kit"));
    EXPECT_EQ(rig.model.depth(), 0);

    rig.model.openParent(1);
    EXPECT_EQ(rig.model.current().id, QStringLiteral("dad"));
    // A new pet for the sheet starts with an empty trail.
    rig.model.setFile(dad);
    // Dad was already shown, but at depth 1 as kit's parent. Setting him as the file makes him the
    // start, so a trail that was not cleared would still report 1 here.
    EXPECT_EQ(rig.model.depth(), 0);
}

// `reading` holds the id of the open row, or an empty string when none is open. Toggling the open
// row closes it, and toggling another one takes its place.
TEST(PetProfileModel, OnePaperRowOpenAtATimeAndKeptAlongTheTrail)
{
    ProfileRig rig;
    PetFile kit = profilePet(QStringLiteral("kit"), true, true);
    kit.parents = {profilePet(QStringLiteral("mum"), true, false)};
    rig.model.setFile(kit);
    // The spy is attached after `setFile`, so signals sent while the pet is being set are not part
    // of the count below.
    QSignalSpy changes(&rig.model, &PetProfileModel::readingChanged);

    struct Step {
        const char* toggled;
        const char* open; // afterwards
    };
    // Traced: a opens, b replaces a, b closes, a opens, a closes. Each step starts from what the
    // one before it left open.
    const Step steps[] = {{"a", "a"}, {"b", "b"}, {"b", ""}, {"a", "a"}, {"a", ""}};
    for (const Step& s : steps) {
        rig.model.toggle(QString::fromLatin1(s.toggled));
        EXPECT_EQ(rig.model.reading(), QString::fromLatin1(s.open)) << s.toggled;
    }
    // Five toggles give five signals. Going from a to b counts once, not as a close followed by an
    // open.
    EXPECT_EQ(changes.count(), 5);

    // The steps ended with no row open, so this opens a again before the walk to mum and back.
    rig.model.toggle(QStringLiteral("a"));
    rig.model.openParent(0);
    EXPECT_EQ(rig.model.reading(), QStringLiteral("a"));
    rig.model.back();
    EXPECT_EQ(rig.model.reading(), QStringLiteral("a"));
}

// The steps run on one model and build on each other, so their order matters: a close is judged by
// the kind that the step before it left behind.
TEST(PetProfileModel, HandingInSetsTheStartingKindAndClosingKeepsIt)
{
    ProfileRig rig;
    rig.model.setFile(profilePet(QStringLiteral("kit"), true, true));
    // A row is opened first so that each step can also check that starting or closing the flow
    // leaves the open row alone.
    rig.model.toggle(QStringLiteral("kit-licence"));

    struct Step {
        const char* action;
        // Read only for "again"; the other actions carry a 0 that is not passed on.
        int kind;
        bool handingIn; // afterwards
        int again;      // afterwards, -1 for none
    };
    const Step steps[] = {
        {"again", int(PaperKind::licence), true, int(PaperKind::licence)},
        {"close", 0, false, int(PaperKind::licence)},
        {"new", 0, true, -1},
        {"close", 0, false, -1},
        {"again", int(PaperKind::microchip), true, int(PaperKind::microchip)},
        {"close", 0, false, int(PaperKind::microchip)},
        {"again", 9, true, -1}, // not a kind: the flow starts with none
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.action << " " << s.kind);
        const QString action = QString::fromLatin1(s.action);
        if (action == QLatin1String("again"))
            rig.model.handInAgain(s.kind);
        else if (action == QLatin1String("new"))
            rig.model.handIn();
        else
            rig.model.closeFlow();
        EXPECT_EQ(rig.model.handingIn(), s.handingIn);
        // The kind arrives as a plain int, with -1 for none. With 9 the flow still opens, yet this
        // gives -1 instead of passing on a number that is no kind.
        EXPECT_EQ(rig.model.againForQml(), s.again);
        EXPECT_EQ(rig.model.reading(), QStringLiteral("kit-licence"));
    }
}

// Kit is the user's own in both rows and only the parent's owner changes, so the second row shows
// the fallback from a pet the user does not own to the one the sheet was given.
TEST(PetProfileModel, TheFlowConcernsTheShownPetWhenItIsTheUsersOwn)
{
    struct Case {
        const char* name;
        bool parentMine;
        const char* flowPet;
    };
    const Case cases[] = {
        {"own parent", true, "mum"},
        {"somebody else's parent", false, "kit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRig rig;
        PetFile kit = profilePet(QStringLiteral("kit"), true, true);
        kit.parents = {profilePet(QStringLiteral("mum"), true, c.parentMine)};
        rig.model.setFile(kit);
        // With an empty trail the flow concerns kit in both rows; only opening the parent makes
        // them differ.
        EXPECT_EQ(rig.model.flowFile().id, QStringLiteral("kit"));
        rig.model.openParent(0);
        EXPECT_EQ(rig.model.flowFile().id, QString::fromLatin1(c.flowPet));
    }
}

TEST(PetProfileModel, PapersOfTheShownPetFromTheStore)
{
    const PetFile own = profilePet(QStringLiteral("kit"), true, true);
    const PetFile other = profilePet(QStringLiteral("rex"), true, false);
    // Two pets share the store. p2 and p3 have the same kind, status and reason and differ only in
    // the owner, so p3 is listed for kit while p2 is left out for rex.
    const QList<Submission> store = {
        profilePaper(QStringLiteral("p1"), own, PaperKind::pedigree, SubmissionStatus::inReview()),
        profilePaper(QStringLiteral("p2"), other, PaperKind::licence, SubmissionStatus::returned(QStringLiteral("Blurry"))),
        profilePaper(QStringLiteral("p3"), own, PaperKind::licence, SubmissionStatus::returned(QStringLiteral("Blurry"))),
        profilePaper(QStringLiteral("p4"), other, PaperKind::vaccination, SubmissionStatus::verified()),
        profilePaper(QStringLiteral("p5"), own, PaperKind::microchip, SubmissionStatus::verified()),
    };
    struct Case {
        const char* name;
        PetFile file;
        QStringList ids;
        // One verified paper is enough: kit has the mark through p5 although p1 is still in review
        // and p3 was sent back.
        bool verified;
        // Compared as a beginning only. The wording depends on whose pet it is, and the text is
        // asked for even where the list has papers.
        const char* emptyStart;
    };
    // Sent-back papers only on the user's own pet.
    const Case cases[] = {
        {"own", own, {"p1", "p3", "p5"}, true, "None yet."},
        {"another's", other, {"p4"}, true, "None handed in."},
        {"nobody's", profilePet(QStringLiteral("tom"), true, false), {}, false, "None handed in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRig rig;
        // Here the store is filled before the pet is set; the last part of the test does it the
        // other way round, so the model has to notice a later change.
        rig.sample.setSubmissions(store);
        rig.model.setFile(c.file);
        EXPECT_EQ(paperIds(rig.model.papers()), c.ids);
        EXPECT_EQ(rig.model.verified(), c.verified);
        EXPECT_TRUE(rig.model.emptyPapersText().startsWith(QString::fromLatin1(c.emptyStart)));
    }

    // A paper handed in through the flow shows at once.
    ProfileRig rig;
    rig.model.setFile(profilePet(QStringLiteral("tom"), true, true));
    QSignalSpy papers(&rig.model, &PetProfileModel::papersChanged);
    rig.sample.setSubmissions({profilePaper(QStringLiteral("t1"), rig.model.file(), PaperKind::pedigree,
                                            SubmissionStatus::inReview())});
    // A lower bound: one change of the store may send the signal more than once.
    EXPECT_GE(papers.count(), 1);
    EXPECT_EQ(paperIds(rig.model.papers()), QStringList{QStringLiteral("t1")});
}
