// Rewriting an installed pet through the package replacement, on the main thread, as a taught
// move does: a pet with 8 poses (picture, plate and canvas picture each) and 24 clip sheets, about
// 30 MB, takes one new clip (goal: under 200 ms, flush to disk included).
// - BM_ReplaceWithOneClip: the whole replacement (copy, change, save, validate, flush, exchange,
//   removal of the old folder);
// - BM_CopyAndRemoveOnly: the copy of the folder and its removal without any flush, to tell the
//   copy from the flush (the rest of the replacement is small).
//
// The package lives in a temporary folder beside the system's other temporary files; its files are
// random bytes, so nothing in the way compresses them. Run it on the disk the library lives on.
#include "generation/PackageReplacement.h"

#include <Files.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace TarvelKit;

namespace {

constexpr int poseCount = 8;
constexpr int clipCount = 24;
constexpr qsizetype pictureBytes = 320 * 1024; // a pose picture, plate or canvas picture
constexpr qsizetype sheetBytes = 960 * 1024;   // a clip's sheet

QString g_root; // the installed pet
qint64 g_bytes = 0;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    static quint32 seed = 1;
    QRandomGenerator generator{seed++};
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void write(const QString& relative, qsizetype size)
{
    const QString path = g_root + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    writeFileAtomically(path, randomBytes(size));
    g_bytes += size;
}

Clip loopOn(const QString& pose, const QString& sheet)
{
    return Clip(sheet, {FrameRect(0, 0, 256, 256), FrameRect(256, 0, 256, 256)}, std::nullopt, std::nullopt, 12,
                Clip::Span::loop(pose), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
}

void makePet()
{
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/cat-123abc")),
                                                  LocalizedText{{QStringLiteral("en"), QStringLiteral("Cat")}},
                                                  QStringLiteral("pose0"), 1.2, 0.1);
    write(manifest.look.still, pictureBytes);
    for (int i = 0; i < poseCount; ++i) {
        const QString pose = QStringLiteral("pose%1").arg(i);
        manifest.look.poses[pose] = QStringLiteral("look/poses/%1.png").arg(pose);
        write(manifest.look.poses[pose], pictureBytes);
        write(QStringLiteral("source/plates/%1.png").arg(pose), pictureBytes);
        write(QStringLiteral("source/canvas/%1.png").arg(pose), pictureBytes);
    }
    for (int i = 0; i < clipCount; ++i) {
        const QString sheet = QStringLiteral("look/clips/clip%1.png").arg(i);
        manifest.look.clips[QStringLiteral("clip%1").arg(i)] = loopOn(QStringLiteral("pose%1").arg(i % poseCount), sheet);
        write(sheet, sheetBytes);
    }
    ObjectPackage(g_root, manifest).save();
    const auto problems = errors(ObjectPackage::load(g_root).validate());
    if (!problems.empty())
        throw std::runtime_error(problems.front().description().toStdString());
}

void BM_ReplaceWithOneClip(benchmark::State& state)
{
    const std::vector<MoveCut::Made> clip = {
        {QStringLiteral("clip3"), loopOn(QStringLiteral("pose3"), QStringLiteral("look/clips/clip3.png")),
         randomBytes(sheetBytes)}};
    for (auto _ : state) {
        const ObjectPackage package = ObjectPackage::load(g_root);
        PackageReplacement::replacePackage(package, std::nullopt,
                                           [&](ObjectPackage& staged) { PackageReplacement::installClips(staged, clip); },
                                           {});
    }
    state.counters["MB"] = double(g_bytes) / 1e6;
}

void BM_CopyAndRemoveOnly(benchmark::State& state)
{
    const QString copy = QFileInfo(g_root).path() + QStringLiteral("/.copy");
    for (auto _ : state) {
        copyTree(g_root, copy);
        removeTree(copy);
    }
    state.counters["MB"] = double(g_bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_CopyAndRemoveOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReplaceWithOneClip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_root = folder.filePath(QStringLiteral("me__cat-123abc"));
    try {
        makePet();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "could not make the pet: %s\n", error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
