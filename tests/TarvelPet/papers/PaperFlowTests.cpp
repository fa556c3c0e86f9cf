// The hand-in flow's model: choosing a kind, what each step needs before Continue, who issued the
// paper, the compared facts, the handed-in paper and where it goes, going back, dropped pictures
// and the panel height.

#include "NamedPipe.h"
#include "TempFolder.h"
#include "papers/view/PaperFlowModel.h"
#include "papers/PaperRules.h"
#include "pictures/Raster.h"
#include "papers/SocialSample.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A fixed moment that serves as the flow's clock, so no result depends on the day the tests run.
const QDateTime flowNow = QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);

// The order and contents of the facts matter to the comparedFacts() test: Born stands before
// Breed, Species and Colour are not compared, and the second, lower-case breed must not appear
// beside the first. Without mine set, handing in would add nothing.
PetFile flowPet()
{
    PetFile file;
    file.id = QStringLiteral("pet-1");
    file.name = QStringLiteral("Mochi");
    file.mine = true;
    file.facts = {{QStringLiteral("Species"), QStringLiteral("Cat")},
                  {QStringLiteral("Born"), QStringLiteral("March 2, 2024")},
                  {QStringLiteral("Colour"), QStringLiteral("Grey")},
                  {QStringLiteral("Breed"), QStringLiteral("Siamese")},
                  {QStringLiteral("Sex"), QStringLiteral("Female")},
                  {QStringLiteral("breed"), QStringLiteral("not this one")}};
    return file;
}

// A model on its own store, with a clock the test can move and two pictures on disk. The members'
// order matters: sample and now are built before flow, which takes the store and may read the
// clock while it is constructed. The clock lambda holds this, so a rig must not be copied or
// moved.
struct FlowRig {
    SocialSample sample{[](const SocialSample& s) { return Papers::makeSamplePapers(s.friends(), s.others(), flowNow); }};
    QDateTime now = flowNow;
    PaperFlowModel flow{sample, [this] { return now; }};
    TempFolder folder;
    QString picture;
    QString otherPicture;

    FlowRig()
    {
        flow.setFile(flowPet());
        QImage image(24, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        picture = folder.write(QStringLiteral("front.png"), pngBytes(image));
        otherPicture = folder.write(QStringLiteral("back.png"), pngBytes(image));
    }
    // Kind, front picture and a number: everything the steps need.
    void fillIn(PaperKind kind, const QString& number)
    {
        // The kind comes first, because a change of kind clears the number. For pedigree the
        // issuer is the preselected club; for the other kinds the caller has to set one as well.
        flow.selectKind(kind);
        flow.setFront(picture);
        flow.setNumber(number);
    }
};

} // namespace

// Each starting kind is applied to a new flow, which stays on the first step. Of these cases only
// pedigree has a club picker, and it arrives with CKU chosen; with no kind the model reports -1
// and shows the typed issuer field.
TEST(PaperFlow, StartingKindPreselectsItsTileAndFirstRegistry)
{
    struct Case {
        std::optional<PaperKind> starting;
        int kind;
        const char* club;
        bool picker;
        bool issuerField;
        const char* issuerLabel;
    };
    const Case cases[] = {
        {PaperKind::pedigree, int(PaperKind::pedigree), "CKU", true, false, "Club"},
        {PaperKind::vaccination, int(PaperKind::vaccination), "", false, true, "Issued by"},
        {PaperKind::microchip, int(PaperKind::microchip), "", false, true, "Issued by"},
        {std::nullopt, -1, "", false, true, "Issued by"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FlowRig rig;
        rig.flow.setStarting(c.starting);
        EXPECT_EQ(rig.flow.step(), 0);
        EXPECT_EQ(rig.flow.kindForQml(), c.kind);
        EXPECT_EQ(rig.flow.canContinue(), c.starting.has_value());
        EXPECT_EQ(rig.flow.club(), QString::fromLatin1(c.club));
        EXPECT_EQ(rig.flow.showsPicker(), c.picker);
        EXPECT_EQ(rig.flow.showsIssuerField(), c.issuerField);
        EXPECT_EQ(rig.flow.issuerLabel(), QString::fromLatin1(c.issuerLabel));
    }
}

TEST(PaperFlow, PickerOffersTheClubsThenAnotherClub)
{
    FlowRig rig;
    rig.flow.setStarting(PaperKind::pedigree);
    EXPECT_EQ(rig.flow.clubOptions(), (QStringList{"CKU", "AKC", "CFA", "TICA", "Another club"}));
    EXPECT_EQ(rig.flow.clubIndex(), 0);
    // Rows follow clubOptions() and run from 0 to 4: 0 is CKU, 2 is CFA, and 4, the last, is
    // Another club. That row leaves club() empty, and the issuer then comes from the typed text.
    rig.flow.pickClub(2);
    EXPECT_EQ(rig.flow.club(), QStringLiteral("CFA"));
    rig.flow.pickClub(4);
    EXPECT_EQ(rig.flow.club(), QString());
    EXPECT_EQ(rig.flow.clubIndex(), 4);
    // Out of range: nothing changes.
    rig.flow.pickClub(5);
    rig.flow.pickClub(-1);
    EXPECT_EQ(rig.flow.clubIndex(), 4);
}

// Vaccination is filled in and a second kind is then chosen. Choosing the same one again is no
// change and clears nothing; another empties issuer and number, since they described the old
// paper; pedigree also gets its first club.
TEST(PaperFlow, ChoosingAKindClearsOnlyWhatBelongsToTheOldKind)
{
    struct Case {
        const char* name;
        PaperKind second;
        const char* issuer;
        const char* number;
        const char* club;
    };
    const Case cases[] = {
        {"same tile", PaperKind::vaccination, "Vet on Main", "V-77", ""},
        {"another tile", PaperKind::licence, "", "", ""},
        {"to pedigree", PaperKind::pedigree, "", "", "CKU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.flow.selectKind(PaperKind::vaccination);
        rig.flow.setIssuer(QStringLiteral("Vet on Main"));
        rig.flow.setNumber(QStringLiteral("V-77"));
        rig.flow.setChip(QStringLiteral("985112"));
        rig.flow.setFront(rig.picture);
        rig.flow.setBack(rig.otherPicture);
        // Well before flowNow, so setIssued() keeps it as it is instead of pulling it back to the
        // clock.
        const QDateTime day = QDateTime(QDate(2025, 1, 5), QTime(0, 0));
        rig.flow.setIssued(day);
        rig.flow.proceed();
        ASSERT_EQ(rig.flow.step(), 1);

        rig.flow.selectKind(c.second);
        EXPECT_EQ(rig.flow.issuer(), QString::fromLatin1(c.issuer));
        EXPECT_EQ(rig.flow.number(), QString::fromLatin1(c.number));
        EXPECT_EQ(rig.flow.club(), QString::fromLatin1(c.club));
        // Kept whatever the kind: the pictures, the chip, the date, and the step.
        EXPECT_EQ(rig.flow.front(), rig.picture);
        EXPECT_EQ(rig.flow.back(), rig.otherPicture);
        EXPECT_EQ(rig.flow.chip(), QStringLiteral("985112"));
        EXPECT_EQ(rig.flow.issued(), day);
        EXPECT_EQ(rig.flow.step(), 1);
    }
}

// Tests the third step's rule: issuer and number must both have something left once trimmed. A
// club from the list beats typed text, so row 1 gives AKC although Kennel Club was typed; row 4
// uses the typed text.
TEST(PaperFlow, IssuerAndNumberDecideTheDetailsStep)
{
    struct Case {
        const char* name;
        PaperKind kind;
        int clubRow; // -1: leave the picker as it is
        const char* issuer;
        const char* number;
        bool complete;
        const char* issuerText;
    };
    // Trimming takes spaces and tabs off the ends but not a line break: an issuer of space, tab,
    // space becomes empty and blocks the step, while the line break after City stays and is part
    // of the issuer.
    const Case cases[] = {
        {"pedigree, no number yet", PaperKind::pedigree, -1, "", "", false, "CKU"},
        {"pedigree with a number", PaperKind::pedigree, -1, "", "CKU-1", true, "CKU"},
        {"a registry wins over typed text", PaperKind::pedigree, 1, "Kennel Club", "N1", true, "AKC"},
        {"another club, trimmed", PaperKind::pedigree, 4, " \tKennel Club\t ", "N1", true, "Kennel Club"},
        {"another club, left empty", PaperKind::pedigree, 4, "", "N1", false, ""},
        {"spaces-only issuer", PaperKind::licence, -1, " \t ", "L-1", false, ""},
        {"spaces-only number", PaperKind::licence, -1, "City", " \t ", false, "City"},
        {"line break is not cut", PaperKind::licence, -1, "City\n", "L-1", true, "City\n"},
        {"licence complete", PaperKind::licence, -1, "City", "L-1", true, "City"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.flow.selectKind(c.kind);
        rig.flow.setFront(rig.picture);
        if (c.clubRow >= 0)
            rig.flow.pickClub(c.clubRow);
        rig.flow.setIssuer(QString::fromLatin1(c.issuer));
        rig.flow.setNumber(QString::fromLatin1(c.number));
        rig.flow.proceed();
        rig.flow.proceed();
        ASSERT_EQ(rig.flow.step(), 2);
        EXPECT_EQ(rig.flow.issuerText(), QString::fromLatin1(c.issuerText));
        EXPECT_EQ(rig.flow.canContinue(), c.complete);
        EXPECT_EQ(rig.flow.footnote(), c.complete ? QString() : QStringLiteral("Who issued it and its number are needed."));
        // One more attempt shows that proceed() obeys canContinue(): a complete form goes to step
        // 3, an incomplete one stays on 2.
        rig.flow.proceed();
        EXPECT_EQ(rig.flow.step(), c.complete ? 3 : 2);
    }
}

TEST(PaperFlow, EachStepNeedsItsOwnInput)
{
    FlowRig rig;
    QSignalSpy closing(&rig.flow, &PaperFlowModel::closeRequested);
    // Kind: nothing chosen yet.
    EXPECT_FALSE(rig.flow.canContinue());
    rig.flow.proceed();
    EXPECT_EQ(rig.flow.step(), 0);
    rig.flow.selectKind(PaperKind::licence);
    rig.flow.proceed();
    // Picture: the front is needed, the other side never.
    ASSERT_EQ(rig.flow.step(), 1);
    rig.flow.setBack(rig.otherPicture);
    EXPECT_FALSE(rig.flow.canContinue());
    rig.flow.setFront(rig.picture);
    EXPECT_TRUE(rig.flow.canContinue());
    rig.flow.proceed();
    ASSERT_EQ(rig.flow.step(), 2);
    EXPECT_EQ(rig.flow.actionText(), QStringLiteral("Continue"));
    // Going back keeps everything entered.
    rig.flow.setIssuer(QStringLiteral("City"));
    rig.flow.setNumber(QStringLiteral("L-1"));
    rig.flow.goBack();
    rig.flow.goBack();
    EXPECT_EQ(rig.flow.step(), 0);
    EXPECT_EQ(rig.flow.issuer(), QStringLiteral("City"));
    EXPECT_EQ(rig.flow.number(), QStringLiteral("L-1"));
    EXPECT_EQ(rig.flow.front(), rig.picture);
    EXPECT_EQ(closing.count(), 0);
    // Nothing is entered again, so three calls from step 0 reach step 3 only if the earlier input
    // survived going back.
    rig.flow.proceed();
    rig.flow.proceed();
    rig.flow.proceed();
    ASSERT_EQ(rig.flow.step(), 3);
    EXPECT_EQ(rig.flow.actionText(), QStringLiteral("Hand It In"));
    EXPECT_EQ(rig.flow.footnote(), QStringLiteral("Until then it shows on its profile as In review."));
}

TEST(PaperFlow, BackOnKindClosesAndHandsNothingIn)
{
    FlowRig rig;
    QSignalSpy closing(&rig.flow, &PaperFlowModel::closeRequested);
    const QList<Submission> before = rig.sample.submissions();
    rig.flow.selectKind(PaperKind::pedigree);
    rig.flow.goBack();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(rig.sample.submissions(), before);
}

TEST(PaperFlow, HandingInPutsTheNewPaperFirst)
{
    struct Case {
        const char* name;
        PaperKind kind;
        bool back;
        const char* number;
        const char* chip;
        // The expected pages: the front comes first, and the back is added when there is one, so a
        // paper without a back has one page and no empty entry.
        QStringList pages(const FlowRig& rig) const
        {
            return back ? QStringList{rig.picture, rig.otherPicture} : QStringList{rig.picture};
        }
    };
    // Numbers and chips lose the blanks at their ends: the first number is stored as CKU-42, and
    // the second case's chip as 985 112 with its inner space kept.
    const Case cases[] = {
        {"front only", PaperKind::pedigree, false, "  CKU-42\t", "", },
        {"both sides, front first", PaperKind::vaccination, true, "V-1", " 985 112 ", },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        QSignalSpy closing(&rig.flow, &PaperFlowModel::closeRequested);
        const qsizetype before = rig.sample.submissions().size();
        rig.fillIn(c.kind, QString::fromLatin1(c.number));
        if (c.kind != PaperKind::pedigree)
            rig.flow.setIssuer(QStringLiteral("Vet on Main"));
        if (c.back)
            rig.flow.setBack(rig.otherPicture);
        rig.flow.setChip(QString::fromLatin1(c.chip));
        // Ninety seconds pass between filling in the flow and handing in. The paper's issued date
        // must stay at 12:00:00, the time of the earlier steps, while handedIn reads the clock at
        // the end, 12:01:30.
        rig.now = flowNow.addSecs(90);
        for (int i = 0; i < 4; ++i)
            rig.flow.proceed();

        ASSERT_EQ(rig.sample.submissions().size(), before + 1);
        const Submission paper = rig.sample.submissions().first();
        // An id is a UUID in upper case, in groups of 8, 4, 4, 4 and 12 and without braces. QUuid
        // writes lower case with braces by default, so a plain toString() would not match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                        .match(paper.id)
                        .hasMatch())
            << paper.id.toStdString();
        EXPECT_FALSE(paper.owner.has_value());
        EXPECT_EQ(paper.pet, flowPet());
        EXPECT_EQ(paper.kind, c.kind);
        EXPECT_EQ(paper.issuer, c.kind == PaperKind::pedigree ? QStringLiteral("CKU") : QStringLiteral("Vet on Main"));
        EXPECT_EQ(paper.number, QString::fromLatin1(c.number).remove(QLatin1Char(' ')).remove(QLatin1Char('\t')));
        EXPECT_EQ(paper.chip, QString::fromLatin1(c.chip).trimmed());
        EXPECT_EQ(paper.pages, c.pages(rig));
        EXPECT_EQ(paper.issued, flowNow);
        EXPECT_EQ(paper.handedIn, flowNow.addSecs(90));
        EXPECT_EQ(paper.status, SubmissionStatus::inReview());
        EXPECT_EQ(closing.count(), 1);
    }
}

// A paper is handed in only for the user's own pet: for another's, the last step's button puts
// nothing in the store, and the flow stays open. The own pet's is the control.
TEST(PaperFlow, APetThatIsNotTheUsersGetsNoPaper)
{
    for (const bool mine : {true, false}) {
        SCOPED_TRACE(mine ? "the user's own pet" : "another's pet");
        FlowRig rig;
        PetFile file = flowPet();
        file.mine = mine;
        rig.flow.setFile(file);
        QSignalSpy closing(&rig.flow, &PaperFlowModel::closeRequested);
        QSignalSpy changed(&rig.sample, &SocialSample::submissionsChanged);
        const QList<Submission> before = rig.sample.submissions();
        rig.fillIn(PaperKind::pedigree, QStringLiteral("CKU-7"));
        for (int i = 0; i < 4; ++i)
            rig.flow.proceed();
        // The step stays at hand-in in both cases: a successful hand-in asks to close but does not
        // reset the flow, and a refused one leaves the user where they were.
        EXPECT_EQ(rig.flow.step(), int(PaperFlowModel::handInStep));
        EXPECT_EQ(rig.sample.submissions().size(), before.size() + (mine ? 1 : 0));
        EXPECT_EQ(changed.count(), mine ? 1 : 0);
        EXPECT_EQ(closing.count(), mine ? 1 : 0);
        EXPECT_EQ(rig.sample.papers(file).size(), mine ? 1 : 0);
    }
}

TEST(PaperFlow, TwoHandInsGetTwoIds)
{
    FlowRig rig;
    rig.fillIn(PaperKind::pedigree, QStringLiteral("CKU-1"));
    // handIn() is called directly from step 0, as it does not depend on the step shown. New papers
    // go in front, so afterwards row 0 is the second paper and row 1 the first.
    rig.flow.handIn();
    rig.flow.handIn();
    ASSERT_GE(rig.sample.submissions().size(), 2);
    EXPECT_NE(rig.sample.submissions().at(0).id, rig.sample.submissions().at(1).id);
    // The summary's paper is built afresh each time too.
    EXPECT_NE(rig.flow.newSubmission().id, rig.flow.newSubmission().id);
}

TEST(PaperFlow, TheNewPaperWaitsOnTheStoreItsObserversFollow)
{
    FlowRig rig;
    QSignalSpy changed(&rig.sample, &SocialSample::submissionsChanged);
    rig.fillIn(PaperKind::licence, QStringLiteral("L-9"));
    rig.flow.setIssuer(QStringLiteral("City"));
    rig.flow.handIn();
    EXPECT_EQ(changed.count(), 1);
    PetFile file = flowPet();
    const QList<Submission> listed = rig.sample.papers(file);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().number, QStringLiteral("L-9"));
    EXPECT_FALSE(rig.sample.isVerified(file));
}

// The name is taken from the file itself and comes first; the breed, sex and birth facts then
// follow in the order the pet has them, here Born, Breed, Sex. Facts the pet lacks leave no empty
// row, so the bare file gives the name alone.
TEST(PaperFlow, ComparedFactsAreNameThenBreedSexBornInThePetsOrder)
{
    FlowRig rig;
    const QList<PetFile::Fact> expected{{QStringLiteral("Name"), QStringLiteral("Mochi")},
                                        {QStringLiteral("Born"), QStringLiteral("March 2, 2024")},
                                        {QStringLiteral("Breed"), QStringLiteral("Siamese")},
                                        {QStringLiteral("Sex"), QStringLiteral("Female")}};
    EXPECT_EQ(rig.flow.comparedFacts(), expected);
    PetFile bare;
    bare.name = QStringLiteral("Pip");
    rig.flow.setFile(bare);
    EXPECT_EQ(rig.flow.comparedFacts(), (QList<PetFile::Fact>{{QStringLiteral("Name"), QStringLiteral("Pip")}}));
}

TEST(PaperFlow, MicrochipShowsNoChipFieldAndItsOwnNumberLabel)
{
    FlowRig rig;
    // One flow goes through every listed kind, so a kind added to Papers::kinds() is tested too.
    // The texts are compared with what the Papers functions return, so new wording there needs no
    // change here.
    for (const PaperKind kind : Papers::kinds()) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        rig.flow.selectKind(kind);
        EXPECT_EQ(rig.flow.showsChip(), kind != PaperKind::microchip);
        EXPECT_EQ(rig.flow.numberLabel(), Papers::numberLabel(kind));
        EXPECT_EQ(rig.flow.issuerPrompt(), Papers::issuerPrompt(kind));
        EXPECT_EQ(rig.flow.kindTitle(), Papers::title(kind));
    }
}

// setIssued() limits the date rather than refusing it: three days ahead becomes the clock's time,
// while 400 days back is kept unchanged.
TEST(PaperFlow, TheDateOnItIsNeverLaterThanNow)
{
    FlowRig rig;
    EXPECT_EQ(rig.flow.latest(), flowNow);
    rig.flow.setIssued(flowNow.addDays(3));
    EXPECT_EQ(rig.flow.issued(), flowNow);
    rig.flow.setIssued(flowNow.addDays(-400));
    EXPECT_EQ(rig.flow.issued(), flowNow.addDays(-400));
}

// The first file of a drop decides. With text first and a picture second the answer is empty, as
// the search does not go on to the next file. Each refusal is an empty string, so callers test for
// that.
TEST(PaperFlow, DroppedPicturesTakeTheFirstFileThatIsAPicture)
{
    TempFolder folder;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString a = folder.write(QStringLiteral("a.png"), pngBytes(image));
    const QString b = folder.write(QStringLiteral("b.png"), pngBytes(image));
    const QString c = folder.write(QStringLiteral("c.png"), pngBytes(image));
    // Named as a picture but holding text, so it is refused on its content and not on its
    // extension.
    const QString text = folder.write(QStringLiteral("notes.png"), "not a picture at all");
    const QUrl web(QStringLiteral("https://example.com/a.png"));
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString taken;
    };
    const Case cases[] = {
        {"three files", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)}, a},
        {"a text file", {QUrl::fromLocalFile(text)}, QString()},
        {"text first, picture second", {QUrl::fromLocalFile(text), QUrl::fromLocalFile(b)}, QString()},
        {"missing file", {QUrl::fromLocalFile(folder.file(QStringLiteral("gone.png")))}, QString()},
        {"not a local file", {web}, QString()},
        {"nothing", {}, QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(PaperFlowModel::droppedPicture(k.urls), k.taken);
    }
}

// A pipe named like a picture is refused without waiting for a writer; the check runs off the main
// thread and answers only for a picture, under the ticket of the slot that asked.
TEST(PaperFlow, PicturesAreCheckedSmallAndOffTheMainThread)
{
    TempFolder folder;
    const QString pipe = folder.file(QStringLiteral("scan.png"));
    ASSERT_TRUE(NamedPipe::make(pipe));
    const QString picture = folder.file(QStringLiteral("scan-front.png"));
    QImage scan(40, 30, QImage::Format_RGB32);
    scan.fill(Qt::gray);
    ASSERT_TRUE(scan.save(picture));
    const QString text = folder.write(QStringLiteral("notes.png"), "not a picture at all");

    // The watch starts before the two checks, as opening a pipe for reading can block until a
    // writer comes; stop() then tells whether a check got stuck that way.
    NamedPipe::Watch watch(pipe);
    EXPECT_EQ(PaperFlowModel::droppedPicture({QUrl::fromLocalFile(pipe)}), QString());
    EXPECT_FALSE(PaperFlowModel::decodes(pipe));
    EXPECT_TRUE(watch.stop()) << "waited for a writer";


    PaperFlowModel flow;
    QSignalSpy answers(&flow, &PaperFlowModel::pictureTaken);
    const int first = flow.takePicture({QUrl::fromLocalFile(text)});
    const int second = flow.takePicture({QUrl::fromLocalFile(picture)});
    EXPECT_NE(first, second);
    // Read before the event loop runs again, while both checks still count as pending.
    EXPECT_EQ(flow.checking(), 2);
    // Waits on the count and not on the signal, because a refused file lowers the count without
    // sending an answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.checking() == 0; }, 60000));
    ASSERT_EQ(answers.count(), 1) << "no answer for what is no picture";
    EXPECT_EQ(answers[0][0].toInt(), second);
    EXPECT_EQ(answers[0][1].toString(), picture);
}

// Widths 714, 600 and 720 are the content widths of the page test. At 16 nothing is left for a
// panel, and 0 and -40 also give 0, so a window too narrow for the content yields no negative
// height.
TEST(PaperFlow, PanelHeight)
{
    const std::pair<double, int> cases[] = {{714, 270}, {600, 226}, {720, 272}, {16, 0}, {0, 0}, {-40, 0}};
    for (const auto& [width, height] : cases)
        EXPECT_EQ(PaperFlowModel::panelHeight(width), height) << width;
}
