// Extracting a package-sized archive (about 20 MiB, 400 files, half noise and half text each, so
// entries are deflated) with Unzip, side by side with Info-ZIP's `unzip -qq` on the same archive.
// "Extract" extracts into a fresh folder each time, "ExtractOver" over the tree of the previous
// pass, "ExtractAndRemove" times the removal of the fresh tree too. Also reports how far the process's peak resident memory grew during the extractions: it
// stays flat, since entries are streamed through fixed buffers and the archive is read, not mapped.
// bench/unzip-busy-disk runs these on a quiet disk and while another process writes to it.
//
//   build/bench/TarvelKitBench --benchmark_filter=Extract --benchmark_min_time=2
#include "Files.h"
#include "Unzip.h"
#include "ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

using namespace TarvelKit;

namespace {

// One archive for the whole run, in a work folder removed at exit.
struct Fixture {
    Fixture() : folder(temporaryFolder(), QStringLiteral("tarvel-bench-"))
    {
        std::mt19937 random(42);
        const QByteArray text = QByteArray("{\"frame\": [0, 64, 128, 64], \"fps\": 12},\n").repeated(1300);
        for (int i = 0; i < 400; ++i) {
            QByteArray bytes(52000, '\0');
            for (char& c : bytes)
                c = char(random() & 0xFF);
            bytes += text.left(52000);
            const QString path = folder.path() + QStringLiteral("/pkg/look/sheet-%1.bin").arg(i, 3, 10, QChar(u'0'));
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeFileAtomically(path, bytes);
        }
        archive = folder.path() + QStringLiteral("/pkg.tarvel");
        archiveBytes = ZipWriter::writeFolder(folder.path() + QStringLiteral("/pkg"), archive).bytes;
        removeTree(folder.path() + QStringLiteral("/pkg"));
    }
    WorkFolder folder;
    QString archive;
    qint64 archiveBytes = 0;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Peak resident memory of this process in KiB (VmHWM), and a way to start measuring afresh.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void runInfoZip(const QString& archive, const QString& into)
{
    const QByteArray a = QFile::encodeName(archive);
    const QByteArray d = QFile::encodeName(into);
    const char* argv[] = {"unzip", "-qq", "-o", a.constData(), "-d", d.constData(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        throw std::runtime_error("cannot start unzip");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("unzip failed");
}

enum class Pass {
    fresh,     // extract into a new folder; the tree is removed afterwards, untimed
    over,      // extract over the tree the previous pass left, replacing each file
    andRemove, // extract into a new folder and remove the tree, both timed
};

template <class Extract>
void measure(benchmark::State& state, Extract extract, Pass pass)
{
    const bool fresh = pass != Pass::over;
    Fixture& f = fixture();
    const QString out = f.folder.path() + QStringLiteral("/out");
    removeTree(out);
    if (!fresh)
        extract(f.archive, out);
    resetPeak();
    const long before = peakKiB();
    for (auto _ : state) {
        extract(f.archive, out);
        if (pass == Pass::fresh) {
            state.PauseTiming();
            removeTree(out);
            state.ResumeTiming();
        } else if (pass == Pass::andRemove) {
            removeTree(out);
        }
    }
    removeTree(out);
    state.counters["archive_MiB"] = double(f.archiveBytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_growth_KiB"] = double(peakKiB() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.archiveBytes);
}

void extractWithUnzip(const QString& archive, const QString& out)
{
    Unzip::extract(archive, out, Unzip::Limits::shared);
}

void BM_Extract_Unzip(benchmark::State& state) { measure(state, extractWithUnzip, Pass::fresh); }
BENCHMARK(BM_Extract_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Extract_InfoZip(benchmark::State& state) { measure(state, runInfoZip, Pass::fresh); }
BENCHMARK(BM_Extract_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractOver_Unzip(benchmark::State& state) { measure(state, extractWithUnzip, Pass::over); }
BENCHMARK(BM_ExtractOver_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractOver_InfoZip(benchmark::State& state) { measure(state, runInfoZip, Pass::over); }
BENCHMARK(BM_ExtractOver_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractAndRemove_Unzip(benchmark::State& state) { measure(state, extractWithUnzip, Pass::andRemove); }
BENCHMARK(BM_ExtractAndRemove_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractAndRemove_InfoZip(benchmark::State& state) { measure(state, runInfoZip, Pass::andRemove); }
BENCHMARK(BM_ExtractAndRemove_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
