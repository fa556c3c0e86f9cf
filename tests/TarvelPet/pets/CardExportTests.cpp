// Saving and sharing a card's picture through a chooser and a share picker the test holds.

#include "CardFixtures.h"
#include "ScopedEnv.h"
#include "pets/CardExport.h"
#include "pets/CardPainter.h"
#include "platform/FakeSharePicker.h"

#include <QImageReader>
#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// Runs CardExport::save and share against an environment of callbacks instead of a real chooser,
// window or share picker. The fixture holds what the callbacks answer and records what they are
// asked, so a test sets the fields, calls save or share, and then reads the records. Rendering is
// real, with the fixed English context. The callbacks read the fields when they run and point back
// to the fixture, so it must outlive the environments it makes. Two plain tests check file names
// and the app's own private folder.
struct CardExportTest : ::testing::Test {
    TempFolder folder;
    // Built from a path in folder, so it must stay declared after it: members are initialised in
    // the order they are declared.
    TarvelKit::ObjectPackage miso = pet(folder.file(QStringLiteral("Objects")), QStringLiteral("miso"), QStringLiteral("Miso"));
    FakeSharePicker picker;
    QStringList proposed;  // names the chooser was offered
    // Empty stands for a cancelled chooser.
    std::optional<QString> chosen;
    QStringList events;
    std::vector<std::pair<QString, QByteArray>> temporary; // writes to the private folder
    bool writesFail = false;
    bool active = true;
    bool renders = true;

    PetIDCard card(std::optional<QString> nameOverride = std::nullopt)
    {
        // The free card() needs its namespace here, as this method hides it.
        return PetIDCard{miso, cardtest::card(), std::nullopt, PetIDCard::Theme::standard(), std::move(nameOverride)};
    }

    CardExportEnvironment environment()
    {
        CardExportEnvironment e;
        e.chooseLocation = [this](const QString& name) {
            proposed << name;
            return chosen;
        };
        e.render = [this](const PetIDCard& c) {
            if (!renders)
                return QImage();
            const CardModel model = CardModel::make(c, english());
            return renderCard(model, CardLayout::make(model), CardExport::scale);
        };
        e.writeTemporary = [this](const QString& name, const QByteArray& bytes) -> std::optional<QString> {
            // Failing before the record is made keeps temporary to writes that were carried out.
            if (writesFail)
                return std::nullopt;
            temporary.emplace_back(name, bytes);
            return folder.write(QStringLiteral("private/") + name, bytes);
        };
        e.hasActiveWindow = [this] { return active; };
        e.pointer = [] { return QPoint(640, 400); };
        e.picker = &picker;
        e.capture = [this](const QString& event) { events << event; };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        return e;
    }
};

TEST(CardExportNames, TheManifestNameMadeSafe)
{
    TempFolder folder;
    const QString objects = folder.file(QStringLiteral("Objects"));
    struct Case {
        const char* name;
        QString manifestName;
        // Slashes turn into dashes and leading dots go: ../../x becomes ..-..-x, then -..-x. An
        // empty name falls back to tarvel__pet, the name of the package's folder.
        QString expected;
    } cases[] = {
        {"plain", QStringLiteral("Miso"), QStringLiteral("Miso \u00B7 TarvelPet.png")},
        {"a way out", QStringLiteral("../../x"), QStringLiteral("-..-x \u00B7 TarvelPet.png")},
        {"hidden", QStringLiteral(".miso"), QStringLiteral("miso \u00B7 TarvelPet.png")},
        {"empty", QString(), QStringLiteral("tarvel__pet \u00B7 TarvelPet.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = pet(objects, QStringLiteral("pet"), c.manifestName);
        EXPECT_EQ(CardExport::fileName(package, {QStringLiteral("en")}), c.expected);
    }
}

TEST_F(CardExportTest, SavingWritesThePictureAndSaysSo)
{
    chosen = folder.file(QStringLiteral("Pictures/new/Miso card.png"));
    // A cancelled save answers nullopt too, so the file and the event below are what prove that it
    // saved.
    EXPECT_EQ(CardExport::save(card(QStringLiteral("Sample")), environment()), std::nullopt);
    // The manifest's name is offered even when the card prints another.
    EXPECT_EQ(proposed, QStringList({QStringLiteral("Miso \u00B7 TarvelPet.png")}));
    // Three times 428 by 270, the size the guilloche test uses.
    EXPECT_EQ(QImageReader(*chosen).size(), QSize(1284, 810));
    EXPECT_EQ(events, QStringList({QStringLiteral("pet_card_saved")}));
}

TEST_F(CardExportTest, CancelFailureAndNoPicture)
{
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        bool renders;
        // The message for the user, or nullopt when there is nothing to tell. The failing path
        // lies in /proc, where the kernel refuses new files even to root, so the result does not
        // depend on who runs the test.
        std::optional<QString> answer;
        // How often the chooser was asked: 0 with nothing rendered, so rendering comes before the
        // question.
        int offered;
    } cases[] = {
        {"cancelled", std::nullopt, true, std::nullopt, 1},
        {"the write fails", QStringLiteral("/proc/self/fdinfo/Miso.png"), true,
         QStringLiteral("The picture could not be saved. Try another location."), 1},
        {"nothing rendered", folder.file(QStringLiteral("x.png")), false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proposed.clear();
        chosen = c.chosen;
        renders = c.renders;
        EXPECT_EQ(CardExport::save(card(), environment()), c.answer);
        EXPECT_EQ(proposed.size(), c.offered);
        // Events are not cleared between rows, so one sent by an earlier row would still show
        // here.
        EXPECT_TRUE(events.isEmpty());
    }
    // The last row had a path to write to, yet no picture to put there.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("x.png"))));
}

TEST_F(CardExportTest, SharingOpensThePickerWithThePicture)
{
    CardExport::share(card(QStringLiteral("Sample")), environment());
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_EQ(temporary[0].first, QStringLiteral("Miso \u00B7 TarvelPet.png"));
    QImage written;
    ASSERT_TRUE(written.loadFromData(temporary[0].second, "PNG"));
    EXPECT_EQ(written.size(), QSize(1284, 810));
    ASSERT_EQ(picker.shown.size(), 1u);
    // The picker gets the path that writeTemporary returned.
    EXPECT_EQ(picker.shown[0].items.files, QStringList({folder.file(QStringLiteral("private/Miso \u00B7 TarvelPet.png"))}));
    EXPECT_EQ(picker.shown[0].at, QPoint(640, 400));
    EXPECT_EQ(events, QStringList({QStringLiteral("pet_card_shared")}));
}

TEST_F(CardExportTest, SharingDoesNothingWithoutAWindowAPictureOrAFile)
{
    struct Case {
        const char* name;
        bool active;
        bool renders;
        bool writesFail;
        bool opens;
        // The file is written before the picker opens, so a picker that fails still leaves one
        // write; the other rows stop earlier.
        size_t writes;
    } cases[] = {
        {"no active window", false, true, false, true, 0},
        {"nothing rendered", true, false, false, true, 0},
        {"the file cannot be written", true, true, true, true, 0},
        {"the picker does not open", true, true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary.clear();
        active = c.active;
        renders = c.renders;
        writesFail = c.writesFail;
        picker.opens = c.opens;
        CardExport::share(card(), environment());
        EXPECT_EQ(temporary.size(), c.writes);
        EXPECT_TRUE(picker.shown.empty());
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST(CardExportFiles, SharesOfOneNameReplaceEachOtherPrivately)
{
    TempFolder runtime;
    std::optional<QString> first, second;
    {
        // app() and both writes have to run while the variable points at the test's folder, or the
        // files would go elsewhere.
        const ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const CardExportEnvironment app = CardExportEnvironment::app();
        first = app.writeTemporary(QStringLiteral("Miso \u00B7 TarvelPet.png"), "first");
        second = app.writeTemporary(QStringLiteral("Miso \u00B7 TarvelPet.png"), "second");
    }
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_TRUE(first->startsWith(runtime.path() + QStringLiteral("/Tarvel/")));
    QFile file(*second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    // Checks read and write for group and others; the owner's bits are masked out.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

} // namespace
