// The identity card drawn with the real faces: the picture's size and corners, pixel probes, the
// QR code read back, renders that differ in one thing changing only where that thing is, and the
// page item drawing the same card. Renders are kept in the build folder (card-renders/).

#include "CardFixtures.h"
#include "QmlHarness.h"
#include "pets/CardPainter.h"
#include "pets/PetIDCardItem.h"

#include <QDir>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <opencv2/objdetect.hpp>
#include <zbar.h>

using namespace cardtest;
using TarvelKit::PetCard;

namespace {

constexpr double scale = 3;

QString artefact(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/card-renders");
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

QImage rendered(const PetIDCard& card, const QString& keepAs, const CardContext& context = english())
{
    CardModel model = CardModel::make(card, context);
    // As a card saved to a file: its picture waited for.
    if (model.picture.isNull())
        model.picture = awaitedCardPicture(card.package);
    QImage image = renderCard(model, CardLayout::make(model), scale).convertToFormat(QImage::Format_ARGB32);
    if (!keepAs.isEmpty())
        image.save(artefact(keepAs));
    return image;
}

// The pixel under a card point.
QRgb at(const QImage& image, double x, double y)
{
    return image.pixel(int(x * scale), int(y * scale));
}

void expectNear(QRgb pixel, QColor expected, int tolerance)
{
    EXPECT_NEAR(qRed(pixel), expected.red(), tolerance);
    EXPECT_NEAR(qGreen(pixel), expected.green(), tolerance);
    EXPECT_NEAR(qBlue(pixel), expected.blue(), tolerance);
}

// The QR code on the card's plate: found by OpenCV's detector, its text read by zbar. Empty when
// either fails.
std::string decodeQR(const QImage& card)
{
    // The plate, with a wide white border for the quiet zone.
    const QImage plate = card.copy(int(356 * scale), int(198 * scale), int(54 * scale), int(54 * scale))
                             .convertToFormat(QImage::Format_Grayscale8);
    constexpr int border = 60;
    const int width = plate.width() + 2 * border, height = plate.height() + 2 * border;
    std::vector<uchar> pixels(size_t(width * height), 255);
    for (int y = 0; y < plate.height(); ++y)
        std::memcpy(pixels.data() + size_t((y + border) * width + border), plate.constScanLine(y), size_t(plate.width()));

    cv::QRCodeDetector detector;
    std::vector<cv::Point2f> corners;
    if (!detector.detect(cv::Mat(height, width, CV_8UC1, pixels.data()), corners) || corners.size() != 4)
        return {};

    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(unsigned(width), unsigned(height), "Y800", pixels.data(), unsigned(pixels.size()));
    if (scanner.scan(image) <= 0)
        return {};
    return image.symbol_begin()->get_data();
}

// Every pixel that differs between two renders lies inside one of the card rectangles; answers
// how many pixels differ.
int differencesOutside(const QImage& a, const QImage& b, const std::vector<QRectF>& allowed, int* inside = nullptr)
{
    int outside = 0, within = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d <= 1)
                continue;
            const QPointF point((x + 0.5) / scale, (y + 0.5) / scale);
            const bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const QRectF& r) { return r.contains(point); });
            ok ? ++within : ++outside;
        }
    }
    if (inside)
        *inside = within;
    return outside;
}

struct CardRenderTest : ::testing::Test {
    TempFolder folder;
    QString objects = folder.file(QStringLiteral("Objects"));
    TarvelKit::ObjectPackage miso = pet(objects, QStringLiteral("miso"), QStringLiteral("Miso"));
    TarvelKit::ObjectPackage bare = pet(objects, QStringLiteral("bare"), QStringLiteral("Miso"),
                                        {QStringLiteral("pet"), QStringLiteral("cat")}, QImage());

    PetIDCard card(const TarvelKit::ObjectPackage& package, std::optional<QString> nameOverride = std::nullopt)
    {
        return PetIDCard{package,
                         cardtest::card(QStringLiteral("cat"), QStringLiteral("Siamese"), PetCard::Sex::female,
                                        utc(2021, 3, 1)),
                         utc(2024, 12, 24), PetIDCard::Theme::standard(), std::move(nameOverride)};
    }
};

TEST(CardFaces, TheShippedFacesAtFractionalSizes)
{
    for (CardFace face : {CardFace::brand, CardFace::title, CardFace::name, CardFace::value, CardFace::number,
                          CardFace::machine, CardFace::microprint}) {
        const CardFaceSpec& spec = cardFaceSpec(face);
        SCOPED_TRACE(spec.family.toStdString());
        const QFont font = cardFont(face, 0);
        EXPECT_EQ(QFontInfo(font).family(), spec.family);
        // A 23-point face is 23 card units to the em, 5.8 is 5.8: nothing rounded to whole pixels.
        EXPECT_NEAR(QRawFont::fromFont(font).pixelSize() / fontUnits, spec.size, 0.006);
    }
    // A Chinese name takes its characters from the name's cascade face, in its Black weight.
    QTextLayout layout(QStringLiteral("Mi小花"), cardFont(CardFace::name, 0));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName() + u'/' + run.rawFont().styleName();
    faces.sort();
    EXPECT_EQ(faces, QStringList({QStringLiteral("Noto Serif CJK SC Black/Black"), QStringLiteral("TeX Gyre Adventor/Bold")}));
}

TEST_F(CardRenderTest, APictureOfTheWholeCard)
{
    writeCloud(miso, R"({"id": "p1", "code": "CAT-7K3M9Q2W"})");
    const QImage image = rendered(card(miso), QStringLiteral("card-miso"));
    ASSERT_EQ(image.size(), QSize(1284, 810));
    EXPECT_EQ(image.dotsPerMeterX(), 2835);
    // Rounded corners are transparent; the card itself is opaque.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1283, 0), QPoint(0, 809), QPoint(1283, 809)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    EXPECT_EQ(qAlpha(image.pixel(642, 405)), 255);
    // The paper, between its two colours, above the guilloche.
    const QRgb paper = at(image, 60, 8);
    EXPECT_GE(qRed(paper), 241 - 4);
    EXPECT_LE(qRed(paper), 252 + 4);
    // The QR plate's white margin, and the code itself read back.
    expectNear(at(image, 357.5, 214), Qt::white, 2);
    EXPECT_EQ(decodeQR(image), "tarvelpet://pet/CAT-7K3M9Q2W");

    // Without a picture the photo block shows only its gradient.
    const QImage empty = rendered(card(bare), QStringLiteral("card-no-picture"));
    expectNear(at(empty, 24, 64), QColor(244, 244, 242), 4);
    expectNear(at(empty, 100, 120), QColor(236, 236, 233), 4);
    // The computed number is in the code as well.
    const CardModel model = CardModel::texts(card(bare), english());
    EXPECT_EQ(decodeQR(empty), ("tarvelpet://pet/" + model.number).toStdString());
}

TEST_F(CardRenderTest, EachDifferenceStaysInItsPlace)
{
    const QImage plain = rendered(card(bare), {});
    const CardLayout layout = CardLayout::make(CardModel::make(card(bare), english()));
    const double descent = FontCardMetrics::shared().descent(CardFace::name);

    struct Case {
        const char* name;
        std::function<PetIDCard()> variant;
        std::vector<QRectF> allowed;
        bool changes;
    } cases[] = {
        // The same pet (so the same number) with its picture.
        {"a picture: the photo and the ghost", [&] { return card(TarvelKit::ObjectPackage(miso.root(), bare.manifest)); },
         {QRectF(18, 58, 164, 123), QRectF(270, 198, 72, 54)}, true},
        {"tagged demo: the badge", [&] {
             TarvelKit::ObjectPackage demo = bare;
             demo.manifest.tags.push_back(QStringLiteral("demo"));
             return card(demo);
         },
         {QRectF(115, 17, 60, 13)}, true},
        // A name as tall as the manifest name, so the rows below keep their places.
        {"a name override: the name and machine line 2", [&] { return card(bare, QStringLiteral("Mimi")); },
         {QRectF(199, 58, 146, layout.nameBaseline + descent - 58), QRectF(17, 244, 170, 11)}, true},
        {"adopted from: nothing on the face", [&] {
             writeCloud(bare, R"({"id": "p1", "code": ")" + CardModel::texts(card(bare), english()).number.toUtf8()
                                  + R"(", "adoptedFrom": "Lena"})");
             return card(bare);
         },
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage other = rendered(c.variant(), QStringLiteral("card-variant-") + QString::fromLatin1(c.name).section(u':', 0, 0).replace(u' ', u'-'));
        int inside = 0;
        EXPECT_EQ(differencesOutside(plain, other, c.allowed, &inside), 0);
        EXPECT_EQ(inside > 0, c.changes) << inside;
    }
}

TEST_F(CardRenderTest, TranslatedCardWithAChineseName)
{
    Translations chinese({{QStringLiteral("Pet ID Card"), QStringLiteral("宠物身份证")},
                          {QStringLiteral("Breed"), QStringLiteral("品种")},
                          {QStringLiteral("Name"), QStringLiteral("名字")}});
    const QImage image = rendered(card(miso, QStringLiteral("小花")), QStringLiteral("card-chinese"));
    ASSERT_EQ(image.size(), QSize(1284, 810));
    const CardModel model = CardModel::make(card(miso, QStringLiteral("小花")), english());
    EXPECT_EQ(model.machineLines[1], QStringLiteral("XIAO<HUA") + QString(22, u'<'));
    // The two-line title stays in the header band, the name below the label.
    const CardLayout layout = CardLayout::make(model);
    EXPECT_LT(layout.find(QStringLiteral("title"))->origin.x(), 410);
    EXPECT_GT(layout.nameBaseline, 58 + layout.nameCap);
    EXPECT_EQ(decodeQR(image), ("tarvelpet://pet/" + model.number).toStdString());
}

TEST_F(CardRenderTest, ThePageItemDrawsTheSameCard)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText("import TarvelPet\nPetIDCardItem { objectName: \"card\"; width: 432; height: 272 }"))
        << harness.errors().toStdString();
    auto* item = qobject_cast<PetIDCardItem*>(harness.item(QStringLiteral("card")));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->hasCard());
    item->setCard(card(miso));
    EXPECT_TRUE(item->hasCard());
    EXPECT_TRUE(item->accessibleName().endsWith(QStringLiteral(", Miso")));
    EXPECT_TRUE(item->accessibleValue().contains(QStringLiteral("Sex: Female")));

    const QImage shot = harness.grab(artefact(QStringLiteral("card-item-432"))).convertToFormat(QImage::Format_ARGB32);
    const CardModel model = CardModel::make(card(miso));
    const QImage expected = CardPainter::layer(model, CardLayout::make(model), 432.0 / 428).convertToFormat(QImage::Format_ARGB32);
    ASSERT_GE(shot.width(), 432);
    int off = 0;
    for (int y = 8; y < 264; y += 3) {
        for (int x = 8; x < 424; x += 3) {
            const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 || std::abs(qBlue(a) - qBlue(b)) > 3)
                ++off;
        }
    }
    EXPECT_EQ(off, 0);
}

} // namespace
