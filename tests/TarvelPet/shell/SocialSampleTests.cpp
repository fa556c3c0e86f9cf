// The sample social data: its tables, the pet files made from them (who may see what, the facts
// and their order, the number that never changes between launches) and the hook that fills the
// sample papers.

#include "PetCode.h"
#include "QmlHarness.h"
#include "ScopedEnv.h"
#include "base/AppLanguage.h"
#include "world/ShippedAnimals.h"
#include "papers/SocialSample.h"
#include "world/LedgeMaterial.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <cstdio>

using TarvelKit::ObjectID;
using TarvelKit::PetCard;

namespace {

// Links the two processes of the number test: the parent puts this variable in its child's
// environment, and the child test skips itself when it is not set, so an ordinary full run prints
// no number block.
const QString childVariable = QStringLiteral("TARVEL_SAMPLE_NUMBERS_CHILD");

// Every pet of the store: the friends' in order, then the other owners'.
QList<std::pair<std::optional<QString>, SamplePet>> allPets(const SocialSample& sample)
{
    // The owner is kept beside each pet as an optional name, because petFile takes it in that form
    // and a pet without an owner counts as the user's.
    QList<std::pair<std::optional<QString>, SamplePet>> pets;
    for (const SampleFriend& f : sample.friends())
        for (const SamplePet& pet : f.pets)
            pets.append({f.name, pet});
    // The owner is passed on as it stands, so a pet with no owner stays empty here: tuan appears
    // as "-:tuan" in the order check below.
    for (const SampleOwnedPet& other : sample.others())
        pets.append({other.owner, other.pet});
    return pets;
}

// Returns a copy of the first pet with this id, so a test may change the result without touching
// the sample. An unknown id fails the test but does not stop it: the caller goes on with a
// default-made pet.
SamplePet findPet(const SocialSample& sample, const QString& id)
{
    for (const auto& [owner, pet] : allPets(sample))
        if (pet.id == id)
            return pet;
    ADD_FAILURE() << "no sample pet " << id.toStdString();
    // FAIL() returns without a value and so cannot be used in a function that returns a pet;
    // ADD_FAILURE() records the failure and carries on.
    return {};
}

QString fact(const PetFile& file, const QString& label)
{
    for (const PetFile::Fact& f : file.facts)
        if (f.label == label)
            return f.value;
    return QStringLiteral("<none>");
}

// Sets the default locale for one scope and puts the old one back. It must be a named variable: a
// temporary would be destroyed, and the locale restored, at the end of its own statement.
struct SocialLocale {
    // A default-made QLocale is a copy of the current default. Members are initialised before the
    // constructor body runs, so this holds the old locale by the time setDefault is called.
    QLocale previous;
    explicit SocialLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~SocialLocale() { QLocale::setDefault(previous); }
};

} // namespace

TEST(SocialSample, HoldsTheTwelvePetsOfThreeFriendsAndFiveOthersInOrder)
{
    // An empty hook is enough here, as the sample tables are filled without it and only the papers
    // stay empty.
    const SocialSample sample{SocialSample::SamplePapers{}};
    EXPECT_EQ(sample.code(), QStringLiteral("JUNA-9Q2M"));
    EXPECT_TRUE(sample.official());

    QStringList friends;
    for (const SampleFriend& f : sample.friends())
        friends << f.id + u'/' + f.name + u'/' + f.code;
    EXPECT_EQ(friends, (QStringList{"mia/Mia/MIA-7K3P", "leo/Leo/LEO-2QXA", "sora/Sora/SORA-5M8T"}));

    QStringList pets;
    for (const auto& [owner, pet] : allPets(sample))
        pets << owner.value_or(QStringLiteral("-")) + u':' + pet.id;
    EXPECT_EQ(pets, (QStringList{"Mia:nori", "Mia:pip", "Leo:hoot", "Leo:waddle", "Sora:sumi", "Sora:kuri",
                                 "Sora:mochi", "-:tuan", "Kai:luna", "Kai:oreo", "Jun:quack", "Ana:twig"}));

    // Each pet's look is the starter piece of its animal, cats all drawn by the black cat.
    for (const auto& [owner, pet] : allPets(sample)) {
        // Names the pet in the message of a failure inside the loop, since all pets go through the
        // same checks.
        SCOPED_TRACE(pet.id.toStdString());
        EXPECT_EQ(pet.look.rawValue,
                  pet.species == QStringLiteral("cat") ? QStringLiteral("tarvel/black-cat") : QStringLiteral("tarvel/") + pet.species);
        // The parts of a description are joined by a space, a middle dot and a space.
        const QStringList parts = pet.looks.split(QStringLiteral(" \u00B7 "));
        // Splitting on the exact separator leaves clean parts, as "Seal point" and "blue eyes" for
        // luna. A dot with a space missing would not split and would stay inside a part, and a
        // doubled space would show at a part's edge. A description with no dot is one part and
        // passes.
        for (const QString& part : parts)
            EXPECT_FALSE(part.contains(QChar(0x00B7)) || part.startsWith(u' ') || part.endsWith(u' ')) << pet.looks.toStdString();
    }
    const SamplePet luna = findPet(sample, QStringLiteral("luna"));
    EXPECT_EQ(luna.looks, QStringLiteral("Seal point \u00B7 blue eyes"));
    EXPECT_EQ(luna.breed, QStringLiteral("Ragdoll"));
    EXPECT_EQ(luna.sex, PetCard::Sex::female);
    EXPECT_EQ(findPet(sample, QStringLiteral("oreo")).looks, QStringLiteral("Black and white"));
    EXPECT_EQ(findPet(sample, QStringLiteral("mochi")).breed, QStringLiteral("Asian Small-Clawed"));
    EXPECT_EQ(findPet(sample, QStringLiteral("twig")).sex, PetCard::Sex::male);
}

TEST(SocialSample, BirthdaysAreTheFirstMomentOfTheDayWhereverTheComputerIs)
{
    // The "Born" fact is written in the default locale's date format, so the expected
    // month/day/year texts hold only while this is in force.
    const SocialLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    struct Case {
        const char* id;
        QDate day;
        const char* shown; // the "Born" fact in en_US
    };
    const Case cases[] = {
        {"nori", QDate(2024, 3, 12), "03/12/2024"},
        {"sumi", QDate(2022, 9, 30), "09/30/2022"},
        {"mochi", QDate(2024, 12, 1), "12/01/2024"},
        {"twig", QDate(2023, 7, 27), "07/27/2023"},
    };
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo", "UTC"}) {
        SCOPED_TRACE(zone);
        // The zone must be set before the sample is built. A birthday is one moment in time, and
        // midnight in Tokyo is 15:00 of the day before in UTC, so a sample built under another
        // zone could fail both the time and the date check.
        const ScopedTimeZone local{zone};
        const SocialSample sample{SocialSample::SamplePapers{}};
        for (const auto& [owner, pet] : allPets(sample)) {
            const QDateTime born = pet.born.toLocalTime();
            EXPECT_EQ(born.time(), QTime(0, 0)) << pet.id.toStdString();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            const SamplePet pet = findPet(sample, QString::fromLatin1(c.id));
            EXPECT_EQ(pet.born.toLocalTime().date(), c.day);
            EXPECT_EQ(fact(sample.petFile(pet, std::nullopt, false), QStringLiteral("Born")), QString::fromLatin1(c.shown));
        }
    }
}

TEST(SocialSample, MessagesStartWithTheInvitationAndEndWithTheFriend)
{
    const SocialSample sample{SocialSample::SamplePapers{}};
    using K = SampleMessage::Kind;
    // Stops the test on a wrong size, as the loop below indexes messages 0 to 3.
    ASSERT_EQ(sample.messages().size(), 4);
    const K kinds[] = {K::invitation, K::born, K::adopted, K::friend_};
    const char* whens[] = {"2 min", "Yesterday", "2 days", "Last week"};
    for (int i = 0; i < 4; ++i) {
        // Message ids count from 1 while the list counts from 0.
        EXPECT_EQ(sample.messages()[i].id, i + 1);
        EXPECT_EQ(sample.messages()[i].kind, kinds[i]);
        EXPECT_EQ(sample.messages()[i].when, QString::fromLatin1(whens[i]));
    }
    EXPECT_EQ(sample.messages()[2].text, QStringLiteral("Soba was adopted. 110 paw coins are in your purse."));
}

// A file is open when the pet has no owner, when the owner's name is exactly a friend's, or when
// the third argument says the pet is on its owner's own papers. Each case tries one of these ways
// or a near miss.
TEST(SocialSample, PetFilesAreOpenToTheUserFriendsAndOwnPapersOnly)
{
    const SocialLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    const SocialSample sample{SocialSample::SamplePapers{}};
    struct Case {
        const char* name;
        const char* pet;
        std::optional<QString> owner;
        bool mine;
        bool open;
        const char* whose;
        const char* livesWith;
        int photos;
    };
    // Oreo appears twice with the same owner, so only the flag differs: false gives a closed file
    // with no photos, true an open one with two. Hoot shows that an open file may still have no
    // photos.
    const Case cases[] = {
        {"a friend's cat", "nori", QStringLiteral("Mia"), false, true, "Mia's", "Mia", 2},
        {"a stranger's cat", "oreo", QStringLiteral("Kai"), false, false, "Kai's", "Kai", 0},
        {"a stranger's cat on its own papers", "oreo", QStringLiteral("Kai"), true, true, "Kai's", "Kai", 2},
        {"no owner: the user's", "tuan", std::nullopt, false, true, "Yours", "You", 2},
        {"a friend's owl: open, no photos", "hoot", QStringLiteral("Leo"), false, true, "Leo's", "Leo", 0},
        {"a name that only differs in case is no friend", "nori", QStringLiteral("mia"), false, false, "mia's", "mia", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SamplePet pet = findPet(sample, QString::fromLatin1(c.pet));
        const PetFile file = sample.petFile(pet, c.owner, c.mine);
        EXPECT_EQ(file.id, QStringLiteral("pet-") + pet.id);
        EXPECT_EQ(file.name, pet.name);
        EXPECT_EQ(file.summary, pet.looks);
        EXPECT_EQ(file.look, pet.look);
        EXPECT_EQ(file.coat, 0);
        EXPECT_EQ(file.sex, pet.sex);
        EXPECT_TRUE(file.parents.isEmpty());
        EXPECT_FALSE(file.mine); // never the user's own, whatever the flag
        EXPECT_TRUE(file.sample);
        EXPECT_EQ(file.open, c.open);
        EXPECT_EQ(file.whose, QString::fromLatin1(c.whose));
        // Checked for closed files too: the owner's name stays among the facts when the file is
        // not open.
        EXPECT_EQ(fact(file, QStringLiteral("Lives with")), QString::fromLatin1(c.livesWith));
        // Has to stop the case on a wrong count, because the photos are indexed next.
        ASSERT_EQ(file.photos.size(), c.photos);
        if (c.photos == 2) {
            EXPECT_TRUE(file.photos[0].endsWith(QStringLiteral("/slot-face.jpg")));
            EXPECT_TRUE(file.photos[1].endsWith(QStringLiteral("/slot-side.jpg")));
            // QImage gives a null image for a file that is missing or cannot be decoded, so this
            // proves that each path leads to a real picture.
            for (const QString& photo : file.photos)
                EXPECT_FALSE(QImage(photo).isNull()) << photo.toStdString();
        }
    }
}

TEST(SocialSample, PetFilesListSixFactsInOrder)
{
    const SocialLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    const SocialSample sample{SocialSample::SamplePapers{}};
    const PetFile file = sample.petFile(findPet(sample, QStringLiteral("waddle")), QStringLiteral("Leo"), false);
    QStringList labels;
    // The labels are gathered in list order, so the comparison catches a moved, extra or missing
    // fact, which a lookup by label would not.
    for (const PetFile::Fact& f : file.facts)
        labels << f.label;
    EXPECT_EQ(labels, (QStringList{"Species", "Breed", "Sex", "Born", "Lives with", "Number"}));
    EXPECT_EQ(fact(file, QStringLiteral("Breed")), QStringLiteral("Little Penguin"));
    EXPECT_EQ(fact(file, QStringLiteral("Sex")), QStringLiteral("Male"));
    EXPECT_EQ(fact(file, QStringLiteral("Born")), QStringLiteral("01/20/2025"));
}

TEST(SocialSample, SpeciesAndSexFacts)
{
    const SocialLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    const SocialSample sample{SocialSample::SamplePapers{}};
    // Takes the expected name from the same catalogue and languages the app uses, so the cases do
    // not repeat its texts. An id the catalogue lacks gives a marker text that no species name
    // should match.
    const auto known = [](const char* id) {
        const auto species = speciesCatalog().species(QString::fromLatin1(id));
        return species ? species->name.resolved(appLanguages()) : QStringLiteral("<not in the catalogue>");
    };
    struct Case {
        const char* name;
        const char* species;
        PetCard::Sex sex;
        QString speciesShown;
        const char* sexShown;
    };
    // The third and fourth cases show the fallback for unknown animals: each word gets a capital
    // and the rest goes to lower case, and a hyphen starts a new word but is kept.
    const Case cases[] = {
        {"a cat", "cat", PetCard::Sex::female, known("cat"), "Female"},
        {"a guinea pig, by its catalogue id", "guinea-pig", PetCard::Sex::male, known("guinea-pig"), "Male"},
        {"an animal the catalogue lacks", "snow LEOPARD", PetCard::Sex::male, QStringLiteral("Snow Leopard"), "Male"},
        {"words split at a hyphen", "sea-otter", PetCard::Sex::female, QStringLiteral("Sea-Otter"), "Female"},
        // Not known is not female.
        {"a sex nobody knows", "cat", PetCard::Sex::unknown, known("cat"), "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of nori for each case, so a species or sex set in one case does not carry
        // over to the next.
        SamplePet pet = findPet(sample, QStringLiteral("nori"));
        pet.species = QString::fromLatin1(c.species);
        pet.sex = c.sex;
        const PetFile file = sample.petFile(pet, QStringLiteral("Mia"), false);
        EXPECT_EQ(fact(file, QStringLiteral("Species")), c.speciesShown);
        EXPECT_EQ(fact(file, QStringLiteral("Sex")), QString::fromLatin1(c.sexShown));
        EXPECT_EQ(file.sex, c.sex);
    }
    // The catalogue's names are its own, not the capitalised word.
    EXPECT_EQ(known("guinea-pig"), QStringLiteral("Guinea Pig"));
}

namespace {

// Each sample pet's "Number" fact, one per line: "<id> <number>".
QString numbers()
{
    const SocialSample sample{SocialSample::SamplePapers{}};
    QStringList lines;
    for (const auto& [owner, pet] : allPets(sample))
        lines << pet.id + u' ' + fact(sample.petFile(pet, owner, false), QStringLiteral("Number"));
    return lines.join(u'\n');
}

} // namespace

// Run by the test below in a second process: prints the numbers.
TEST(SocialSampleChild, PrintsTheNumbers)
{
    if (!qEnvironmentVariableIsSet(qPrintable(childVariable)))
        GTEST_SKIP() << "only run as the second process of NumbersAreTheSameOnEveryLaunch";
    // The test framework writes to the same output, so marker lines fence off the numbers for the
    // parent to cut out.
    std::printf("NUMBERS\n%s\nEND\n", qPrintable(numbers()));
    // Output to a pipe is usually held in a buffer; this sends the block out at once.
    std::fflush(stdout);
}

TEST(SocialSample, NumbersAreThePetCodesOfTheSampleIdsAndTheSameOnEveryLaunch)
{
    const SocialSample sample{SocialSample::SamplePapers{}};
    for (const auto& [owner, pet] : allPets(sample)) {
        const QString number = fact(sample.petFile(pet, owner, false), QStringLiteral("Number"));
        // The number depends on the species and a fixed id such as "sample/nori", with nothing
        // taken from the launch.
        EXPECT_EQ(number, TarvelKit::PetCode::make(pet.species, ObjectID(QStringLiteral("sample/") + pet.id)));
        // The prefix is the first three letters of the species in capitals and a hyphen, so a
        // cat's number starts with "CAT-".
        EXPECT_TRUE(number.startsWith(pet.species.left(3).toUpper() + u'-')) << number.toStdString();
    }

    // Comparing within one process is not enough: Qt seeds its hashes anew for each process, so a
    // number built on such a hash would agree with itself here and still change at the next
    // launch.
    QProcess child;
    // Starts from the full environment, so the child keeps whatever this process needed to run,
    // and only adds the one variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Runs this same test program again. The filter picks only the child suite, so the second
    // process does not reach this test and start a third.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SocialSampleChild.*")});
    // Waits up to a minute; the result is also false if the program could not be started.
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype start = output.indexOf(QStringLiteral("NUMBERS\n"));
    const qsizetype end = output.indexOf(QStringLiteral("\nEND"));
    ASSERT_TRUE(start >= 0 && end > start) << output.toStdString();
    // 8 is the length of "NUMBERS" and its line break. With the marker at 100 and the end at 300,
    // the text starts at 108 and is 192 long. The end is the line break before "END", so no break
    // trails the last number.
    const QString theirs = output.mid(start + 8, end - start - 8);
    EXPECT_EQ(theirs, numbers());
    // Twelve pets on twelve lines have eleven breaks between them. This also catches two equally
    // empty texts.
    EXPECT_EQ(theirs.count(u'\n'), 11);
}

TEST(SocialSample, CoatColoursRepeatEveryFive)
{
    ASSERT_EQ(SocialSample::coats().size(), 5);
    EXPECT_EQ(SocialSample::coat(0), QColor(Qt::white));
    struct Case {
        int index;
        int same;
    };
    // The index wraps both ways: 12 leaves 2, and -1 gives the last colour, 4. A plain C++
    // remainder of -1 by 5 is -1, which would be outside the list.
    for (const Case c : {Case{5, 0}, Case{6, 1}, Case{12, 2}, Case{-1, 4}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(SocialSample::coat(c.index), SocialSample::coats()[c.same]);
    }
    const QColor first = SocialSample::coat(1);
    // QColor stores a channel in 16 bits, so 0.9 comes back very slightly off and needs a
    // tolerance. It is still tight enough to notice a colour rounded to 8 bits, where 0.9 would be
    // off by about 0.002.
    EXPECT_NEAR(first.redF(), 1.0, 1e-4);
    EXPECT_NEAR(first.greenF(), 0.9, 1e-4);
    EXPECT_NEAR(first.blueF(), 0.76, 1e-4);
    EXPECT_NEAR(SocialSample::coat(4).greenF(), 0.82, 1e-4);
}

TEST(SocialSample, TheSamplePapersComeLastFromTheHookOrNotAtAll)
{
    EXPECT_TRUE(SocialSample{SocialSample::SamplePapers{}}.submissions().isEmpty());

    // Starting at -1 tells a hook that was never called from one that saw empty lists.
    int friendsSeen = -1, othersSeen = -1, messagesSeen = -1;
    // The hook runs while the sample is being built and gets that unfinished sample. Friends,
    // others and messages must be filled before it, since the hook reads them and makes a pet file
    // from them. It writes to locals by reference, which is fine because they outlive the call.
    const SocialSample sample{[&](const SocialSample& s) {
        friendsSeen = int(s.friends().size());
        othersSeen = int(s.others().size());
        messagesSeen = int(s.messages().size());
        Submission paper;
        paper.id = QStringLiteral("nori-vaccination");
        paper.kind = PaperKind::vaccination;
        // The flag is true because the pet is on its owner's own papers.
        paper.pet = s.petFile(s.friends()[0].pets[0], s.friends()[0].name, true);
        paper.owner = s.friends()[0].name;
        return QList<Submission>{paper};
    }};
    EXPECT_EQ(friendsSeen, 3);
    EXPECT_EQ(othersSeen, 5);
    EXPECT_EQ(messagesSeen, 4);
    ASSERT_EQ(sample.submissions().size(), 1);
    EXPECT_EQ(sample.submissions()[0].pet.id, QStringLiteral("pet-nori"));
    EXPECT_EQ(sample.submissionList().size(), 1); // what QML reads
}

// QML reaches the one sample the app fills, not one of its own (Qt makes its own from a public
// default constructor and never calls create()).
TEST(SocialSample, QmlReachesTheSharedSample)
{
    QmlHarness harness;
    // Has to succeed before root() is used below; a load failure stops here and prints the QML
    // errors.
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item { property QtObject sample: SocialSample }
    )")) << harness.errors().toStdString();
    // Compares addresses, not contents: a second sample would hold the same tables, so only the
    // identity of the object shows that QML got the shared one.
    EXPECT_EQ(harness.root()->property("sample").value<QObject*>(), &SocialSample::shared());
}
