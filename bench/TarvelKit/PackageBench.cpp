// Loading, validating and saving a large package: what the library, the archive packer and the pet
// generation engine do with every package they touch.
#include "Files.h"
#include "ObjectPackage.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

using namespace TarvelKit;

namespace {

// Measures load, validate and save, one by one and chained, on a single synthetic package kept on
// disk. The package is built on the first call to generated(), which each benchmark makes before
// its timed loop, so building it stays out of the results. The benchmarks share that folder, and a
// save leaves its result there for whatever runs next.
constexpr int poseCount = 40;
constexpr int clipCount = 300;

// A pet-like package folder: 40 poses, 300 clips on 38 sprite sheets, a few unknown keys, and a
// picture file for every path the manifest names.
class GeneratedPackage {
public:
    GeneratedPackage()
    {
        // Throwing here leaves the static in generated() unbuilt, so a later call would try again.
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        QDir(m_dir.path()).mkpath("look/poses");
        QDir(m_dir.path()).mkpath("look/clips");

        Look look(QStringLiteral("look/still.png"), {Motion::breathe, Motion::sway}, {}, {});
        // The content is just the three letters "png", so these files stand for presence, not for
        // picture decoding.
        auto put = [this](const QString& relative) { writeFileAtomically(m_dir.path() + u'/' + relative, "png"); };
        put(look.still);
        for (int p = 0; p < poseCount; ++p) {
            const QString path = QStringLiteral("look/poses/pose-%1.png").arg(p);
            look.poses.emplace(QStringLiteral("pose-%1").arg(p), path);
            put(path);
        }
        // Rounds up, since 300 clips at 8 per sheet fill 37 sheets and leave 4 clips for one more.
        // It must agree with the c / 8 in the clip's path below.
        for (int s = 0; s < (clipCount + 7) / 8; ++s)
            put(QStringLiteral("look/clips/sheet-%1.png").arg(s));
        for (int c = 0; c < clipCount; ++c) {
            std::vector<FrameRect> frames, places;
            std::vector<double> advance;
            for (int f = 0; f < 24; ++f) {
                // Each clip has its own row of its sheet: clip 299 is on sheet 37, row 3, so y =
                // 192.
                frames.emplace_back(f * 64, (c % 8) * 64, 60, 62);
                // Offset (2, 1) keeps the 60 by 62 frame inside the 64 by 64 frame size given to
                // the clip.
                places.emplace_back(2, 1, 60, 62);
                // The condition is the one that picks a moving span below, so clips that hold or
                // change a pose advance by 0.
                advance.push_back(c % 3 == 0 ? 0.01 * f : 0);
            }
            const QString from = QStringLiteral("pose-%1").arg(c % poseCount);
            // The modulo wraps the last pose to the first: clip 119 is a transition from pose-39
            // to pose-0.
            const QString to = QStringLiteral("pose-%1").arg((c + 1) % poseCount);
            const auto span = c % 3 == 0 ? Clip::Span::loop(QStringLiteral("moving:walk-%1").arg(c))
                              : c % 3 == 1 ? Clip::Span::loop(from)
                                           : Clip::Span::transition(from, to);
            look.clips.emplace(QStringLiteral("clip-%1").arg(c),
                               Clip(QStringLiteral("look/clips/sheet-%1.png").arg(c / 8), frames, FrameSize(64, 64),
                                    places, 24, span, std::nullopt, advance, Term::walk, c % 5 == 0, std::nullopt));
        }

        ObjectManifest manifest(ObjectID("me/mochi-a1b2c3"), LocalizedText{{"en", "Mochi"}, {"de", "Mochi"}}, look);
        manifest.style = QStringLiteral("tarvel.plush@1");
        manifest.tags = {QStringLiteral("pet")};
        manifest.actions.emplace("pet", Action(Command::parsing("react:happy"), LocalizedText{{"en", "Pet"}}, false));
        manifest.interaction.primary = QStringLiteral("pet");
        manifest.interaction.menu = {QStringLiteral("pet")};

        // Keys of a later version at several depths, so that the overlay has work to do.
        JSONValue tree = toJSON(manifest);
        // References, not copies: the edits below have to land in tree itself, which is what gets
        // serialized at the end.
        auto& top = *tree.object();
        top["generatedBy"] = JSONValue::Object{{"engine", "forge"}, {"steps", JSONValue::Array{1, 2, 3}}};
        auto& clips = *(*top["look"].object())["clips"].object();
        for (auto& [name, clip] : clips)
            (*clip.object())["quality"] = 0.5;
        writeFileAtomically(m_dir.path() + QStringLiteral("/manifest.json"), tree.serialized(JSONFormat::file()));
    }

    QString path() const { return m_dir.path(); }

private:
    // Deletes the folder when destroyed, so path() is good just as long as this object lives.
    QTemporaryDir m_dir;
};

const GeneratedPackage& generated()
{
    // Built once and kept until the program exits, which keeps the folder on disk for the whole
    // run.
    static const GeneratedPackage package;
    return package;
}

} // namespace

static void BM_PackageLoad(benchmark::State& state)
{
    const QString folder = generated().path();
    for (auto _ : state)
        benchmark::DoNotOptimize(ObjectPackage::load(folder));
}
BENCHMARK(BM_PackageLoad)->Unit(benchmark::kMillisecond);

static void BM_PackageValidate(benchmark::State& state)
{
    const ObjectPackage package = ObjectPackage::load(generated().path());
    for (auto _ : state) {
        const auto issues = package.validate();
        // Lesser issues pass; an error marks the run as failed, so a time is not reported for a
        // package that was rejected. The check itself is timed too.
        if (!errors(issues).empty())
            state.SkipWithError("the generated package does not validate");
        benchmark::DoNotOptimize(issues);
    }
}
BENCHMARK(BM_PackageValidate)->Unit(benchmark::kMillisecond);

static void BM_PackageSave(benchmark::State& state)
{
    const ObjectPackage package = ObjectPackage::load(generated().path());
    for (auto _ : state)
        package.save();
}
BENCHMARK(BM_PackageSave)->Unit(benchmark::kMillisecond);

static void BM_PackageLoadValidateSave(benchmark::State& state)
{
    const QString folder = generated().path();
    for (auto _ : state) {
        // From the second pass on, this loads what the previous pass saved.
        ObjectPackage package = ObjectPackage::load(folder);
        benchmark::DoNotOptimize(package.validate());
        package.save();
    }
    // Read after the loop, so it is untimed and gives the manifest's size as the last save left
    // it.
    state.counters["manifestBytes"] = double(readFile(folder + QStringLiteral("/manifest.json")).size());
}
BENCHMARK(BM_PackageLoadValidateSave)->Unit(benchmark::kMillisecond);
