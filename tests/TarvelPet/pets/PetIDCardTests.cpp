// What an identity card says: machine lines, facts, number, dates and the missing-value mark.

#include "CardFixtures.h"
#include "pets/PetIDCard.h"

#include "PetCode.h"

#include <gtest/gtest.h>

using namespace cardtest;
using TarvelKit::ObjectID;
using TarvelKit::PetCard;

namespace {

// The missing-value mark. The facts table expects it for species, sex and the two dates, but not
// for the breed, which has wording of its own.
const QString dash = QStringLiteral("\u2014");

// Pads an expected machine line to its full width of 30. "MISO" has 4 letters, so it takes
// fillers(26).
QString fillers(int n)
{
    return QString(n, u'<');
}

// GoogleTest builds a new fixture for each TEST_F, so a cloud record or a tag written in one test
// cannot reach another. Within one test the same miso serves every case. folder is declared before
// miso because miso's initializer asks it for a path.
struct PetIDCardTest : ::testing::Test {
    TempFolder folder;
    TarvelKit::ObjectPackage miso = pet(folder.file(QStringLiteral("Objects")), QStringLiteral("miso"), QStringLiteral("Miso"));

    // Builds a new card from miso as it stands at the call. A test therefore writes the cloud
    // record or changes the manifest tags first and calls this afterwards; a model made earlier is
    // not the one to check.
    CardModel model(PetCard card, std::optional<QDateTime> joined = std::nullopt,
                    std::optional<QString> nameOverride = std::nullopt, const CardContext& context = english())
    {
        return CardModel::texts(PetIDCard{miso, std::move(card), joined, PetIDCard::Theme::standard(), nameOverride},
                                context);
    }
};

// Both lines are 30 characters wide. The first is "PT<TVL<" (7) and the number with its hyphen
// turned into "<": CAT-1A2B3C4D gives 12 more, leaving 11 fillers. The second is the name in Latin
// capitals, where a character that does not become A-Z turns into one filler: "Mr. Ørn 2" gives M,
// R, three fillers for the dot, the space and Ø, then R, N and two fillers for the space and the
// digit. Longer text is cut: "PT<TVL<CAT<" leaves room for 19 characters of a long code.
TEST(PetIDCardText, MachineReadableLines)
{
    struct Case {
        const char* name;
        QString number;
        QString petName;
        QString first;
        QString second;
    } cases[] = {
        {"a number and a plain name", QStringLiteral("CAT-1A2B3C4D"), QStringLiteral("Miso"),
         QStringLiteral("PT<TVL<CAT<1A2B3C4D<<<<<<<<<<<"), QStringLiteral("MISO") + fillers(26)},
        {"diacritics go", QStringLiteral("CAT-1A2B3C4D"), QStringLiteral("Zoë"),
         QStringLiteral("PT<TVL<CAT<1A2B3C4D<<<<<<<<<<<"), QStringLiteral("ZOE") + fillers(27)},
        {"Chinese becomes Latin", QStringLiteral("DOG-00000000"), QStringLiteral("小花"),
         QStringLiteral("PT<TVL<DOG<00000000<<<<<<<<<<<"), QStringLiteral("XIAO<HUA") + fillers(22)},
        {"an empty name", QStringLiteral("PET-ZZZZZZZZ"), QString(), QStringLiteral("PT<TVL<PET<ZZZZZZZZ<<<<<<<<<<<"),
         fillers(30)},
        {"spaces, digits and letters beyond A-Z", QStringLiteral("A-B"), QStringLiteral("Mr. Ørn 2"),
         QStringLiteral("PT<TVL<A<B") + fillers(20), QStringLiteral("MR<<<RN<<") + fillers(21)},
        {"40 letters are cut at 30", QStringLiteral("CAT-ABCDEFGHJKMNPQRSTVWXYZ0123456789"), QString(40, u'm'),
         QStringLiteral("PT<TVL<CAT<ABCDEFGHJKMNPQRSTVW"), QString(30, u'M')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = PetIDCard::machineReadableLines(c.number, c.petName);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[1], c.second);
        // Checked apart from the text, so an expected line typed with the wrong number of fillers
        // is caught as well.
        EXPECT_EQ(lines[0].size(), 30);
        EXPECT_EQ(lines[1].size(), 30);
    }
}

// Day and month have two digits and the year four in each locale; only the order and the separator
// change. UTC is passed in so that the day does not depend on the time zone of the machine running
// the test.
TEST(PetIDCardText, DatesFollowTheLocale)
{
    const QDateTime march = utc(2025, 3, 1);
    struct Case {
        const char* locale;
        const char* expected;
    } cases[] = {{"en_US", "03/01/2025"}, {"de_DE", "01.03.2025"}, {"ja_JP", "2025/03/01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(cardDateText(march, QLocale(QString::fromLatin1(c.locale)), QTimeZone::utc()),
                  QString::fromUtf8(c.expected));
    }
}

// A missing breed reads "Mixed or not sure", while a breed that is set but empty stays empty: the
// two must not be merged. An unknown species id counts as missing. An approximate birthday prints
// an age in whole years, so two and a half years reads "About 2 years old".
TEST_F(PetIDCardTest, FactsInCardOrderWithTheMissingMark)
{
    struct Case {
        const char* name;
        PetCard card;
        std::optional<QDateTime> joined;
        std::vector<QString> values; // Species, Breed, Sex, Born, Joined
    } cases[] = {
        {"nothing known", card(std::nullopt), std::nullopt,
         {dash, QStringLiteral("Mixed or not sure"), dash, dash, dash}},
        {"a species the catalog does not know", card(QStringLiteral("yeti")), std::nullopt,
         {dash, QStringLiteral("Mixed or not sure"), dash, dash, dash}},
        {"unknown sex is a dash; an empty breed prints as it is", card(QStringLiteral("cat"), QString(), PetCard::Sex::unknown),
         std::nullopt, {QStringLiteral("Cat"), QString(), dash, dash, dash}},
        {"everything", card(QStringLiteral("dog"), QStringLiteral("Beagle"), PetCard::Sex::male, utc(2021, 2, 3)),
         utc(2024, 12, 24), {QStringLiteral("Dog"), QStringLiteral("Beagle"), QStringLiteral("Male"),
                             QStringLiteral("02/03/2021"), QStringLiteral("12/24/2024")}},
        {"an approximate birthday two and a half years ago",
         card(QStringLiteral("cat"), std::nullopt, PetCard::Sex::female, utc(2022, 12, 1), true), std::nullopt,
         {QStringLiteral("Cat"), QStringLiteral("Mixed or not sure"), QStringLiteral("Female"),
          QStringLiteral("About 2 years old"), dash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardModel made = model(c.card, c.joined);
        const std::vector<PetIDCard::Field> fields = made.fields();
        // Fatal on purpose: the lines below index fields 0 to 5 and would read past the end of a
        // shorter list.
        ASSERT_EQ(fields.size(), 6u);
        const QStringList keys{QStringLiteral("Species"), QStringLiteral("Breed"), QStringLiteral("Sex"),
                               QStringLiteral("Born"), QStringLiteral("Joined"), QStringLiteral("Number")};
        // Stops before the sixth field, because the table has no value for the number.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(fields[i].key, keys[qsizetype(i)]);
            EXPECT_EQ(fields[i].value, c.values[i]) << fields[i].key.toStdString();
        }
        EXPECT_EQ(fields[5].key, QStringLiteral("Number"));
        // The number is held against the model's own; where that comes from is the next test's
        // matter.
        EXPECT_EQ(fields[5].value, made.number);
    }
}

// The code in cloud.json wins when the record can be read and its code is not empty. In the other
// cases the card falls back to the code computed from species and object id, and never shows a
// blank number.
TEST_F(PetIDCardTest, NumberComesFromTheCloudRecordElseFromTheCode)
{
    const QString computed = TarvelKit::PetCode::make(QStringLiteral("cat"), ObjectID(QStringLiteral("tarvel/miso")));
    struct Case {
        const char* name;
        // No value means no cloud.json at all, which is a different case from a file that cannot
        // be parsed.
        std::optional<QByteArray> cloud;
        QString number;
        std::optional<QString> adoptedFrom;
    } cases[] = {
        {"no record", std::nullopt, computed, std::nullopt},
        {"a record", R"({"id": "p1", "code": "CAT-7K3M9Q2W"})", QStringLiteral("CAT-7K3M9Q2W"), std::nullopt},
        {"an adopted pet", R"({"id": "p1", "code": "CAT-7K3M9Q2W", "adoptedFrom": "Lena"})",
         QStringLiteral("CAT-7K3M9Q2W"), QStringLiteral("Lena")},
        {"a broken record", R"({"id": "p1", "code": )", computed, std::nullopt},
        {"a record without a code", R"({"id": "p1"})", computed, std::nullopt},
        {"an empty code", R"({"id": "p1", "code": ""})", computed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one package folder, so the record left by the case before is deleted
        // first. When there is none, remove just returns false, which is ignored here.
        QFile::remove(miso.root() + QStringLiteral("/source/cloud.json"));
        if (c.cloud)
            writeCloud(miso, *c.cloud);
        const CardModel made = model(card());
        EXPECT_EQ(made.number, c.number);
        EXPECT_EQ(made.link, QStringLiteral("tarvelpet://pet/") + c.number);
        EXPECT_EQ(made.adoptedFrom, c.adoptedFrom);
        QString expectedLine = QStringLiteral("PT<TVL<") + c.number;
        // Eleven characters cover "PT<TVL<" and the first four of the number: CAT-7K3M9Q2W gives
        // "PT<TVL<CAT<". replace changes expectedLine in place, which is why it is not const.
        EXPECT_EQ(made.machineLines[0].left(11), expectedLine.replace(u'-', u'<').left(11));
    }
}

// The second fact changes both its key and its value, so the list keeps its six entries and the
// number stays last.
TEST_F(PetIDCardTest, AdoptedFromTakesTheBreedsPlaceInTheFactsOnly)
{
    writeCloud(miso, R"({"id": "p1", "code": "CAT-7K3M9Q2W", "adoptedFrom": "Lena"})");
    const CardModel made = model(card(QStringLiteral("cat"), QStringLiteral("Siamese")));
    const std::vector<PetIDCard::Field> fields = made.fields();
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[1], (PetIDCard::Field{QStringLiteral("Adopted from"), QStringLiteral("Lena")}));
    // The card's face still prints the breed.
    EXPECT_EQ(made.breed, QStringLiteral("Siamese"));
    // The spoken text is the facts joined as "key: value" in card order, so it follows the swap
    // and does not mention the breed.
    EXPECT_EQ(made.accessibleValue(), QStringLiteral("Species: Cat, Adopted from: Lena, Sex: \u2014, Born: \u2014, "
                                                     "Joined: \u2014, Number: CAT-7K3M9Q2W"));
}

TEST_F(PetIDCardTest, NameOverrideAndLanguages)
{
    EXPECT_EQ(model(card()).name, QStringLiteral("Miso"));
    EXPECT_EQ(model(card(), std::nullopt, QStringLiteral("Sample")).name, QStringLiteral("Sample"));
    // The override has to reach the machine line too, or the card would carry two names. "SAMPLE"
    // has 6 letters, hence 24 fillers.
    EXPECT_EQ(model(card(), std::nullopt, QStringLiteral("Sample")).machineLines[1], QStringLiteral("SAMPLE") + fillers(24));
    CardContext chinese = english();
    // The species name is picked by the languages in the context, with no Translations object in
    // play; the words of the next test come by the other way.
    chinese.languages = {QStringLiteral("zh-Hans-CN")};
    EXPECT_EQ(model(card(), std::nullopt, std::nullopt, chinese).speciesName, QStringLiteral("猫"));
    EXPECT_EQ(model(card()).accessibleName(), QStringLiteral("Pet ID Card, Miso"));
}

TEST_F(PetIDCardTest, TranslatedWordsAndTheDemoTag)
{
    {
        // Made and checked before the translations below exist, so it shows the untranslated
        // words.
        const CardModel plain = model(card());
        EXPECT_EQ(plain.title, QStringLiteral("Pet ID Card"));
        EXPECT_EQ(plain.label(QStringLiteral("Breed")), QStringLiteral("Breed"));
        EXPECT_FALSE(plain.demo);
    }
    // The model is not handed this object; it has to be alive while the model is made and its
    // labels are read.
    Translations chinese({{QStringLiteral("Pet ID Card"), QStringLiteral("宠物身份证")},
                          {QStringLiteral("Breed"), QStringLiteral("品种")},
                          {QStringLiteral("Female"), QStringLiteral("母")}});
    const CardModel translated = model(card(QStringLiteral("cat"), std::nullopt, PetCard::Sex::female));
    EXPECT_EQ(translated.title, QStringLiteral("宠物身份证"));
    EXPECT_EQ(translated.label(QStringLiteral("Breed")), QStringLiteral("品种"));
    // "Sex" is left out of the table above, and a word without a translation comes back unchanged.
    EXPECT_EQ(translated.label(QStringLiteral("Sex")), QStringLiteral("Sex"));
    EXPECT_EQ(translated.sexText, QStringLiteral("母"));
    EXPECT_EQ(translated.fields()[1].key, QStringLiteral("品种"));

    // The tag is added to the manifest in memory and not saved; the next model sees it because it
    // is built from miso itself.
    miso.manifest.tags.push_back(QStringLiteral("demo"));
    EXPECT_TRUE(model(card()).demo);
}

// The link has 28 characters and gives 29 modules a side. With one module of margin on both sides
// that is 31 modules, at 8 pixels each 248 pixels.
TEST(PetIDCardText, QRCodeModulesAreEightPixelsWithAWhiteMargin)
{
    const QImage code = PetIDCard::qrCode(QStringLiteral("tarvelpet://pet/CAT-1A2B3C4D"));
    ASSERT_FALSE(code.isNull());
    // Version 3 (29 modules) and one module of margin each side.
    EXPECT_EQ(code.width(), 31 * 8);
    EXPECT_EQ(code.height(), 31 * 8);
    EXPECT_EQ(code.pixel(3, 3), qRgb(255, 255, 255));
    // The top-left finder pattern's corner module.
    EXPECT_EQ(code.pixel(8, 8), qRgb(0, 0, 0));
    // Pixels 8 to 15 belong to one module, so (8, 8) and (15, 15) are its opposite corners. Both
    // being black shows that it is drawn full size with no blurred edge.
    EXPECT_EQ(code.pixel(15, 15), qRgb(0, 0, 0));
}

} // namespace
