// The Verification Desk's model and its review detail over the seven sample papers: the tabs,
// their orders and counts, which paper is shown, picks and decisions, the administrator check on
// the desk itself, and the detail's checklist, Verify rule, reasons, widths, copy and look-ups.

#include "cloud/models/CloudMe.h"
#include "papers/PaperRules.h"
#include "papers/view/ReviewDeskModel.h"
#include "papers/view/ReviewDetailModel.h"
#include "papers/SocialSample.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Showing = ReviewDeskModel::Showing;

// A fixed moment in UTC keeps the sample's dates the same on any day and in any time zone.
const QDateTime deskNow = QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);

// Returns a maker and not the papers themselves, because they are built from the sample's own
// friends and others, which exist only once the sample is there to be passed in.
SocialSample::SamplePapers samplePapers()
{
    return [](const SocialSample& s) { return Papers::makeSamplePapers(s.friends(), s.others(), deskNow); };
}

// The two flags are separate so that tests can show one does not stand in for the other. Left out,
// official is empty and not false.
CloudMe admin(std::optional<bool> flag, std::optional<bool> official = std::nullopt)
{
    CloudMe me;
    me.userId = QStringLiteral("u-1");
    me.status = QStringLiteral("active");
    me.admin = flag;
    me.official = official;
    return me;
}

// Keeps the order of the list, so a comparison checks the sorting as well as the content.
QStringList deskIds(const QList<Submission>& papers)
{
    QStringList out;
    for (const Submission& p : papers)
        out << p.id;
    return out;
}

// A missing id is recorded as a failure but the test goes on with a blank paper. Do not call it
// inside a wait, where each try would add another failure.
Submission modelPaperWithId(const SocialSample& sample, const QString& id)
{
    for (const Submission& p : sample.submissions())
        if (p.id == id)
            return p;
    ADD_FAILURE() << "no paper " << id.toStdString();
    return {};
}

// A desk with an administrator already signed in. The sample is declared first because the desk is
// built on it, and the sign-in happens in the constructor, before a test can attach its signal
// spies.
struct Desk {
    SocialSample sample{samplePapers()};
    ReviewDeskModel desk{sample};
    Desk() { desk.setMe(admin(true)); }
};

// The decisions a detail hands to the desk.
struct Decisions {
    QList<std::pair<QString, SubmissionStatus>> made;
    // The connection keeps this object's address, so it must not be copied or moved, and the
    // detail must emit nothing once it is gone. Declaring it right after its detail keeps that
    // order.
    explicit Decisions(ReviewDetailModel& detail)
    {
        QObject::connect(&detail, &ReviewDetailModel::decided,
                         [this](const QString& id, const SubmissionStatus& s) { made.append({id, s}); });
    }
};

} // namespace

TEST(ReviewDesk, TabsListTheirPapersInOrderWithCounts)
{
    Desk d;
    EXPECT_EQ(deskIds(d.desk.papers(Showing::waiting)),
              (QStringList{"hoot-licence", "oreo-pedigree", "nori-vaccination"}));
    EXPECT_EQ(deskIds(d.desk.papers(Showing::decided)),
              (QStringList{"waddle-licence", "sumi-vaccination", "nori-pedigree", "luna-pedigree"}));
    EXPECT_EQ(d.desk.tabLabel(Showing::waiting), QStringLiteral("Waiting 3"));
    EXPECT_EQ(d.desk.tabLabel(Showing::decided), QStringLiteral("Decided 4"));
    // The first waiting paper is shown without a click; the decided tab's first is the newest.
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("hoot-licence"));
    d.desk.setShowing(Showing::decided);
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("waddle-licence"));
    // Clash marks: oreo's pedigree has luna's number; the others clash with nothing.
    EXPECT_TRUE(d.desk.clashes(QStringLiteral("oreo-pedigree")));
    EXPECT_FALSE(d.desk.clashes(QStringLiteral("hoot-licence")));
    EXPECT_FALSE(d.desk.clashes(QStringLiteral("no-such-paper")));
}

// The pick is remembered apart from what is shown: a tab that does not list it falls back to its
// own first paper, and the pick shows again once its tab is back.
TEST(ReviewDesk, APickSurvivesATabSwitchAndAnUnlistedPickIsIgnored)
{
    Desk d;
    QSignalSpy changed(&d.desk, &ReviewDeskModel::changed);
    d.desk.pick(QStringLiteral("oreo-pedigree"));
    // One pick must give exactly one signal, so listeners do not refresh twice.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("oreo-pedigree"));
    d.desk.setShowing(Showing::decided);
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("waddle-licence"));
    d.desk.setShowing(Showing::waiting);
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("oreo-pedigree"));
    // A decided paper picked while "Waiting" shows: the first waiting paper instead.
    d.desk.pick(QStringLiteral("luna-pedigree"));
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("hoot-licence"));
}

// The seven papers only change tabs, so the two counts always add up to seven: 3 and 4 become 2
// and 5 after the first decision.
TEST(ReviewDesk, ADecisionMovesThePaperAndTheDetailOn)
{
    Desk d;
    d.desk.pick(QStringLiteral("oreo-pedigree"));
    d.desk.record(QStringLiteral("oreo-pedigree"), SubmissionStatus::returned(QStringLiteral("It can't be read.")));
    // The pick is cleared with the decision, which is why the desk falls back to the first waiting
    // paper next.
    EXPECT_EQ(d.desk.picked(), QString());
    EXPECT_EQ(d.desk.tabLabel(Showing::waiting), QStringLiteral("Waiting 2"));
    EXPECT_EQ(d.desk.tabLabel(Showing::decided), QStringLiteral("Decided 5"));
    EXPECT_EQ(d.desk.currentId(), QStringLiteral("hoot-licence"));
    EXPECT_EQ(modelPaperWithId(d.sample, "oreo-pedigree").status,
              SubmissionStatus::returned(QStringLiteral("It can't be read.")));

    d.desk.record(QStringLiteral("hoot-licence"), SubmissionStatus::verified());
    d.desk.record(QStringLiteral("nori-vaccination"), SubmissionStatus::verified());
    // With nothing left waiting there is no current paper; the desk does not reach into the other
    // tab for one.
    EXPECT_FALSE(d.desk.current().has_value());
    EXPECT_EQ(d.desk.tabLabel(Showing::waiting), QStringLiteral("Waiting 0"));

    // Back into review: in its place by hand-in date (waddle waited 72 hours, the longest).
    d.desk.record(QStringLiteral("waddle-licence"), SubmissionStatus::inReview());
    EXPECT_EQ(deskIds(d.desk.papers(Showing::waiting)), QStringList{"waddle-licence"});
}

TEST(ReviewDesk, APaperHandedInWhileOpenIsListedLast)
{
    Desk d;
    QSignalSpy changed(&d.desk, &ReviewDeskModel::changed);
    // Copies an existing paper and changes its id, owner and date. The status comes along as it
    // is, so this relies on the first sample paper being in review.
    Submission fresh = d.sample.submissions().first();
    fresh.id = QStringLiteral("C0FFEE");
    fresh.owner.reset();
    fresh.handedIn = deskNow.addSecs(60);
    QList<Submission> papers = d.sample.submissions();
    // Put at the front of the store on purpose: ending up last in the tab shows that the desk
    // sorts by hand-in date and does not follow the store's order.
    papers.prepend(fresh);
    d.sample.setSubmissions(papers);
    // At least one signal is required, not exactly one, so the store may announce the change in
    // more than one step.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(deskIds(d.desk.papers(Showing::waiting)),
              (QStringList{"hoot-licence", "oreo-pedigree", "nori-vaccination", "C0FFEE"}));
    EXPECT_EQ(d.desk.tabLabel(Showing::waiting), QStringLiteral("Waiting 4"));
}

// The desk checks the flag itself: only a "me" record whose admin flag is true opens it.
TEST(ReviewDesk, OnlyAnAdministratorSeesOrDecidesAnything)
{
    // The record itself is optional, which keeps "nobody signed in" apart from a record whose flag
    // is missing.
    struct Case {
        const char* name;
        std::optional<CloudMe> me;
        bool allowed;
    };
    const Case cases[] = {
        {"nobody signed in", std::nullopt, false},
        {"no admin flag", admin(std::nullopt), false},
        {"admin false", admin(false), false},
        {"official alone", admin(std::nullopt, true), false},
        {"official but admin false", admin(false, true), false},
        {"admin true", admin(true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocialSample sample{samplePapers()};
        ReviewDeskModel desk{sample};
        desk.setMe(c.me);
        EXPECT_EQ(desk.allowed(), c.allowed);
        EXPECT_EQ(desk.papers(Showing::waiting).size(), c.allowed ? 3 : 0);
        EXPECT_EQ(desk.papers(Showing::decided).size(), c.allowed ? 4 : 0);
        EXPECT_EQ(desk.current().has_value(), c.allowed);
        // This paper really does clash, so a false answer here comes from the missing permission
        // and not from the data.
        EXPECT_EQ(desk.clashes(QStringLiteral("oreo-pedigree")), c.allowed);
        // Called directly, as a stray signal might do. Without permission the store must stay
        // untouched, so the paper is still in review.
        desk.record(QStringLiteral("hoot-licence"), SubmissionStatus::verified());
        EXPECT_EQ(modelPaperWithId(sample, "hoot-licence").status,
                  c.allowed ? SubmissionStatus::verified() : SubmissionStatus::inReview());
    }
}

TEST(ReviewDesk, FollowsTheRecordLiveAndEmptiesOnSignOut)
{
    Desk d;
    QSignalSpy changed(&d.desk, &ReviewDeskModel::changed);
    QSignalSpy meChanged(&d.desk, &ReviewDeskModel::meChanged);
    d.desk.setMe(std::nullopt);
    // The spies are attached after the first sign-in, so the single count belongs to this sign-out
    // alone.
    EXPECT_EQ(meChanged.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(d.desk.papersForQml().isEmpty());
    // An invalid variant reaches QML as undefined, which bindings can test for.
    EXPECT_FALSE(d.desk.currentForQml().isValid());
    EXPECT_EQ(d.desk.tabLabel(Showing::waiting), QStringLiteral("Waiting 0"));
    // From QML: the account's record as the binding hands it over, then undefined again.
    d.desk.setMeFromQml(QVariant::fromValue(admin(true)));
    EXPECT_TRUE(d.desk.allowed());
    EXPECT_EQ(d.desk.papersForQml().size(), 3);
    d.desk.setMeFromQml(QVariant());
    EXPECT_FALSE(d.desk.allowed());
    // Anything but a record counts as nobody.
    d.desk.setMeFromQml(QVariant(true));
    EXPECT_FALSE(d.desk.allowed());
}

// A detail's decisions reach the store only through an administrator's desk.
TEST(ReviewDesk, ADetailsDecisionGoesThroughTheDesksCheck)
{
    // Both runs tick and verify in the same way and differ only in the account on the desk. The
    // detail is never given an account, so the outcome rests on the desk's check.
    for (const bool isAdmin : {false, true}) {
        SCOPED_TRACE(isAdmin ? "admin" : "plain account");
        SocialSample sample{samplePapers()};
        ReviewDeskModel desk{sample};
        desk.setMe(admin(isAdmin));
        ReviewDetailModel detail{sample};
        detail.setPaper(modelPaperWithId(sample, "nori-vaccination"));
        // Both objects live on the same thread, so the desk's slot runs inside verify() and the
        // store can be read straight afterwards.
        QObject::connect(&detail, &ReviewDetailModel::decided, &desk, &ReviewDeskModel::record);
        detail.toggle(0);
        detail.toggle(1);
        detail.verify();
        EXPECT_EQ(modelPaperWithId(sample, "nori-vaccination").status,
                  isAdmin ? SubmissionStatus::verified() : SubmissionStatus::inReview());
    }
}

TEST(ReviewDetail, ChecklistLookUpsAndCopyButtonsPerPaper)
{
    SocialSample sample{samplePapers()};
    struct Case {
        const char* id;
        int items;
        int lookups;
        QString progress;
        bool clash;
    };
    // A clash replaces the count in the progress text, so the second row expects a sentence where
    // the others expect "0 of n checked".
    const Case cases[] = {
        {"nori-vaccination", 2, 0, "0 of 2 checked", false},
        {"oreo-pedigree", 3, 1, "It can't be verified while its number is on another animal.", true},
        {"nori-pedigree", 3, 2, "0 of 3 checked", false},
        {"hoot-licence", 2, 0, "0 of 2 checked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ReviewDetailModel detail{sample};
        const Submission paper = modelPaperWithId(sample, c.id);
        detail.setPaper(paper);
        EXPECT_EQ(detail.checklist().size(), c.items);
        EXPECT_EQ(detail.checklist().last(), QStringLiteral("The paper is whole and every part of it can be read."));
        // Compares two truths: the issuer's entry comes first exactly when the list has three
        // entries. A list of two that began with it would fail as well.
        EXPECT_EQ(detail.checklist().first() == QStringLiteral("Its number is at the issuer's own look-up, for this animal."),
                  c.items == 3);
        EXPECT_EQ(detail.lookupsForQml().size(), c.lookups);
        EXPECT_EQ(detail.progress(), c.progress);
        EXPECT_EQ(detail.clash().has_value(), c.clash);
        // What can be copied is decided by the text itself: the paper's number can be, while its
        // issuer and an empty text cannot.
        EXPECT_TRUE(detail.copyable(paper.number));
        EXPECT_FALSE(detail.copyable(paper.issuer));
        EXPECT_FALSE(detail.copyable(QString()));
    }
    // nori's pedigree: the club's look-up before the microchip search, and its chip copyable.
    ReviewDetailModel nori{sample};
    nori.setPaper(modelPaperWithId(sample, "nori-pedigree"));
    const QVariantList links = nori.lookupsForQml();
    // Stops here on a wrong count, because the next check reads the second entry by index.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[1].toMap().value("title").toString(), QStringLiteral("Open the Microchip Look-Up"));
    // The chip is a second text that can be copied, besides the paper's own number.
    EXPECT_TRUE(nori.copyable(QStringLiteral("156000204417329")));
}

TEST(ReviewDetail, VerifyNeedsEveryTickAndNoClash)
{
    SocialSample sample{samplePapers()};
    ReviewDetailModel detail{sample};
    Decisions decisions{detail};
    detail.setPaper(modelPaperWithId(sample, "nori-vaccination"));
    detail.toggle(0);
    EXPECT_EQ(detail.progress(), QStringLiteral("1 of 2 checked"));
    EXPECT_FALSE(detail.canVerify());
    // Called although canVerify() is false: the rule has to hold in the method itself, not just in
    // the button that calls it.
    detail.verify();
    EXPECT_TRUE(decisions.made.isEmpty());
    detail.toggle(1);
    EXPECT_EQ(detail.progress(), QStringLiteral("2 of 2 checked"));
    EXPECT_TRUE(detail.canVerify());
    // A second toggle takes the tick away again, and the right to verify goes with it.
    detail.toggle(1);
    EXPECT_FALSE(detail.canVerify());
    detail.toggle(1);
    detail.verify();
    // Exactly one decision, so the refused attempt earlier left nothing behind to be sent later.
    ASSERT_EQ(decisions.made.size(), 1);
    EXPECT_EQ(decisions.made[0].first, QStringLiteral("nori-vaccination"));
    EXPECT_EQ(decisions.made[0].second, SubmissionStatus::verified());

    // A clash blocks Verify whatever is ticked; the notice names luna's verified pedigree.
    ReviewDetailModel oreo{sample};
    Decisions oreoDecisions{oreo};
    oreo.setPaper(modelPaperWithId(sample, "oreo-pedigree"));
    // Ticks all three entries, so the clash is the one thing left that can block the decision.
    for (int i = 0; i < 3; ++i)
        oreo.toggle(i);
    EXPECT_EQ(oreo.tickedCount(), 3);
    EXPECT_FALSE(oreo.canVerify());
    oreo.verify();
    EXPECT_TRUE(oreoDecisions.made.isEmpty());
    // The line opens with the other animal's name and closes with that paper's kind and status.
    // The part between is left open by these two checks.
    EXPECT_TRUE(oreo.clashDetail().startsWith(QStringLiteral("Luna · ")));
    EXPECT_TRUE(oreo.clashDetail().endsWith(QStringLiteral(" · Pedigree certificate · Verified")));

    // A decided paper is never verified again from here, only put back.
    ReviewDetailModel waddle{sample};
    Decisions waddleDecisions{waddle};
    waddle.setPaper(modelPaperWithId(sample, "waddle-licence"));
    waddle.toggle(0);
    waddle.toggle(1);
    // The ticks are set and still do not help, because the paper is already decided. Putting it
    // back travels through the same signal as the other decisions, with "in review" as the status.
    EXPECT_FALSE(waddle.canVerify());
    waddle.reviewAgain();
    ASSERT_EQ(waddleDecisions.made.size(), 1);
    EXPECT_EQ(waddleDecisions.made[0].second, SubmissionStatus::inReview());
}

TEST(ReviewDetail, SendingBackRecordsThePickedReasonOrNothing)
{
    SocialSample sample{samplePapers()};
    struct Case {
        const char* name;
        // The chosen index, counted from 0, or empty when the choice is dismissed. An empty
        // "recorded" below means that no decision may be made.
        std::optional<int> pick;
        std::optional<QString> recorded;
    };
    const Case cases[] = {
        {"the fourth reason", 3, QStringLiteral("Its number is already on another animal.")},
        {"the first reason", 0, QStringLiteral("It can't be read.")},
        {"dismissed", std::nullopt, std::nullopt},
        {"out of range", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewDetailModel detail{sample};
        Decisions decisions{detail};
        QStringList offered;
        // Stands in for the dialog and answers at once, so sendBack() has finished by the time the
        // checks run. It also keeps the list it was offered for comparison.
        detail.setChooser([&](const QStringList& reasons) {
            offered = reasons;
            return c.pick;
        });
        detail.setPaper(modelPaperWithId(sample, "oreo-pedigree"));
        // One tick out of three is set beforehand. It shows that sending back does not need the
        // full checklist, and gives the dismissed cases something to preserve.
        detail.toggle(1);
        detail.sendBack();
        EXPECT_EQ(offered, ReviewDetailModel::reasons());
        EXPECT_EQ(offered.size(), 5);
        if (c.recorded) {
            ASSERT_EQ(decisions.made.size(), 1);
            EXPECT_EQ(decisions.made[0].second, SubmissionStatus::returned(*c.recorded));
        } else {
            EXPECT_TRUE(decisions.made.isEmpty());
            EXPECT_TRUE(detail.isTicked(1)); // ticks as they were
        }
    }
}

TEST(ReviewDetail, ContentWidthAndCardPlacement)
{
    // The width is the detail's less 48, held between 0 and 720: 600 gives 552, 768 gives exactly
    // 720, 1000 would give 952 and is capped, and 30 would give -18 and becomes 0.
    const std::pair<double, double> widths[] = {{1000, 720}, {600, 552}, {768, 720}, {48, 0}, {30, 0}, {0, 0}};
    for (const auto& [detail, content] : widths) {
        SCOPED_TRACE(detail);
        EXPECT_EQ(ReviewDetailModel::contentWidth(detail), content);
    }
    // The limit itself still stacks the cards; they go side by side from just above 480.
    EXPECT_FALSE(ReviewDetailModel::sideBySide(480));
    EXPECT_TRUE(ReviewDetailModel::sideBySide(481));
}

TEST(ReviewDetail, ANewPaperStartsWithNothingTicked)
{
    SocialSample sample{samplePapers()};
    ReviewDetailModel detail{sample};
    detail.setPaper(modelPaperWithId(sample, "nori-vaccination"));
    detail.toggle(0);
    // Both papers have two entries, so a tick kept by index would still fit the new list and go
    // unnoticed without this check.
    detail.setPaper(modelPaperWithId(sample, "hoot-licence"));
    EXPECT_EQ(detail.tickedCount(), 0);
    EXPECT_FALSE(detail.isTicked(0));
}

TEST(ReviewDetail, CopyPlacesExactlyTheTextAndOpenGoesToTheLink)
{
    SocialSample sample{samplePapers()};
    ReviewDetailModel detail{sample};
    QList<QUrl> opened;
    // Collects the links in place of the real opener, so the test starts no browser and can
    // compare what would have been opened.
    detail.setOpener([&](const QUrl& url) { opened.append(url); });
    const Submission oreo = modelPaperWithId(sample, "oreo-pedigree");
    detail.setPaper(oreo);

    QClipboard* clipboard = QGuiApplication::clipboard();
    // The old text is longer than the number, so neither a copy that did nothing nor one that left
    // a tail behind can match.
    clipboard->setText(QStringLiteral("something else, longer than the number"));
    detail.copy(oreo.number);
    // The clipboard is shared with the system and may settle a little later, so the text is
    // awaited before it is compared with the written-out number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == oreo.number; }, 60000));
    EXPECT_EQ(clipboard->text(), QStringLiteral("0421-778120"));

    // Takes the link from the list that QML receives and compares it with the rules' own look-up,
    // so the address has to survive the conversion to a map unchanged.
    const QUrl club = detail.lookupsForQml().first().toMap().value("url").toUrl();
    detail.open(club);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], Papers::lookups(oreo).first().url);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
}
