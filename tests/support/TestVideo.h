#pragma once

// Small movie files made inside a test or a benchmark: frames drawn by the caller, encoded by the
// app's own movie writer (FFmpegVideoSink) with
// libx264 (or another encoder) into MP4. `lossless` uses libx264rgb at qp 0, which gives back every RGB byte; the
// ordinary form is 4:2:0 H.264 like the videos the generation service sends.
//
// Also a drawn pet on the 1958 × 1088 chroma-green layout of move videos, at any scale.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

struct TestVideo {
    // The file written: an MP4 movie, or an animated picture (GIF through FFmpeg's gif encoder in
    // 3-3-2 colour, APNG through its apng encoder with the frames' alpha).
    enum class Container { mp4, gif, apng };
    Container container = Container::mp4;
    QSize size{392, 218};
    int fpsNumerator = 24;
    int fpsDenominator = 1;
    int frameCount = 24;
    bool lossless = true;
    // Degrees the display matrix turns the stored frames clockwise for showing them (0: no matrix),
    // as a phone records a portrait video.
    int rotation = 0;
    // The display matrix also flips the frames left to right (after the turn), as a front camera does.
    bool mirror = false;
    // Another FFmpeg encoder than libx264 (e.g. "mjpeg"), in its first pixel format; `lossless` is
    // then ignored.
    QString encoder;
    // Written as fragments after an empty header ("frag_keyframe+empty_moov"), as a live stream is:
    // the header tells neither the number of frames nor the length.
    bool fragmented = false;
    // Frame i of the video, any format; it is converted to the video's size.
    std::function<QImage(int)> frame;

    // Writes the movie (the "mp4", "gif" or "apng" muxer); each frame lasts 1 / fps. Throws
    // std::runtime_error with FFmpeg's text on failure.
    void write(const QString& path) const;
};

// A QuickTime movie with one PCM sound track and no picture.
void writeSoundOnlyMovie(const QString& path, double seconds = 1.0);

// A pet as the generation service draws it: a body with a head and two legs of another colour,
// on the canvas (1904 × 1088, pixel units), which the video shows scaled to its height and
// centred, chroma green elsewhere.
struct TestPet {
    double left = 800;       // canvas x of the body's left edge
    double ground = 900;     // canvas row the feet stand on
    double width = 300;      // body width
    double height = 360;     // from the ground to the top of the head
    QColor body{200, 90, 40};
    QColor legs{60, 40, 30};
    double stride = 0;       // -1 … 1: how far the front leg is ahead of the back one
    double frontShift = 0;   // canvas pixels each leg is moved along, on top of the stride
    double backShift = 0;
    double frontLift = 0;    // canvas pixels each foot is off the ground (the leg drawn shorter)
    double backLift = 0;
    bool facingLeft = false; // drawn flipped around the body's middle
    QColor marker = Qt::transparent; // a square right of the pet (the block of a pushing move)
    double markerLeft = 0;   // canvas x of that square

    // The frame of a video of `size` showing the pet.
    QImage frame(QSize size) const;
    // The pet alone on a transparent 1904 × 1088 canvas picture.
    QImage canvasPicture() const;
    void draw(QPainter& painter) const;
};

// A pet walking on the spot: the foot on the ground slides back (toward smaller x) by 2 × `reach`
// canvas pixels over half a step of `period` frames while the other is lifted and swings forward;
// the body dips a little while a foot is up.
// Frame i of a walk starting at `from` and ending at `to` (standing still outside).
TestPet walkingPet(TestPet pet, int i, int from, int to, int period = 16, double reach = 40);

// A small movie whose header claims the picture size `header` (its frames stay 64 × 36): for
// readers that must refuse a size before decoding anything.
void writeMovieClaimingSize(const QString& path, QSize header);

// (0, 177, 64)
QColor chromaGreenForTests();
