// Writes a short sticker video for the roads through the running app, which have no H.264 writer of
// their own: a coloured disc moving across a plain ground, 4:2:0 H.264 in MP4.
//
// Usage: tarvel-test-video <out.mp4> [frames] [width] [height]

#include "TestVideo.h"

#include <QCoreApplication>
#include <QPainter>
#include <cstdio>
#include <exception>

namespace {

int number(const char* text, int low, int high)
{
    bool ok = false;
    const int value = QString::fromLocal8Bit(text).toInt(&ok);
    return ok && value >= low && value <= high ? value : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: %s <out.mp4> [frames] [width] [height]\n", argv[0]);
        return 2;
    }
    const int frames = argc > 2 ? number(argv[2], 2, 600) : 36;
    const int width = argc > 3 ? number(argv[3], 32, 1920) : 160;
    const int height = argc > 4 ? number(argv[4], 32, 1080) : 120;
    if (frames < 0 || width < 0 || height < 0 || width % 2 || height % 2) {
        std::fprintf(stderr, "frames must be 2 to 600, the size even and 32 × 32 to 1920 × 1080\n");
        return 2;
    }
    QCoreApplication app(argc, argv);

    TestVideo video;
    video.size = QSize(width, height);
    video.frameCount = frames;
    video.lossless = false; // libx264 in 4:2:0, as a phone or an editor writes it
    video.frame = [&](int i) {
        QImage image(video.size, QImage::Format_RGB32);
        image.fill(QColor(250, 250, 250));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(30, 110, 230));
        const double d = height * 0.4;
        const double x = (width - d) * i / (frames - 1);
        painter.drawEllipse(QRectF(x, height - d - height * 0.1, d, d));
        return image;
    };
    try {
        video.write(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
