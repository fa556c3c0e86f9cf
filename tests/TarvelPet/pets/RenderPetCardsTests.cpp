// Sample cards from the command line: the options, the files in the folder, names that could
// point elsewhere, failures that end the run with status 1; in this process over a world store of
// the test's own, and as `tarvelpet --render-cards` itself.

#include "CardFixtures.h"
#include "world/PetFiles.h"
#include "pets/RenderPetCards.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include "Crypto.h"
#include "Files.h"

#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

using namespace cardtest;
using TarvelKit::PetCard;

namespace {

// Reads the size through the image reader instead of loading the whole picture. A file that is
// missing or is no image gives an invalid size, which matches no expected one, so the comparison
// fails by itself.
QSize pictureSize(const QString& path)
{
    return QImageReader(path).size();
}

// Hidden and system entries are listed too, so a stray temporary file left beside the pictures
// would break an exact comparison.
QStringList filesIn(const QString& folder)
{
    QStringList out = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // This sort goes by character code, so the expected lists must too: a space comes first, then
    // a dash, then capital letters.
    out.sort();
    return out;
}

// Every file under a folder, relative to it.
QStringList treeOf(const QString& folder)
{
    QStringList out;
    // The iterator promises no order of its own, which is why the result is sorted before it is
    // returned.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Member order matters here: the folder comes first because the paths and the settings are built
// from it, and the shelf comes last so that it is destroyed before the clock and settings it was
// given.
struct RenderTest : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString out = folder.file(QStringLiteral("out"));
    // Time stands still at this date, so nothing drawn depends on the day the tests run.
    ManualClock clock{utc(2025, 6, 1)};
    Settings settings{folder.file(QStringLiteral("settings.conf"))};

    RenderTest() { QDir().mkpath(out); }

    // The world store over the test's data folder, opened once the pets are written.
    std::unique_ptr<Shelf> shelf;
    // Runs the renderer in this process and returns its failures, with an empty list meaning
    // success. The first call opens the shelf and later calls reuse it, so a test adds its pets
    // before its first render.
    std::vector<RenderFailure> render(const QStringList& options, const QString& into = {})
    {
        if (!shelf)
            shelf = std::make_unique<Shelf>(data, QString(), clock, settings);
        RenderEnvironment environment;
        environment.shelf = shelf.get();
        environment.context = english();
        // Every pet gets the same cat card and no joined date, so the card files on disk play no
        // part in tests that use this helper.
        environment.card = [](const TarvelKit::ObjectPackage&) { return card(QStringLiteral("cat")); };
        environment.joined = [](const TarvelKit::ObjectPackage&) { return std::nullopt; };
        // The folder passed first is the one written to. The argument list names the usual output
        // folder even when another one is chosen, and is there for its options.
        return renderPetCards(into.isEmpty() ? out : into,
                              QStringList{QStringLiteral("tarvelpet"), QStringLiteral("--render-cards"), out} + options,
                              environment);
    }

    // Writes a package into the test's data folder. The default tag makes it a pet; a test passes
    // other tags to get an object the renderer should leave out.
    TarvelKit::ObjectPackage add(const QString& id, const QString& name, std::vector<QString> tags = {QStringLiteral("pet")})
    {
        return pet(data + QStringLiteral("/Objects"), id, name, std::move(tags));
    }
};

TEST(RenderOptions, ParsedFromTheLaunchArguments)
{
    // The parser receives the whole command line, so each case is appended to the program name,
    // the mode and its folder.
    const QStringList base{QStringLiteral("tarvelpet"), QStringLiteral("--render-cards"), QStringLiteral("/tmp/x")};
    struct Case {
        const char* name;
        QStringList arguments;
        // Expected values stand in the order pets, name, sample. Pet names split at the comma
        // alone, so "Miso, Tom" gives "Miso" and " Tom" with its space. An option at the very end
        // has no value after it and counts as not given: "--sample --pets" leaves the pets unset
        // and sample on.
        RenderOptions expected;
    } cases[] = {
        {"none", {}, {}},
        {"empty pieces dropped", {"--pets", "Miso,,Tom"}, {QStringList{"Miso", "Tom"}, {}, false}},
        {"spaces count", {"--pets", "Miso, Tom"}, {QStringList{"Miso", " Tom"}, {}, false}},
        {"the first occurrence counts", {"--name", "A", "--name", "B", "--pets", "x", "--pets", "y"},
         {QStringList{"x"}, QStringLiteral("A"), false}},
        {"--pets last is absent", {"--sample", "--pets"}, {std::nullopt, std::nullopt, true}},
        {"--name last is absent", {"--name"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderOptions::parse(base + c.arguments), c.expected);
    }
}

TEST(RenderOptions, LanguageTagAndSampleDetails)
{
    // Only the leading language part is kept, so "zh-Hans-CN" becomes "zh". The C and POSIX
    // locales and an empty list fall back to "en". The tag ends up in the card's file name, as in
    // Miso-en.png.
    struct Tag {
        QStringList languages;
        const char* tag;
    } tags[] = {{{"fr-CA", "fr"}, "fr"}, {{"en-US"}, "en"}, {{"zh-Hans-CN"}, "zh"}, {{"C"}, "en"},
                {{"POSIX"}, "en"}, {{}, "en"}, {{""}, "en"}};
    for (const Tag& t : tags)
        EXPECT_EQ(renderLanguageTag(t.languages), QString::fromLatin1(t.tag)) << t.languages.join(u',').toStdString();

    // The sample birthday is reckoned from this moment, so the age checked below stays three
    // whatever the real date is.
    const QDateTime now = utc(2025, 6, 1);
    // Present details are kept; missing ones filled.
    const PetCard filled = sampleCard(card(QStringLiteral("cat"), QStringLiteral("Persian")), now, QTimeZone::utc());
    EXPECT_EQ(filled.breed, QStringLiteral("Persian"));
    EXPECT_EQ(filled.sex, PetCard::Sex::female);
    // Stops here when there is no birthday, since the two checks after it depend on one.
    ASSERT_TRUE(filled.birthday);
    EXPECT_TRUE(filled.birthdayIsApproximate);
    EXPECT_EQ(filled.age(now, QTimeZone::utc()), 3);
    // With no details at all, the breed is filled in as well.
    const PetCard blank = sampleCard(card(std::nullopt), now, QTimeZone::utc());
    EXPECT_EQ(blank.breed, QStringLiteral("Domestic Shorthair"));
    const PetCard kept = sampleCard(card(QStringLiteral("cat"), std::nullopt, PetCard::Sex::male, utc(2020, 1, 2)), now,
                                    QTimeZone::utc());
    EXPECT_EQ(kept.sex, PetCard::Sex::male);
    EXPECT_EQ(kept.birthday, utc(2020, 1, 2));
    // The approximate mark belongs to a filled-in birthday; a card's own date must not pick it up.
    EXPECT_FALSE(kept.birthdayIsApproximate);
}

TEST_F(RenderTest, EveryPetInIdOrderAndNothingElse)
{
    add(QStringLiteral("tom"), QStringLiteral("Tom"), {QStringLiteral("pet"), QStringLiteral("demo")});
    add(QStringLiteral("miso"), QStringLiteral("Miso"));
    // It lacks the pet tag, so no picture may appear for it.
    add(QStringLiteral("sticker"), QStringLiteral("Sticker"), {QStringLiteral("sticker")});
    EXPECT_TRUE(render({}).empty());
    // Each pet gives two pictures: the card, whose name carries the language, and the room, whose
    // name does not.
    EXPECT_EQ(filesIn(out), QStringList({"Miso-en.png", "Miso-room.png", "Tom-en.png", "Tom-room.png"}));
    // The card is drawn at three pixels to the unit, so 1284 by 810 pixels is a card of 428 by
    // 270.
    EXPECT_EQ(pictureSize(out + QStringLiteral("/Miso-en.png")), QSize(1284, 810));
    EXPECT_EQ(pictureSize(out + QStringLiteral("/Miso-room.png")), QSize(468, 468));
    // The room: transparent round the card's shadow, the pet's orange in the middle.
    const QImage room(out + QStringLiteral("/Miso-room.png"));
    EXPECT_EQ(qAlpha(room.pixel(0, 0)), 0);
    bool orange = false;
    // Looks at every second pixel of the middle area and stops both loops at the first match.
    // Greys have a hue of -1 and pale colours a low saturation, so neither can pass for the
    // orange.
    for (int y = 150; y < 420 && !orange; y += 2)
        for (int x = 120; x < 350 && !orange; x += 2)
            orange = QColor(room.pixel(x, y)).hue() > 15 && QColor(room.pixel(x, y)).hue() < 40
                     && QColor(room.pixel(x, y)).saturation() > 150;
    EXPECT_TRUE(orange);
}

TEST_F(RenderTest, ChoosingPetsAndNames)
{
    add(QStringLiteral("miso"), QStringLiteral("Miso"));
    add(QStringLiteral("tom"), QStringLiteral("Tom"));
    // The leading space makes this a different pet from "Tom", which the cases below rely on.
    add(QStringLiteral("spacetom"), QStringLiteral(" Tom"));
    struct Case {
        const char* name;
        QStringList options;
        // Sorted as filesIn sorts them, so the names with a leading space come first. "Miso, Tom"
        // picks " Tom" and leaves "Tom" out.
        QStringList files;
    } cases[] = {
        {"empty pieces dropped", {"--pets", "Miso,,Tom"}, {"Miso-en.png", "Miso-room.png", "Tom-en.png", "Tom-room.png"}},
        {"a space belongs to the name", {"--pets", "Miso, Tom"},
         {" Tom-en.png", " Tom-room.png", "Miso-en.png", "Miso-room.png"}},
        {"--pets last: every pet", {"--pets"},
         {" Tom-en.png", " Tom-room.png", "Miso-en.png", "Miso-room.png", "Tom-en.png", "Tom-room.png"}},
        {"nobody of that name", {"--pets", "Rex"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied before each case, or pictures from the previous one would be
        // counted again.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // This holds for "Rex" too: a name that matches nobody gives no pictures and no failure.
        EXPECT_TRUE(render(c.options).empty());
        EXPECT_EQ(filesIn(out), c.files);
    }

    // --name prints the text on every card; the files keep the manifest names.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    EXPECT_TRUE(render({"--pets", "Miso", "--name", "Mimi"}).empty());
    EXPECT_EQ(filesIn(out), QStringList({"Miso-en.png", "Miso-room.png"}));
    // The picture is in memory from here on, so the folder can be cleared and the same file name
    // written again.
    const QImage named(out + QStringLiteral("/Miso-en.png"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // The same run without --name, so any difference between the two pictures comes from that
    // option.
    render({"--pets", "Miso"});
    const QImage plain(out + QStringLiteral("/Miso-en.png"));
    // The loop below reads both pictures at the same coordinates, so it must not start when their
    // sizes differ.
    ASSERT_EQ(named.size(), plain.size());
    // Without this check the loop would also pass if --name changed nothing at all.
    EXPECT_NE(named, plain);
    // Only the name block and the second machine line differ ("Mimi" is as tall as "Miso").
    for (int y = 0; y < plain.height(); y += 2) {
        for (int x = 0; x < plain.width(); x += 2) {
            if (named.pixel(x, y) == plain.pixel(x, y))
                continue;
            // Turns pixels back into card units: pixel (600, 180) becomes (200, 60), which lies in
            // the name block from 199 to 345 across and 58 to 98 down. The other rectangle is the
            // machine line. The first changed pixel outside both ends the test.
            const QPointF p(x / 3.0, y / 3.0);
            ASSERT_TRUE(QRectF(199, 58, 146, 40).contains(p) || QRectF(17, 244, 170, 11).contains(p))
                << p.x() << "," << p.y();
        }
    }
}

TEST_F(RenderTest, SampleDetailsChangeThePictureNotTheCardFile)
{
    const TarvelKit::ObjectPackage miso = add(QStringLiteral("miso"), QStringLiteral("Miso"));
    // Opened by hand because the pet files need the shelf before anything is rendered.
    shelf = std::make_unique<Shelf>(data, QString(), clock, settings);
    PetFiles files(PetFiles::Neighbours::of(*shelf, clock, catalog()));
    // The saved card has a breed but no sex or birthday, so --sample has one detail to keep and
    // two to fill.
    files.saveCard(card(QStringLiteral("cat"), QStringLiteral("Persian")), miso.root());
    // Taken after the save and before any rendering, so a later difference could only come from
    // the runs.
    const QByteArray before = TarvelKit::readFile(miso.root() + QStringLiteral("/card.json"));

    RenderEnvironment environment;
    environment.shelf = shelf.get();
    environment.context = english();
    // Unlike the fixture's fixed card, this one is read through the pet files, so the saved
    // Persian is what gets drawn. The lambda holds a reference, so the pet files must outlive the
    // renders.
    environment.card = [&files](const TarvelKit::ObjectPackage& package) { return files.card(package); };
    const QStringList arguments{QStringLiteral("tarvelpet"), QStringLiteral("--render-cards"), out};
    ASSERT_TRUE(renderPetCards(out, arguments, environment).empty());
    // Loaded before the second run, which writes over this same file.
    const QImage plain(out + QStringLiteral("/Miso-en.png"));
    ASSERT_TRUE(renderPetCards(out, arguments + QStringList{QStringLiteral("--sample")}, environment).empty());
    const QImage sample(out + QStringLiteral("/Miso-en.png"));
    EXPECT_NE(plain, sample);
    // Compared byte for byte: the sample details may reach the picture but never the saved card.
    EXPECT_EQ(TarvelKit::readFile(miso.root() + QStringLiteral("/card.json")), before);
    // The facts the sample card prints: the breed kept, Female, about three years old.
    const CardModel model = CardModel::texts(
        PetIDCard{miso, sampleCard(files.card(miso), english().now, english().zone), std::nullopt,
                  PetIDCard::Theme::standard(), std::nullopt},
        english());
    // The texts are checked on the card model, since they cannot be read back from a picture. The
    // model is built from the saved card with the sample details filled in.
    EXPECT_EQ(model.breed, QStringLiteral("Persian"));
    EXPECT_EQ(model.sexText, QStringLiteral("Female"));
    EXPECT_EQ(model.bornText, QStringLiteral("About 3 years old"));
}

TEST_F(RenderTest, NamesNeverLeaveTheFolder)
{
    // The slash becomes a dash and the leading dots are dropped, giving "-evil".
    add(QStringLiteral("evil"), QStringLiteral("../evil"));
    // Dots further inside stay, but with each slash turned into a dash they are ordinary
    // characters of a single file name.
    add(QStringLiteral("deep"), QStringLiteral("a/b/../../../deep"));
    // Nothing of this name is left once the dots are dropped, so the files are called after the
    // package, "tarvel__dots".
    add(QStringLiteral("dots"), QStringLiteral(".."));
    EXPECT_TRUE(render({}).empty());
    // Everything the run wrote is right inside the output folder.
    QStringList written = treeOf(folder.path());
    // The listing covers the whole temporary folder, so a picture that landed beside the output
    // folder would show up. Only the test's own data and settings are taken out.
    written.removeIf([](const QString& file) { return file.startsWith(QStringLiteral("data/")) || file == u"settings.conf"; });
    EXPECT_EQ(written, QStringList({"out/-evil-en.png", "out/-evil-room.png", "out/a-b-..-..-..-deep-en.png",
                                    "out/a-b-..-..-..-deep-room.png", "out/tarvel__dots-en.png",
                                    "out/tarvel__dots-room.png"}));
}

TEST_F(RenderTest, NoPetsIsNotAFailure)
{
    add(QStringLiteral("sticker"), QStringLiteral("Sticker"), {QStringLiteral("sticker")});
    EXPECT_TRUE(render({}).empty());
    EXPECT_TRUE(filesIn(out).isEmpty());
}

TEST_F(RenderTest, EveryFileThatCannotBeWrittenIsAFailure)
{
    add(QStringLiteral("miso"), QStringLiteral("Miso"));
    add(QStringLiteral("tom"), QStringLiteral("Tom"));
    // A folder nobody may create files in (root included).
    const QString unwritable = QStringLiteral("/proc/self/fdinfo");
    const std::vector<RenderFailure> failures = render({}, unwritable);
    // Two pets with two pictures each make four failures, so one failed write does not stop the
    // rest. The count is asserted because the lines below index into the list.
    ASSERT_EQ(failures.size(), 4u);
    // Failures come in drawing order: Miso's card, Miso's room, then the same for Tom.
    EXPECT_EQ(failures[0].file, unwritable + QStringLiteral("/Miso-en.png"));
    EXPECT_EQ(failures[1].file, unwritable + QStringLiteral("/Miso-room.png"));
    EXPECT_EQ(failures[3].file, unwritable + QStringLiteral("/Tom-room.png"));
    for (const RenderFailure& failure : failures)
        EXPECT_FALSE(failure.reason.isEmpty());

    // One unwritable file among good ones: the others are still written.
    QDir().mkpath(out + QStringLiteral("/Tom-en.png/inside"));
    const std::vector<RenderFailure> one = render({});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].file, out + QStringLiteral("/Tom-en.png"));
    // Only files are listed, so the folder called Tom-en.png does not appear here.
    EXPECT_EQ(filesIn(out), QStringList({"Miso-en.png", "Miso-room.png", "Tom-room.png"}));
}

// `tarvelpet --render-cards` as a user runs it, on a data folder of the test's own.
struct RenderCommandTest : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));

    struct Run {
        // Stays at -1 when the program does not start, finish in time or exit normally, which can
        // be mistaken for neither success nor a reported failure.
        int status = -1;
        QString errors;
    };

    // Starts the built program with a controlled environment and waits for it. Without a language
    // it runs in the C locale, which gives English cards.
    Run run(const QStringList& arguments, const QString& language = {})
    {
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARVEL_DATA_DIR"), data);
        // Points the user folders into the temporary one, so a run neither reads nor changes the
        // settings of whoever runs the tests.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            environment.insert(QString::fromLatin1(name), folder.file(QString::fromLatin1(name)));
        // The command has to draw its pictures without an X display.
        environment.remove(QStringLiteral("DISPLAY"));
        // The tester's own language settings are removed, or they could change the language tag in
        // the file names.
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        environment.remove(QStringLiteral("LANG"));
        if (language.isEmpty()) {
            environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        } else {
            // Both variables are set from one value: "fr_CA" gives "fr_CA.UTF-8" for the locale
            // and "fr_CA" for the language list.
            environment.insert(QStringLiteral("LC_ALL"), language + QStringLiteral(".UTF-8"));
            environment.insert(QStringLiteral("LANGUAGE"), language);
        }
        app.setProcessEnvironment(environment);
        // A relative output folder is resolved from here, so it too lands in the temporary folder.
        app.setWorkingDirectory(folder.path());
        app.start(QStringLiteral(TARVEL_APP), arguments);
        Run result;
        // Gives up after two minutes. This also returns false when the program could not be
        // started.
        if (!app.waitForFinished(120000)) {
            app.kill();
            // Waits for the killed process to end before the QProcess object is destroyed.
            app.waitForFinished();
            return result;
        }
        // The exit code means nothing after a crash, so a crash is reported as -1.
        result.status = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
        result.errors = QString::fromLocal8Bit(app.readAllStandardError());
        return result;
    }

    void add(const QString& id, const QString& name, std::vector<QString> tags = {QStringLiteral("pet")})
    {
        pet(data + QStringLiteral("/Objects"), id, name, std::move(tags));
    }
};

TEST_F(RenderCommandTest, RendersEveryPetIntoANewFolder)
{
    add(QStringLiteral("miso"), QStringLiteral("Miso"), {QStringLiteral("pet"), QStringLiteral("cat")});
    add(QStringLiteral("tom"), QStringLiteral("Tom"), {QStringLiteral("pet"), QStringLiteral("demo")});
    add(QStringLiteral("sticker"), QStringLiteral("Sticker"), {QStringLiteral("sticker")});
    add(QStringLiteral("evil"), QStringLiteral("../evil"));

    // A relative folder, not there yet, under the working folder.
    const Run english = run({QStringLiteral("--render-cards"), QStringLiteral("cards/new")});
    // The error output is printed with the failed check, since it is the only word from the other
    // process on what went wrong.
    EXPECT_EQ(english.status, 0) << english.errors.toStdString();
    const QString cards = folder.file(QStringLiteral("cards/new"));
    const QStringList written = filesIn(cards);
    for (const char* file : {"Miso-en.png", "Miso-room.png", "Tom-en.png", "Tom-room.png", "-evil-en.png"})
        EXPECT_TRUE(written.contains(QString::fromUtf8(file))) << file << " in " << written.join(u' ').toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("Sticker-en.png")));
    EXPECT_EQ(pictureSize(cards + QStringLiteral("/Miso-en.png")), QSize(1284, 810));
    EXPECT_EQ(pictureSize(cards + QStringLiteral("/Tom-room.png")), QSize(468, 468));
    // Nothing beside the folder: the evil name stayed inside.
    EXPECT_EQ(QDir(folder.file(QStringLiteral("cards"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"new"}));

    // The options as typed: two pets of the list, another name printed, the card file untouched.
    writeTestFile(data + QStringLiteral("/Objects/tarvel__miso/card.json"), R"({"breed": "Persian", "looks": [], "birthdayIsApproximate": false})");
    // Read back just before the run, as the state the file must still have afterwards.
    const QByteArray cardFile = TarvelKit::readFile(data + QStringLiteral("/Objects/tarvel__miso/card.json"));
    const Run chosen = run({QStringLiteral("--render-cards"), folder.file(QStringLiteral("chosen")), QStringLiteral("--pets"),
                            QStringLiteral("Miso,,Tom"), QStringLiteral("--name"), QStringLiteral("Sample"),
                            QStringLiteral("--sample")});
    // The empty piece in "Miso,,Tom" must not count as a pet, and "Sample" is only printed: the
    // files keep the names Miso and Tom.
    EXPECT_EQ(chosen.status, 0) << chosen.errors.toStdString();
    EXPECT_EQ(filesIn(folder.file(QStringLiteral("chosen"))),
              QStringList({"Miso-en.png", "Miso-room.png", "Tom-en.png", "Tom-room.png"}));
    EXPECT_EQ(TarvelKit::readFile(data + QStringLiteral("/Objects/tarvel__miso/card.json")), cardFile);

    const Run french = run({QStringLiteral("--render-cards"), folder.file(QStringLiteral("fr")), QStringLiteral("--pets"),
                            QStringLiteral("Miso")},
                           QStringLiteral("fr_CA"));
    EXPECT_EQ(french.status, 0) << french.errors.toStdString();
    // "fr_CA" is shortened to "fr" in the card's name; the room picture has no language in its
    // name.
    EXPECT_EQ(filesIn(folder.file(QStringLiteral("fr"))), QStringList({"Miso-fr.png", "Miso-room.png"}));
}

TEST_F(RenderCommandTest, FailuresEndTheRunWithStatusOne)
{
    add(QStringLiteral("miso"), QStringLiteral("Miso"));
    // A folder where nobody may create files.
    const Run unwritable = run({QStringLiteral("--render-cards"), QStringLiteral("/proc/self/fdinfo"),
                                QStringLiteral("--pets"), QStringLiteral("Miso")});
    EXPECT_EQ(unwritable.status, 1);
    // Each failed picture is named with its full path on the error output.
    EXPECT_TRUE(unwritable.errors.contains(QStringLiteral("tarvelpet: cannot write /proc/self/fdinfo/Miso-en.png")))
        << unwritable.errors.toStdString();
    // The closing count covers both the card and the room of the single pet chosen.
    EXPECT_TRUE(unwritable.errors.contains(QStringLiteral("2 pictures could not be written")))
        << unwritable.errors.toStdString();

    // A folder that cannot be made: a file stands in its place.
    writeTestFile(folder.file(QStringLiteral("taken")), "x");
    const Run taken = run({QStringLiteral("--render-cards"), folder.file(QStringLiteral("taken"))});
    EXPECT_EQ(taken.status, 1);
    // Here some message is enough; its wording is not fixed by the test.
    EXPECT_FALSE(taken.errors.isEmpty());

    // Nobody of that name: nothing to do is no failure.
    const Run nobody = run({QStringLiteral("--render-cards"), folder.file(QStringLiteral("none")), QStringLiteral("--pets"),
                            QStringLiteral("Rex")});
    EXPECT_EQ(nobody.status, 0) << nobody.errors.toStdString();
    // A folder that does not exist also lists as empty, so this does not say whether the run made
    // it.
    EXPECT_TRUE(filesIn(folder.file(QStringLiteral("none"))).isEmpty());
}

} // namespace
