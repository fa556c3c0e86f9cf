// Decoding the largest reply a page waits for: a "market_list" of 1,000 works (about 1.5 MB),
// from bytes to checked records. Goal: 40 ms or less on one core.
//
//   build/bench/CloudModelsBench --benchmark_min_time=1

#include "cloud/models/CloudWork.h"

#include <benchmark/benchmark.h>

namespace {

// Assembles the reply as JSON text, one object per work, all alike except for the number `i`. A
// count of 0 gives `[]`, a valid empty array.
QByteArray marketList(int count)
{
    QByteArray out = "[";
    // 48 bytes twelve times over, so each work carries a 576-byte description.
    const QByteArray description = QByteArray("A soft cushion for a sunny corner of the ledge. ").repeated(12);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i)
            out += ',';
        // The number is padded to twelve digits so the id keeps the shape of a UUID: 37 ends it in
        // `000000000037`. The name, version id and paths take the number unpadded.
        out += R"({"id":"0b6f3a52-8f7e-4c1a-9d2e-)" + n.rightJustified(12, '0') + R"(","kind":"object",)"
               R"("name":"Cushion )" + n + R"(","description":")" + description + R"(","source_lang":"en",)"
               R"("status":"listed","tags":["soft","home","cosy"],"created_at":"2025-03-01T12:00:00.123456+00:00",)"
               R"("author":{"id":"7c1d2e3f-0000-4000-8000-000000000002","name":"Bo","avatar":"7c1d/avatar.jpg",)"
               R"("official":false,"deleted":false},)"
               R"("adapted_from":{"id":"work-0","name":"Pillow","author_name":"Cy"},)"
               R"("version":{"id":"ver-)" + n + R"(","number":2,"label":"1.0.1","license":"attribution",)"
               R"("status":"active","package":{"store":"supabase","path":"works/)" + n + R"(/2.zip","bytes":20480,)"
               R"("sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},)"
               R"("preview":"works/)" + n + R"(/2.png","capabilities":["sit","sleep"]},)"
               R"("stats":{"installs":1024,"likes":88,"favorites":12,"adaptations":3,"comments":7},)"
               R"("mine":{"liked":true,"favorited":false,"installed":true,"author":false},"category":"furniture"})";
    }
    out += ']';
    return out;
}

void decodeMarketList(benchmark::State& state)
{
    // Built once, outside the timed loop, so that only the decoding is measured.
    const QByteArray reply = marketList(1000);
    for (auto _ : state) {
        // The vector lives for one iteration, so freeing the records is part of the measured time
        // too.
        std::vector<CloudWork> works = decodeCloudReply<std::vector<CloudWork>>(reply);
        benchmark::DoNotOptimize(works.data());
    }
    // A plain counter, reported as the reply's size in bytes and not as a rate.
    state.counters["bytes"] = double(reply.size());
}
BENCHMARK(decodeMarketList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
