// Reading and writing a large manifest-shaped document: the path every package load and save takes.
#include "JSONCoding.h"
#include "JSONValue.h"

#include <benchmark/benchmark.h>

using namespace TarvelKit;

// Builds a tree whose size grows in step with `clips`: each clip has 24 frames of four numbers, so
// 256 clips hold 6144 frames.
static JSONValue largeManifest(int clips)
{
    JSONValue::Object look;
    JSONValue::Array clipArray;
    for (int i = 0; i < clips; ++i) {
        JSONValue::Array frames;
        for (int f = 0; f < 24; ++f)
            frames.push_back(JSONValue::Array{f * 64, (i % 8) * 64, 64, 64});
        // Eight clips share a sheet, one row each: clip 9 is on sheet 1 with its frames at y = 64.
        JSONValue::Object clip{
            {"name", QStringLiteral("clip-%1").arg(i)},
            {"sheet", QStringLiteral("look/sheet-%1.png").arg(i / 8)},
            {"frames", frames},
            {"fps", 12},
            {"travel", 0.25 * i},
            {"pose", "stand"},
            {"loop", true},
            {"as", "tarvel:walk"},
        };
        clipArray.push_back(clip);
    }
    look["clips"] = clipArray;
    look["still"] = "look/still.png";
    JSONValue::Object name{{"en", "Black cat"}, {"de", "Schwarze Katze"}, {"zh-Hans", "黑猫"}};
    return JSONValue::Object{{"schema", 2}, {"id", "tarvel/black-cat"}, {"name", name}, {"look", look}};
}

static void BM_ParseManifest(benchmark::State& state)
{
    // The text is made before the loop, so only parsing is timed.
    const QByteArray text = largeManifest(int(state.range(0))).serialized(JSONFormat::file());
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(text));
    // Total bytes over all iterations, from which the library reports a rate that can be compared
    // between the two sizes.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ParseManifest)->Arg(16)->Arg(256);

static void BM_WriteManifestPretty(benchmark::State& state)
{
    const JSONValue tree = largeManifest(int(state.range(0)));
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray out = tree.serialized(JSONFormat::file());
        // The tree does not change, so each pass writes the same number of bytes and the last size
        // stands for all.
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_WriteManifestPretty)->Arg(16)->Arg(256);

// Times the canonical format on the larger tree; it sets no byte count, so only times are
// reported.
static void BM_WriteCanonical(benchmark::State& state)
{
    const JSONValue tree = largeManifest(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.serialized(JSONFormat::canonical()));
}
BENCHMARK(BM_WriteCanonical)->Arg(256);
