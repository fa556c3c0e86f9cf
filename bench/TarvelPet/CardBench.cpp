// The identity card's drawing costs, on a pet with a picture, a cloud number and every fact:
// - the card rendered at scale 3 (1284 × 810, what Save Image, Share and --render-cards write;
//   goal: at most 60 ms);
// - the card painted 432 pixels wide (the pet home page's card; goal: at most 8 ms).
// The model and layout are made once; the pictures, the guilloche, the type and the seal are drawn
// each time, as a page redraw or an export does. Run with the card's faces installed
// (scripts/setup); QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "pets/CardLayout.h"
#include "pets/CardPainter.h"
#include "pets/PetIDCard.h"

#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

std::optional<CardModel> g_model;
std::optional<CardLayout> g_layout;

void prepare(const QString& folder)
{
    const QString root = folder + QStringLiteral("/tarvel__miso");
    QDir().mkpath(root + QStringLiteral("/look"));
    QDir().mkpath(root + QStringLiteral("/source"));
    // A 1,024-pixel picture, like a generated pet's pose.
    QImage picture(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xE0, 0x80, 0x30));
        p.drawEllipse(QRectF(180, 240, 660, 700));
        p.setBrush(QColor(0x40, 0x30, 0x20));
        p.drawEllipse(QRectF(360, 420, 80, 80));
        p.drawEllipse(QRectF(580, 420, 80, 80));
    }
    picture.save(root + QStringLiteral("/look/still.png"));
    QFile cloud(root + QStringLiteral("/source/cloud.json"));
    if (cloud.open(QIODevice::WriteOnly))
        cloud.write(R"({"id": "p1", "code": "CAT-7K3M9Q2W", "adoptedFrom": "Lena"})");
    cloud.close();

    TarvelKit::ObjectManifest manifest = TarvelKit::ObjectManifest::pet(
        TarvelKit::ObjectID(QStringLiteral("tarvel/miso")), TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Miso")}},
        QStringLiteral("stand"), 1, 0);
    manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat"), QStringLiteral("demo")};
    const TarvelKit::ObjectPackage package(root, manifest);
    package.save();
    const TarvelKit::PetCard card(QStringLiteral("cat"), QStringLiteral("Siamese"), {}, TarvelKit::PetCard::Sex::female,
                                  QDateTime(QDate(2021, 3, 1), QTime(12, 0), Qt::UTC), false, std::nullopt);
    g_model = CardModel::make(PetIDCard{package, card, QDateTime(QDate(2024, 12, 24), QTime(12, 0), Qt::UTC),
                                        PetIDCard::Theme::standard(), std::nullopt});
    g_layout = CardLayout::make(*g_model);
}

void BM_RenderCardAtScale3(benchmark::State& state)
{
    for (auto _ : state) {
        QImage card = renderCard(*g_model, *g_layout, 3);
        benchmark::DoNotOptimize(card.constBits());
    }
}

void BM_PaintCard432Wide(benchmark::State& state)
{
    for (auto _ : state) {
        QImage card = CardPainter::layer(*g_model, *g_layout, 432.0 / CardLayout::width);
        benchmark::DoNotOptimize(card.constBits());
    }
}

} // namespace

BENCHMARK(BM_RenderCardAtScale3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintCard432Wide)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    prepare(folder.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
