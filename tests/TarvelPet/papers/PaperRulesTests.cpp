// The papers model: kinds and their texts, the registries, a paper's fact rows and look-up links,
// the rules on the list of papers (a pet's papers, verified, a clashing number, a decision) and
// the sample papers the list starts with.

#include "papers/PaperRules.h"

#include "ScopedEnv.h"
#include "papers/SocialSample.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A default-constructed QLocale takes the current default, and members are initialised before the
// constructor body runs, so `previous` holds the old locale by the time setDefault replaces it.
struct DefaultLocale {
    QLocale previous;
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

// A fixed moment in UTC, so the ages of the sample papers can be compared to the second whatever
// the clock or time zone of the machine.
const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);

// Builds a paper whose id is the pet's id and the kind, such as "pet-nori-vaccination". Two papers
// of one pet and kind would therefore share an id, and a test that needs a distinct one has to
// replace it. The status, owner and pages keep their defaults.
Submission paper(PaperKind kind, const QString& issuer, const QString& number, const QString& chip,
                 const QString& pet = QStringLiteral("pet-nori"))
{
    Submission p;
    p.id = pet + u'-' + rawValue(kind);
    p.pet.id = pet;
    p.pet.name = QStringLiteral("Nori");
    p.kind = kind;
    p.issuer = issuer;
    p.number = number;
    p.chip = chip;
    // Midnight in the machine's own time zone, not in UTC, so the local calendar day is 6 May
    // wherever the tests run.
    p.issued = QDate(2024, 5, 6).startOfDay();
    p.handedIn = now;
    return p;
}

// Joins each label and value into one text, so a single list comparison covers labels, values and
// order together. An empty value stays visible as "Issued by=".
QStringList labels(const QList<PetFile::Fact>& facts)
{
    QStringList out;
    for (const PetFile::Fact& f : facts)
        out << f.label + u'=' + f.value;
    return out;
}

QStringList ids(const QList<Submission>& papers)
{
    QStringList out;
    for (const Submission& p : papers)
        out << p.id;
    return out;
}

// The sample store with its papers made as the app makes them.
SocialSample::SamplePapers samplePapersAt(const QDateTime& moment)
{
    // The moment is captured by copy, so the function can be called after the argument is gone. It
    // reads the friends and others of the store it is given, so those must be filled in before the
    // store asks for its papers.
    return [moment](const SocialSample& s) { return Papers::makeSamplePapers(s.friends(), s.others(), moment); };
}

} // namespace

TEST(PaperKind, RawValuesTextsAndIcons)
{
    struct Case {
        PaperKind kind;
        const char* raw;
        const char* title;
        const char* numberLabel;
        const char* icon;
        int registries;
    };
    // Listed in the order of Papers::kinds(), because one index walks both.
    const Case cases[] = {
        {PaperKind::pedigree, "pedigree", "Pedigree certificate", "Certificate number", "award", 4},
        {PaperKind::vaccination, "vaccination", "Vaccination record", "Record number", "syringe", 0},
        {PaperKind::licence, "licence", "Licence", "Licence number", "id-card", 0},
        {PaperKind::microchip, "microchip", "Microchip record", "Microchip number", "scan-line", 0},
    };
    // A different size has to stop the test here, since the loop indexes both lists up to 3.
    ASSERT_EQ(Papers::kinds().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Papers::kinds()[i], c.kind);
        EXPECT_EQ(rawValue(c.kind), QString::fromLatin1(c.raw));
        // The raw value must lead back to the same kind; an empty result would not equal it and
        // would fail.
        EXPECT_EQ(paperKind(QString::fromLatin1(c.raw)), c.kind);
        EXPECT_EQ(Papers::title(c.kind), QString::fromLatin1(c.title));
        EXPECT_EQ(Papers::numberLabel(c.kind), QString::fromLatin1(c.numberLabel));
        EXPECT_EQ(Papers::icon(c.kind), QString::fromLatin1(c.icon));
        EXPECT_EQ(Papers::registries(c.kind).size(), c.registries);
    }
    // Reading a raw value is exact: a capital letter, the other spelling of licence, an empty text
    // or a leading space each give no kind.
    for (const char* other : {"Pedigree", "license", "", " pedigree"})
        EXPECT_FALSE(paperKind(QString::fromLatin1(other))) << other;
    // The status title leaves out the reason a paper was sent back, here "x".
    EXPECT_EQ(Papers::statusTitle(SubmissionStatus::returned(QStringLiteral("x"))), QStringLiteral("Sent back"));
    EXPECT_EQ(Papers::statusTitle(SubmissionStatus::inReview()), QStringLiteral("In review"));
}

TEST(Registry, ClubsInOrderWithHttpsLookUpsAndTheMicrochipSearch)
{
    QStringList names;
    for (const Registry& club : Registry::clubs()) {
        names << club.name;
        // Checked with ASSERT because the next line dereferences the link.
        ASSERT_TRUE(club.lookup) << club.name.toStdString();
        EXPECT_EQ(club.lookup->scheme(), QStringLiteral("https"));
    }
    EXPECT_EQ(names, (QStringList{"CKU", "AKC", "CFA", "TICA"}));
    // Index 1 is AKC, which the list of names just above has confirmed.
    EXPECT_EQ(Registry::clubs()[1].lookup->path(), QStringLiteral("/register/pedigree/online-pedigree/"));
    ASSERT_TRUE(Registry::microchipLookup());
    EXPECT_EQ(Registry::microchipLookup()->path(), QStringLiteral("/for-veterinary-professionals/microchip-search/"));
    // An address that is not a valid https address gives no link.
    for (const char* bad : {"", "not an address", "http://example.org/", "file:///etc/passwd", "https://"})
        EXPECT_FALSE(Registry::address(QString::fromLatin1(bad))) << bad;
}

TEST(Submission, FactRows)
{
    // The date row follows the default locale. US English puts the month first, so 6 May 2024
    // reads 05/06/2024; without this the expected rows would depend on the machine's settings.
    const DefaultLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    struct Case {
        const char* name;
        Submission paper;
        QStringList rows;
    };
    // The number row takes its label from the kind. For a microchip record that label is already
    // "Microchip number", so a separate chip row would show the same line twice. Empty texts do
    // not drop the issuer and number rows, whereas an empty chip does drop its row.
    const Case cases[] = {
        {"a vaccination record without a chip: three rows",
         paper(PaperKind::vaccination, "Maple Street Vets", "V-1", ""),
         {"Issued by=Maple Street Vets", "Record number=V-1", "Date on it=05/06/2024"}},
        {"with a chip: four, the chip third",
         paper(PaperKind::vaccination, "Maple Street Vets", "V-1", "156"),
         {"Issued by=Maple Street Vets", "Record number=V-1", "Microchip number=156", "Date on it=05/06/2024"}},
        {"a microchip record does not repeat its chip",
         paper(PaperKind::microchip, "PetLog", "156000", "156000"),
         {"Issued by=PetLog", "Microchip number=156000", "Date on it=05/06/2024"}},
        {"an empty issuer and number are kept",
         paper(PaperKind::licence, "", "", ""),
         {"Issued by=", "Licence number=", "Date on it=05/06/2024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(Papers::facts(c.paper)), c.rows);
    }
}

TEST(Submission, LookUpLinks)
{
    // The expected addresses come from the registry itself, so this test is about which links are
    // offered and in what order, not about the addresses.
    const QUrl akc = *Registry::clubs()[1].lookup;
    const QUrl chip = *Registry::microchipLookup();
    struct Case {
        const char* name;
        Submission paper;
        QList<Papers::Lookup> links;
    };
    // The club link needs a pedigree and an issuer that matches the initials exactly: "akc" and
    // "AKC " find nothing, nor does a licence issued by "AKC". The microchip link is separate: a
    // chip on a pedigree brings it even when the club is unknown, and a microchip record has it
    // without any chip.
    const Case cases[] = {
        {"a club with a chip: the club first", paper(PaperKind::pedigree, "AKC", "1", "156"),
         {{QStringLiteral("Open AKC's Look-Up"), akc}, {QStringLiteral("Open the Microchip Look-Up"), chip}}},
        {"the initials in lower case", paper(PaperKind::pedigree, "akc", "1", ""), {}},
        {"the initials and a space", paper(PaperKind::pedigree, "AKC ", "1", ""), {}},
        {"a club not in the list, with a chip", paper(PaperKind::pedigree, "Kennel Club", "1", "156"),
         {{QStringLiteral("Open the Microchip Look-Up"), chip}}},
        {"a microchip record without a chip", paper(PaperKind::microchip, "PetLog", "1", ""),
         {{QStringLiteral("Open the Microchip Look-Up"), chip}}},
        {"a licence", paper(PaperKind::licence, "AKC", "1", ""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Papers::lookups(c.paper), c.links);
    }
}

TEST(SocialSamplePapers, TheSevenSamplePapersInOrder)
{
    const SocialSample sample{samplePapersAt(now)};
    EXPECT_EQ(ids(sample.submissions()),
              (QStringList{"nori-vaccination", "oreo-pedigree", "hoot-licence", "waddle-licence", "sumi-vaccination",
                           "nori-pedigree", "luna-pedigree"}));
    // Ages in seconds, growing down the list, so the newest paper comes first: 7,200 is two hours,
    // 93,600 is 26 hours, 259,200 is three days and 3,456,000 is forty days.
    const qint64 ages[] = {7'200, 18'000, 93'600, 259'200, 777'600, 1'728'000, 3'456'000};
    const char* owners[] = {"Mia", "Kai", "Leo", "Leo", "Sora", "Mia", "Kai"};
    for (int i = 0; i < 7; ++i) {
        const Submission& p = sample.submissions()[i];
        SCOPED_TRACE(p.id.toStdString());
        // secsTo counts from the paper forward to `now`, so a paper handed in earlier gives a
        // positive age.
        EXPECT_EQ(p.handedIn.secsTo(now), ages[i]);
        EXPECT_EQ(p.owner, QString::fromLatin1(owners[i]));
        EXPECT_TRUE(p.pages.isEmpty());
        // The pet's file as the owner's papers show it: open, a sample, not the user's.
        EXPECT_TRUE(p.pet.open);
        EXPECT_TRUE(p.pet.sample);
        EXPECT_FALSE(p.pet.mine);
    }
    // The reason is part of what is compared, so a returned status with another text would not
    // match.
    EXPECT_EQ(sample.submissions()[3].status, SubmissionStatus::returned(QStringLiteral("It can't be read.")));
    EXPECT_EQ(sample.submissions()[0].status, SubmissionStatus::inReview());
    EXPECT_EQ(sample.submissions()[6].status, SubmissionStatus::verified());
    EXPECT_EQ(sample.submissions()[5].chip, QStringLiteral("156000204417329"));
    // A stranger's cat on its own papers still carries the sample photos.
    EXPECT_EQ(sample.submissions()[1].pet.photos.size(), SocialSample::catPhotos().size());

    // Without the pet of a row, that row is left out and the others keep their order.
    QList<SampleFriend> friends = sample.friends();
    // `friends` is a copy, so taking the pet out leaves the store's own list alone.
    // makeSamplePapers is then called directly with the shortened list, and only "hoot-licence"
    // drops out of the seven ids.
    friends[1].pets.removeFirst(); // Leo's Hoot
    EXPECT_EQ(ids(Papers::makeSamplePapers(friends, sample.others(), now)),
              (QStringList{"nori-vaccination", "oreo-pedigree", "waddle-licence", "sumi-vaccination", "nori-pedigree",
                           "luna-pedigree"}));
}

TEST(SocialSamplePapers, TheDateOnItIsTheTablesDayInEveryTimeZone)
{
    const DefaultLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    // One zone lies behind UTC and the other ahead, so a date that slips through UTC shows up in
    // one of them. Midnight on 14 March in Tokyo is still 13 March in UTC, and midnight UTC on 14
    // March is still the 13th in Los Angeles.
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        // The zone must be set before the store is built, because the papers' dates are made as
        // local midnights at that point. Being declared first, it also outlasts the store.
        const ScopedTimeZone local{zone};
        const SocialSample sample{samplePapersAt(QDateTime::currentDateTime())};
        const QList<PetFile::Fact> first = Papers::facts(sample.submissions()[0]);
        // The date is the last fact row whatever the kind, so last() finds it with or without a
        // chip row.
        EXPECT_EQ(first.last().value, QStringLiteral("03/14/2026"));
        EXPECT_EQ(Papers::facts(sample.submissions()[6]).last().value, QStringLiteral("06/01/2023"));
        EXPECT_EQ(sample.submissions()[0].issued.toLocalTime().time(), QTime(0, 0));
    }
}

TEST(SocialSamplePapers, PapersOfAPetVerifiedAndClash)
{
    const SocialSample sample{samplePapersAt(now)};
    const QList<Submission>& all = sample.submissions();
    // A copy of the pet, so `mine` can be switched to ask for the same papers first as a stranger
    // and then as the owner.
    PetFile waddle = all[3].pet;
    waddle.mine = false;
    EXPECT_TRUE(sample.papers(waddle).isEmpty()); // sent back: others do not see it
    waddle.mine = true;
    EXPECT_EQ(ids(sample.papers(waddle)), QStringList{"waddle-licence"});
    // Nori has rows 1 and 6, and they come back in the order of the full list.
    EXPECT_EQ(ids(sample.papers(all[0].pet)), (QStringList{"nori-vaccination", "nori-pedigree"}));

    EXPECT_TRUE(sample.isVerified(all[0].pet));  // row 6, though row 1 is in review
    EXPECT_FALSE(sample.isVerified(all[2].pet)); // hoot
    // `waddle` is still marked as the user's own here, so its sent-back paper is visible and yet
    // does not count as verified.
    EXPECT_FALSE(sample.isVerified(waddle));

    struct Case {
        const char* name;
        Submission paper;
        std::optional<QString> clash;
    };
    // The next three papers are copies of oreo's pedigree, which does clash, each altered so that
    // one rule at a time decides the result.
    Submission emptyNumber = all[1];
    emptyNumber.number.clear();
    // With a new id this is no longer the same paper as oreo's, so only the shared pet can keep
    // the two from clashing.
    Submission samePet = all[1];
    samePet.id = QStringLiteral("another");
    // The pet is changed along with the kind. Had it stayed oreo, the rule about one pet's papers
    // could hide a missing check on the kind.
    Submission otherKind = all[1];
    otherKind.kind = PaperKind::licence;
    otherKind.pet.id = QStringLiteral("pet-someone");
    // A clash holds in both directions: asking about oreo's paper finds luna's, and asking about
    // luna's finds oreo's. An empty number meets nobody.
    const Case cases[] = {
        {"row 2 meets row 7", all[1], QStringLiteral("luna-pedigree")},
        {"row 7 meets row 2", all[6], QStringLiteral("oreo-pedigree")},
        {"an empty number", emptyNumber, std::nullopt},
        {"another kind", otherKind, std::nullopt},
        {"a number nobody has", paper(PaperKind::pedigree, "CFA", "0421-778121", ""), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = sample.clash(c.paper);
        // Compares ids rather than whole papers, with an empty result standing for no clash.
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.clash);
    }
    // Papers of one pet never clash: oreo's second paper with its number meets only luna's.
    EXPECT_FALSE(Papers::clash({all[1]}, samePet));
    EXPECT_EQ(sample.clash(samePet)->id, QStringLiteral("luna-pedigree"));
}

TEST(SocialSamplePapers, Decisions)
{
    Submission own = paper(PaperKind::licence, "Northgate City Hall", "L-1", "", QStringLiteral("pet-pip"));
    // Replaces the id the helper made, "pet-pip-licence", with the one the cases below look for.
    own.id = QStringLiteral("OWN");
    own.pet.name = QStringLiteral("Pip");
    struct Case {
        const char* name;
        QString id;
        SubmissionStatus status;
        bool noMessages;
        std::optional<QString> message; // the text at the front, if one is added
        // Read only when `message` is set; the 0 in the other rows is never compared.
        int messageID;
    };
    // A message is expected only for the user's own paper and only when it is verified or sent
    // back, in which case the reason follows the pet's name. The store starts with four messages,
    // so the new one gets id 5; with the messages cleared it gets id 1.
    const Case cases[] = {
        {"a sample paper: no message", QStringLiteral("hoot-licence"), SubmissionStatus::verified(), false, std::nullopt, 0},
        {"own paper verified", QStringLiteral("OWN"), SubmissionStatus::verified(), false,
         QStringLiteral("Verified: Licence for Pip."), 5},
        {"own paper sent back", QStringLiteral("OWN"), SubmissionStatus::returned(QStringLiteral("It can't be read.")), false,
         QStringLiteral("Sent back: Licence for Pip. It can't be read."), 5},
        {"own paper back in review", QStringLiteral("OWN"), SubmissionStatus::inReview(), false, std::nullopt, 0},
        {"no messages yet: id 1", QStringLiteral("OWN"), SubmissionStatus::verified(), true,
         QStringLiteral("Verified: Licence for Pip."), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, since a decision changes both its papers and its messages.
        SocialSample sample{samplePapersAt(now)};
        QList<Submission> papers = sample.submissions();
        // Seven sample papers and this one make the eight counted below; the count staying at
        // eight shows that a decision changes a paper in place and neither adds nor removes one.
        papers.prepend(own);
        sample.setSubmissions(papers);
        if (c.noMessages)
            sample.setMessages({});
        // Kept as a copy taken before the decision, so it still holds the old messages when the
        // two lists are compared.
        const QList<SampleMessage> before = sample.messages();
        // The spies are attached after setSubmissions and setMessages, so signals from the setup
        // are not counted as the decision's.
        QSignalSpy messagesChanged(&sample, &SocialSample::messagesChanged);
        QSignalSpy submissionsChanged(&sample, &SocialSample::submissionsChanged);
        sample.decide(c.id, c.status);
        const auto decided = std::find_if(sample.submissions().begin(), sample.submissions().end(),
                                          [&](const Submission& p) { return p.id == c.id; });
        // Must stop the test if the paper is gone, because the next line dereferences the
        // iterator.
        ASSERT_NE(decided, sample.submissions().end());
        EXPECT_EQ(decided->status, c.status);
        EXPECT_EQ(submissionsChanged.size(), 1);
        EXPECT_EQ(sample.submissions().size(), 8);
        if (c.message) {
            ASSERT_EQ(sample.messages().size(), before.size() + 1);
            const SampleMessage& front = sample.messages().front();
            EXPECT_EQ(front.text, *c.message);
            EXPECT_EQ(front.id, c.messageID);
            EXPECT_EQ(front.kind, SampleMessage::Kind::paper);
            EXPECT_EQ(front.when, QStringLiteral("Just now"));
            // Past the new message at the front, the earlier ones must be the same and in the same
            // order.
            EXPECT_EQ(sample.messages().mid(1), before);
        } else {
            // Without a message the list must be untouched and its signal silent, even though the
            // paper's own status has changed.
            EXPECT_EQ(sample.messages(), before);
            EXPECT_EQ(messagesChanged.size(), 0);
        }
    }

    // An id no paper has changes nothing.
    SocialSample sample{samplePapersAt(now)};
    const QList<Submission> before = sample.submissions();
    // Counts signals from here on, so an unknown id is shown to leave the list equal and also to
    // announce no change.
    QSignalSpy changed(&sample, &SocialSample::submissionsChanged);
    sample.decide(QStringLiteral("nobody-licence"), SubmissionStatus::verified());
    EXPECT_EQ(sample.submissions(), before);
    EXPECT_EQ(changed.size(), 0);
    // Four is the number the store starts with, so no message was added either.
    EXPECT_EQ(sample.messages().size(), 4);
}
