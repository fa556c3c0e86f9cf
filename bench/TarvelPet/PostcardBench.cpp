// Drawing a visit's postcard as the social store does when a guest leaves, on the main thread:
// two pets with 1024 × 768 stills read from their packages (goal: at most 60 ms a postcard), the
// host's picture kept from the postcard before and, apart, read anew.
#include "social/Postcard.h"

#include "ObjectPackage.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

TarvelKit::ObjectPackage benchPet(const QString& root, const QString& name, QColor colour)
{
    QDir().mkpath(root);
    QImage still(1024, 768, QImage::Format_ARGB32);
    still.fill(Qt::transparent);
    {
        QPainter painter(&still);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(200, 150, 624, 560));
    }
    still.save(root + QStringLiteral("/still.png"));
    TarvelKit::ObjectManifest manifest(TarvelKit::ObjectID(QStringLiteral("me/") + name.toLower()),
                                       TarvelKit::LocalizedText{{"en", name}}, TarvelKit::Look());
    manifest.look.still = QStringLiteral("still.png");
    manifest.tags.push_back(QStringLiteral("pet"));
    TarvelKit::ObjectPackage package(root, manifest);
    package.save();
    return package;
}

void BM_MakePostcard(benchmark::State& state)
{
    QTemporaryDir folder;
    const TarvelKit::ObjectPackage guest = benchPet(folder.filePath(QStringLiteral("miso")), QStringLiteral("Miso"),
                                                    QColor(0xE0, 0x90, 0x40));
    const TarvelKit::ObjectPackage host = benchPet(folder.filePath(QStringLiteral("pip")), QStringLiteral("Pip"),
                                                   QColor(0x40, 0x40, 0x48));
    const QDateTime date = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        std::optional<QImage> card = Postcard::makePostcard(guest, host, date, {QStringLiteral("en")});
        if (!card)
            state.SkipWithError("no postcard");
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(BM_MakePostcard)->Unit(benchmark::kMillisecond);

// The same with a host whose still changed since the last postcard, so that both stills are
// decoded: the first postcard of a session, or one after the host was drawn anew.
void BM_MakePostcardHostChanged(benchmark::State& state)
{
    QTemporaryDir folder;
    const TarvelKit::ObjectPackage guest = benchPet(folder.filePath(QStringLiteral("miso")), QStringLiteral("Miso"),
                                                    QColor(0xE0, 0x90, 0x40));
    const TarvelKit::ObjectPackage host = benchPet(folder.filePath(QStringLiteral("pip")), QStringLiteral("Pip"),
                                                   QColor(0x40, 0x40, 0x48));
    const QDateTime date = QDateTime::currentDateTimeUtc();
    QFile still(folder.filePath(QStringLiteral("pip/still.png")));
    if (!still.open(QIODevice::ReadWrite)) {
        state.SkipWithError("no still");
        return;
    }
    QDateTime touched(QDate(2026, 1, 1), QTime(0, 0));
    for (auto _ : state) {
        state.PauseTiming();
        touched = touched.addSecs(1);
        still.setFileTime(touched, QFileDevice::FileModificationTime);
        state.ResumeTiming();
        std::optional<QImage> card = Postcard::makePostcard(guest, host, date, {QStringLiteral("en")});
        if (!card)
            state.SkipWithError("no postcard");
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(BM_MakePostcardHostChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
