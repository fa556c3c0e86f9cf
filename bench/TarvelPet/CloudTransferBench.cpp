// The client's memory while it moves a large file up and down: signs in to a running
// tarvel-fake-cloud, uploads a file of the given size, downloads it back, and prints the peak
// growth of its resident memory over the level before each transfer. Run by bench/cloud-transfer.
//
//   CloudTransferBench --url URL --key KEY --codes LOG [--mib N] [--folder DIR]
//
// LOG is the fake's output, where it prints the sign-in codes.

#include "BenchProcess.h"
#include "FakeCloudSignIn.h"
#include "RunTask.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include <QCoro/QCoroTask>

namespace {

// The SHA-256 of a file in hex. The hash reads from the open file piece by piece, so a large file
// is never held in memory whole.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const FakeCloudOptions fake;
    const QCommandLineOption mib("mib", "File size in MiB.", "N", "256");
    parser.addOptions(fake.all());
    parser.addOption(mib);
    parser.process(app);

    CloudConfig config({parser.value(fake.url), parser.value(fake.key), {}, {}}, {}, {});
    FakeKeychain keychain;
    CloudClient client(config, Clock::system(), keychain);
    const QString email = QStringLiteral("bench@example.com");
    try {
        // The order matters: the code can be looked up in the log only after it has been
        // requested, and the session it yields supplies the user id that starts the upload path.
        runTask(client.sendCode(email, true));
        const QString code = fakeCloudCode(parser.value(fake.codes), email);
        const CloudSession session = runTask(client.verify(email, code));

        // Removed with both files when the `try` block is left, also by an exception.
        QTemporaryDir folder(parser.value(fake.folder) + "/tarvel-bench-XXXXXX");
        const QString source = folder.filePath("up.bin");
        const QString back = folder.filePath("down.bin");
        {
            // The inner scope closes the file, which flushes its buffered writes before the upload
            // reads it.
            QFile file(source);
            file.open(QIODevice::WriteOnly);
            QByteArray chunk(1 << 20, '\0');
            for (int i = 0; i < parser.value(mib).toInt(); ++i) {
                // Marks every 4096th byte with the chunk's number modulo 256, as `j` is a multiple
                // of 256: chunk 3 carries 3, and so does chunk 259.
                for (int j = 0; j < chunk.size(); j += 4096)
                    chunk[j] = char(i + j);
                file.write(chunk);
            }
        }
        const qint64 mibCount = parser.value(mib).toInt();
        const QString path = session.userId + "/bench/up.bin";

        const qint64 beforeUp = statusKiB("VmRSS:");
        // Without this the peak would still hold whatever came earlier, such as sign-in and
        // writing the file.
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        runTask(client.upload("pet-vault", path, source, "application/octet-stream"));
        const double upSeconds = timer.elapsed() / 1000.0;
        const qint64 peakUp = statusKiB("VmHWM:");

        // A new baseline, so memory still resident after the upload is not counted as the
        // download's growth.
        const qint64 beforeDown = statusKiB("VmRSS:");
        resetPeak();
        timer.restart();
        // MiB to bytes, in 64 bits: 256 becomes 268435456, and 2048 or more does not overflow.
        runTask(client.download("pet-vault", path, back, mibCount << 20));
        const double downSeconds = timer.elapsed() / 1000.0;
        const qint64 peakDown = statusKiB("VmHWM:");

        // Hashed after the last peak reading, so this work stays out of the figures.
        const bool same = fileHash(source) == fileHash(back);
        // KiB to MiB: 40960 before and a peak of 51200 give 10.0.
        const double growUp = (peakUp - beforeUp) / 1024.0;
        const double growDown = (peakDown - beforeDown) / 1024.0;
        std::printf("file: %lld MiB, round trip identical: %s\n", mibCount, same ? "yes" : "NO");
        std::printf("upload:   %.2f s (%.0f MiB/s), resident before %.1f MiB, peak growth %.1f MiB\n", upSeconds,
                    mibCount / upSeconds, beforeUp / 1024.0, growUp);
        std::printf("download: %.2f s (%.0f MiB/s), resident before %.1f MiB, peak growth %.1f MiB\n", downSeconds,
                    mibCount / downSeconds, beforeDown / 1024.0, growDown);
        std::printf("growth: %.1f MiB\n", std::max(growUp, growDown));
        // Only the comparison decides the exit code here; the growth is printed but not judged.
        return same ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CloudTransferBench: %s\n", e.what());
        return 1;
    }
}
