// Where the identity card puts things, on fixed measures: the card's geometry, the fitting of the
// name, the guilloche and the seal's text.

#include "CardFixtures.h"
#include "pets/CardLayout.h"
#include "pets/CardPrint.h"
#include "pets/CardType.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace cardtest;

namespace {

CardModel sampleModel()
{
    CardModel model;
    model.name = QStringLiteral("Miso");
    model.number = QStringLiteral("CAT-1A2B3C4D");
    model.speciesName = QStringLiteral("Cat");
    model.breed = QStringLiteral("Siamese");
    model.sexText = QStringLiteral("Female");
    model.bornText = QStringLiteral("03/01/2021");
    model.joinedText = QStringLiteral("—");
    model.machineLines = PetIDCard::machineReadableLines(model.number, model.name);
    model.title = QStringLiteral("Pet ID Card");
    model.demoWord = QStringLiteral("Demo");
    for (const char* key : {"Name", "Breed", "Species", "Sex", "Born", "Joined", "Number"})
        model.labels[QString::fromLatin1(key)] = QString::fromLatin1(key);
    model.theme = PetIDCard::Theme::standard();
    return model;
}

FixedMetrics metrics()
{
    FixedMetrics m;
    m.tops = {{QStringLiteral("NAME"), 4}, {QStringLiteral("Miso"), 16}, {QStringLiteral("NUMBER"), 4.2}};
    return m;
}

void expectAt(const CardLayout& layout, const QString& role, double x, double baseline, double alpha = 1)
{
    SCOPED_TRACE(role.toStdString());
    const CardText* text = layout.find(role);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->origin.x(), x, 1e-9);
    EXPECT_NEAR(text->origin.y(), baseline, 1e-9);
    EXPECT_NEAR(text->alpha, alpha, 1e-9);
}

} // namespace

TEST(CardLayout, EnglishCardGeometry)
{
    const FixedMetrics m = metrics();
    const CardLayout layout = CardLayout::make(sampleModel(), m);

    expectAt(layout, QStringLiteral("brand"), 18, 31);
    // 17 characters of 5.1 units and 1.6 of kern each: the title ends at x = 410.
    expectAt(layout, QStringLiteral("title"), 410 - (17 * 5.1 + 17 * 1.6), 31);
    EXPECT_EQ(layout.find(QStringLiteral("title"))->text, QStringLiteral("PET IDENTITY CARD"));
    EXPECT_EQ(layout.find(QStringLiteral("subtitle")), nullptr);
    EXPECT_FALSE(layout.badge);

    EXPECT_EQ(layout.microprint, QRectF(18, 44, 392, 4));
    EXPECT_EQ(layout.photo, QRectF(18, 58, 164, 123));
    EXPECT_EQ(layout.seal, QRectF(352, 58, 58, 58));
    EXPECT_EQ(layout.ghostBox, QRectF(270, 198, 72, 54));
    EXPECT_EQ(layout.qrPlate, QRectF(356, 198, 54, 54));
    EXPECT_EQ(layout.qrImage, QRectF(359, 201, 48, 48));

    // The label's letters start level with the photo's top; the name's 5 units under its baseline.
    expectAt(layout, QStringLiteral("label:Name"), 200, 62, 0.52);
    EXPECT_EQ(layout.find(QStringLiteral("label:Name"))->text, QStringLiteral("NAME"));
    EXPECT_DOUBLE_EQ(layout.nameBaseline, 58 + 4 + 5 + 16);
    expectAt(layout, QStringLiteral("name"), 200, 83);
    // Rows spread from the name to the photo's bottom edge (181), labels 13.5 above their values.
    const double step = (181.0 - 83) / 3;
    EXPECT_DOUBLE_EQ(layout.rowStep, step);
    struct Field {
        const char* key;
        double x;
        int row;
    } fields[] = {{"Breed", 200, 0}, {"Species", 200, 1}, {"Sex", 304, 1}, {"Born", 200, 2}, {"Joined", 304, 2}};
    for (const Field& f : fields) {
        const double value = 181 - step * (2 - f.row);
        expectAt(layout, QStringLiteral("value:") + QLatin1String(f.key), f.x, value);
        expectAt(layout, QStringLiteral("label:") + QLatin1String(f.key), f.x, value - 13.5, 0.52);
    }
    EXPECT_NEAR(layout.find(QStringLiteral("value:Born"))->origin.y(), 181, 1e-9);
    EXPECT_EQ(layout.find(QStringLiteral("value:Breed"))->text, QStringLiteral("Siamese"));
    // The face never shows "Adopted from".
    EXPECT_EQ(layout.find(QStringLiteral("label:Adopted from")), nullptr);

    expectAt(layout, QStringLiteral("label:Number"), 18, 198 + 4.2, 0.52);
    expectAt(layout, QStringLiteral("number"), 18, 223);
    EXPECT_DOUBLE_EQ(layout.find(QStringLiteral("number"))->kern, 1.2);
    expectAt(layout, QStringLiteral("machine1"), 18, 239, 0.62);
    expectAt(layout, QStringLiteral("machine2"), 18, 252, 0.62);
    EXPECT_EQ(layout.find(QStringLiteral("machine2"))->text, QStringLiteral("MISO") + QString(26, u'<'));
}

TEST(CardLayout, TranslatedTitleLabelsAndBadge)
{
    FixedMetrics m = metrics();
    m.tops[QStringLiteral("品种")] = 6.5;
    m.tops[QStringLiteral("BREED")] = 4;
    CardModel model = sampleModel();
    model.title = QStringLiteral("宠物身份证");
    model.labels[QStringLiteral("Breed")] = QStringLiteral("品种");
    model.demo = true;
    const CardLayout layout = CardLayout::make(model, m);

    // Two title lines, both ending at x = 410.
    expectAt(layout, QStringLiteral("title"), 410 - 5 * 6.3, 25);
    expectAt(layout, QStringLiteral("subtitle"), 410 - (17 * 3.48 + 17 * 1.4), 35, 0.52);
    EXPECT_EQ(layout.find(QStringLiteral("title"))->face, CardFace::localTitle);

    // The DEMO badge: its top-left at (116, 18), 5 units of padding across, 2 down.
    ASSERT_TRUE(layout.badge);
    EXPECT_NEAR(layout.badge->left(), 116, 1e-9);
    EXPECT_NEAR(layout.badge->top(), 18, 1e-9);
    EXPECT_NEAR(layout.badge->width(), 4 * 3.48 + 4 * 1 + 10, 1e-9);
    EXPECT_NEAR(layout.badge->height(), 5.8 + 4, 1e-9);
    expectAt(layout, QStringLiteral("badge"), 121, 20 + 0.8 * 5.8);
    EXPECT_EQ(layout.find(QStringLiteral("badge"))->text, QStringLiteral("DEMO"));

    // A translated label: the translation, then the English key 4 units after its width at 80 %.
    const CardText* label = layout.find(QStringLiteral("label:Breed"));
    const CardText* key = layout.find(QStringLiteral("labelKey:Breed"));
    ASSERT_TRUE(label && key);
    EXPECT_EQ(label->text, QStringLiteral("品种"));
    EXPECT_EQ(label->face, CardFace::label);
    EXPECT_EQ(key->text, QStringLiteral("BREED"));
    EXPECT_NEAR(key->origin.x(), 200 + 2 * 6 * 0.72 + 4, 1e-9);
    EXPECT_NEAR(key->alpha, 0.52 * 0.8, 1e-9);
    EXPECT_NEAR(key->origin.y(), label->origin.y(), 1e-9);
    // The translation's glyphs are taller than the key's: they set the cap height.
    EXPECT_DOUBLE_EQ(labelCapHeight(QStringLiteral("Breed"), QStringLiteral("品种"), m), 6.5);
    EXPECT_DOUBLE_EQ(labelCapHeight(QStringLiteral("Breed"), QStringLiteral("Breed"), m), 4);
}

TEST(CardLayout, PicturesAreFittedIntoTheirBoxes)
{
    struct Case {
        const char* name;
        QSize picture;
        QRectF photo;
        QRectF ghost;
    } cases[] = {
        {"square", QSize(64, 64), QRectF(50, 70, 100, 100), QRectF(279, 198, 54, 54)},
        {"wide: centred in the photo, on the ghost box's bottom", QSize(128, 64), QRectF(32, 86, 136, 68),
         QRectF(270, 216, 72, 36)},
        {"tall", QSize(50, 100), QRectF(75, 70, 50, 100), QRectF(292.5, 198, 27, 54)},
    };
    const FixedMetrics m = metrics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardModel model = sampleModel();
        model.picture = QImage(c.picture, QImage::Format_ARGB32_Premultiplied);
        const CardLayout layout = CardLayout::make(model, m);
        ASSERT_TRUE(layout.picture && layout.ghost);
        EXPECT_EQ(*layout.picture, c.photo);
        EXPECT_EQ(*layout.ghost, c.ghost);
    }
    EXPECT_FALSE(CardLayout::make(sampleModel(), m).picture);
    EXPECT_FALSE(CardLayout::make(sampleModel(), m).ghost);
}

TEST(CardLayout, TypeLineFitsShrinksThenElides)
{
    FixedMetrics m; // 13.8 units a character at the name's size
    struct Case {
        const char* name;
        QString text;
        double width;
        QString shown;
        double scale;
    } cases[] = {
        {"fits", QStringLiteral("Miso"), 144, QStringLiteral("Miso"), 1},
        {"exactly fits", QString(10, u'x'), 138, QString(10, u'x'), 1},
        {"shrinks", QString(20, u'x'), 144, QString(20, u'x'), 144.0 / 276},
        {"shrinks to exactly half", QString(20, u'x'), 138, QString(20, u'x'), 0.5},
        {"elides at half size", QString(30, u'x'), 144, QString(19, u'x') + QStringLiteral("\u2026"), 0.5},
        {"nothing but the ellipsis fits", QString(30, u'x'), 10, QStringLiteral("\u2026"), 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TypeLine line = fitTypeLine(c.text, CardFace::name, 0, c.width, m);
        EXPECT_EQ(line.text, c.shown);
        EXPECT_NEAR(line.scale, c.scale, 1e-9);
    }
    // Letter spacing does not shrink: the first guess is corrected until the line fits.
    const TypeLine spaced = fitTypeLine(QString(20, u'x'), CardFace::name, 1, 144, m);
    EXPECT_LE(m.advance(spaced.text, CardFace::name, 1, spaced.scale), 144 + 1e-9);
    EXPECT_GE(spaced.scale, minimumLineScale);
    // Elision never splits a character made of several code points.
    const QString accented = QString(QStringLiteral("e\u0301")).repeated(40);
    const TypeLine cut = fitTypeLine(accented, CardFace::name, 0, 144, m);
    EXPECT_TRUE(cut.text.endsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(cut.text.chopped(1).endsWith(QStringLiteral("\u0301")));
}

TEST(CardPrint, GuillocheGeometry)
{
    const std::vector<CardPrint::Curve> curves = CardPrint::guilloche(428, 270);
    ASSERT_EQ(curves.size(), 50u);
    for (size_t i = 0; i < 44; ++i) {
        EXPECT_FALSE(curves[i].closed);
        EXPECT_EQ(curves[i].points.size(), 215);
        EXPECT_DOUBLE_EQ(curves[i].lineWidth, 0.32);
        EXPECT_DOUBLE_EQ(curves[i].points.back().x(), 428);
    }
    // The first wave starts on y = 32.4 (both sines are 0 there); the 22nd sits on 259.2.
    EXPECT_NEAR(curves[0].points.front().y(), 32.4, 1e-9);
    EXPECT_NEAR(curves[21].points.front().y(), 259.2 + 6.6 * std::sin(0.42 * 21), 1e-9);
    EXPECT_NEAR(curves[22].points.front().y(), 32.4 + 6.6 * std::sin(1.7), 1e-9);
    for (size_t i = 44; i < 50; ++i) {
        EXPECT_TRUE(curves[i].closed);
        EXPECT_EQ(curves[i].points.size(), 901);
        EXPECT_NEAR(curves[i].points.front().x(), curves[i].points.back().x(), 1e-9);
        EXPECT_NEAR(curves[i].points.front().y(), curves[i].points.back().y(), 1e-9);
    }
    // The rosette is centred on the seal (381, 87): its first curve starts 40.7 to the right.
    EXPECT_NEAR(curves[44].points.front().x(), 421.7, 1e-9);
    EXPECT_NEAR(curves[44].points.front().y(), 87, 1e-9);
    EXPECT_DOUBLE_EQ(curves[44].lineWidth, 0.35);
    // The first ring starts 32.5 out; both rings are 0.3 wide.
    EXPECT_NEAR(curves[48].points.front().x(), 381 + 32.5, 1e-9);
    EXPECT_DOUBLE_EQ(curves[48].lineWidth, 0.3);
    EXPECT_DOUBLE_EQ(curves[49].lineWidth, 0.3);
}

TEST(CardPrint, SealTextRunsClockwiseEvenly)
{
    const QStringList characters = CardPrint::characters(CardPrint::sealText);
    ASSERT_EQ(characters.size(), 36);
    EXPECT_EQ(characters.first(), QStringLiteral("T"));
    EXPECT_EQ(characters.at(10), QStringLiteral("\u2726"));
    EXPECT_DOUBLE_EQ(CardPrint::characterAngle(0, 36), 0);
    EXPECT_DOUBLE_EQ(CardPrint::characterAngle(1, 36), 10);
    EXPECT_DOUBLE_EQ(CardPrint::characterAngle(35, 36), 350);
    // A flag of two code points is one character.
    EXPECT_EQ(CardPrint::characters(QStringLiteral("a\U0001F1EB\U0001F1F7b")).size(), 3);
    EXPECT_EQ(CardPrint::microprintText().size(), 23 * 12);
}

TEST(CardPrint, GhostPixelsAreGreyInkAtFourteenPercent)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 255, 255, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 255));
    picture.setPixel(2, 0, qRgba(128, 128, 128, 100));
    const QColor ink(22, 23, 26);
    const QImage ghost = CardPrint::ghostPixels(picture, ink).convertToFormat(QImage::Format_ARGB32);
    // White: contrast keeps it at 1, so the ink itself at 14 % of full alpha.
    EXPECT_EQ(qAlpha(ghost.pixel(0, 0)), 36);
    EXPECT_NEAR(qRed(ghost.pixel(0, 0)), 22, 2);
    // Black stays black (0 × ink), at 14 %.
    EXPECT_EQ(qAlpha(ghost.pixel(1, 0)), 36);
    EXPECT_EQ(qRed(ghost.pixel(1, 0)), 0);
    // Alpha is 14 % of the picture's own.
    EXPECT_EQ(qAlpha(ghost.pixel(2, 0)), 14);
}

TEST(CardPrint, LineScreenCoverage)
{
    struct Case {
        double from, to, coverage;
    } cases[] = {
        {0, 0.7, 1},         // one bar
        {0.7, 1.2, 0},       // one gap
        {0, 1.2, 0.7 / 1.2}, // a bar and a gap
        {0.35, 0.95, 0.35 / 0.6},
        {1.2, 1.55, 1},      // inside the second bar
        {-0.5, 0.5, 0.5},    // nothing above the picture's top
        {1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CardPrint::screenCoverage(c.from, c.to), c.coverage, 1e-12) << c.from << "…" << c.to;
}
