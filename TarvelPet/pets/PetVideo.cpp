/*
 * Composes a pet's short video picture by picture and writes it to a file. artwork() gathers the
 * pictures and texts first; drawFrame() then paints the canvas for a time t from them alone, so a
 * frame depends on the artwork, the kind and t and not on the frame before it. render() steps t
 * through the length of the video, hands the canvas to a sink and moves the finished file into
 * place. Positions are given with y running upwards and are turned into Qt's downward rows by
 * canvasRect(). The last part finds the icons for the dock from the desktop's default
 * applications.
 */
#include "pets/PetVideo.h"

#include "generation/DemoGenerator.h"
#include "base/OffThread.h"
#include "life/ObjectArt.h"
#include "pictures/Raster.h"

#include <Files.h>
#include <TextKit.h>

#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace PetVideo {

namespace {

constexpr double ledgeTop = 347;      // the y-up top of the ledge, where the pet stands
// The sprite's middle is laid on this line, and the still's 540 wide box, starting at 90, has its
// middle here too (90 + 270).
constexpr double centreX = 360;
constexpr double textWidth = 672;     // the widest a line of text is drawn
constexpr int textCharacters = 70;

QColor textGrey()
{
    return QColor::fromRgbF(0.16f, 0.16f, 0.16f);
}

} // namespace

// Nimbus Sans is metric-compatible with Helvetica. The font database lists it once per foundry
// ("Nimbus Sans [urw]"), so the family is asked for by name and the matching left to the system.
QFont textFont(int pixels)
{
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

namespace {

// One line centred on the canvas at a y-up baseline, scaled down to 672 wide when longer.
void drawLine(QPainter& painter, const QString& text, int pixels, double baseline)
{
    // The text is cut by graphemes before it is measured, so a very long name is shortened first
    // and the scaling has less to shrink.
    const QString cut = TarvelKit::graphemePrefix(text, textCharacters);
    const QFont font = textFont(pixels);
    const double w = QFontMetricsF(font).horizontalAdvance(cut);
    const double m = w >= 1 ? std::min(textWidth / w, 1.0) : 1.0;
    painter.save();
    painter.setFont(font);
    painter.setPen(textGrey());
    // The origin is moved to the start of the baseline before scaling, so the text shrinks towards
    // that point and the baseline stays where it was asked for. The scaled width w * m is what
    // gets centred.
    painter.translate((width - w * m) / 2, height - baseline);
    painter.scale(m, m);
    painter.drawText(QPointF(0, 0), cut);
    painter.restore();
}

void drawFitted(QPainter& painter, const QImage& picture, const QRectF& box)
{
    if (picture.isNull())
        return;
    painter.drawImage(fitted(picture.size(), box), picture);
}

} // namespace

QString Stopped::describe() const
{
    return QStringLiteral("The video was stopped before it was finished.");
}

QString word(Kind kind)
{
    return kind == Kind::reveal ? QStringLiteral("reveal") : QStringLiteral("life");
}

int seconds(Kind kind)
{
    return kind == Kind::reveal ? 8 : 10;
}

int frameCount(Kind kind)
{
    return seconds(kind) * framesPerSecond;
}

VideoFormat format()
{
    return h264Movie(QSize(width, height), framesPerSecond, bitRate);
}

std::optional<std::pair<QString, TarvelKit::Clip>> chosenClip(const TarvelKit::Look& look)
{
    // The clips map is ordered by name already.
    for (const auto& [name, clip] : look.clips)
        if (clip.span.kind() != TarvelKit::Clip::Span::Kind::transition)
            return std::pair{name, clip};
    return std::nullopt;
}

namespace {

// The still's thumbnail for a video the user asked for: on the main thread a thumbnail on its way
// from the pictures' worker is waited for, the main loop running meanwhile (at most 30 s).
QImage awaitedThumbnail(const QString& path)
{
    // A thumbnail that is ready is returned at once, and so is a null one when nothing is on its
    // way, since no arrival would ever end the wait.
    QImage found = ObjectArt::thumbnail(path);
    if (!found.isNull() || !ObjectArt::isArriving(path))
        return found;
    QEventLoop loop;
    QObject::connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, &loop, [&](const QString& arrived) {
        if (arrived == path && !ObjectArt::isArriving(path))
            loop.quit();
    });
    // Ends the wait for a picture that does not come. The thumbnail is then asked for once more,
    // and if it is still null artwork() reports the still as unreadable.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    return ObjectArt::thumbnail(path);
}

// A picture read by `read` (through the picture decoder) on a worker. On the main thread the loop
// keeps running while it is read, as the still's thumbnail is waited for; elsewhere it is read here.
template <class Read>
QImage readAside(Read read)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return read();
    QFutureWatcher<QImage> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that the end of a quick read cannot be missed.
    QObject::connect(&watcher, &QFutureWatcher<QImage>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(read)));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

} // namespace

// Loads what the frames need before the first one is drawn. On the main thread the event loop may
// run in here, so other events can be handled before it returns and the caller must allow for
// that. The package is read again after those waits and has to stay alive until the end.
Artwork artwork(const TarvelKit::ObjectPackage& package, Kind kind, const ArtworkSources& sources)
{
    Artwork art;
    const std::optional<QString> still = package.url(package.manifest.look.still);
    if (still)
        art.still = awaitedThumbnail(*still);
    // The still is required even when a clip will be drawn, because drawFrame() falls back to it.
    if (art.still.isNull())
        throw RasterError(RasterError::Kind::unreadable);

    const QStringList photos = sources.photos ? sourcePhotos(package) : QStringList();
    if (!photos.isEmpty())
        art.photo = readAside([photo = photos.first()] { return Raster::read(photo); });
    // A reveal opens with the photo and cannot be made without one, which includes the case where
    // the sources ask for no photos. A life video merely loses its small inset.
    if (kind == Kind::reveal && art.photo.isNull())
        throw RasterError(RasterError::Kind::unreadable);

    if (auto chosen = chosenClip(package.manifest.look)) {
        art.clip = chosen->second;
        // A sheet that is missing or cannot be decoded is no error: art.sheet stays null and
        // drawFrame() shows the still.
        if (const std::optional<QString> sheet = package.url(art.clip->sheet)) {
            // At full size for the video, not the size the ledge keeps; nor kept afterwards.
            art.sheet = readAside([path = *sheet] { return ObjectArt::decodeImage(path); });
        }
    }

    art.icons = sources.icons;
    art.name = package.manifest.name.resolved(sources.languages);
    art.title = QCoreApplication::translate("PetVideo", "Your cat, on your desktop.");
    art.watermark = QStringLiteral("TarvelPet \u00B7 ") + sources.webDomain;
    return art;
}

// The sprite frame to show at a time, looping over the clip: 12 fps at 2.5 s is position 30, and
// in a clip of 8 frames that is 30 % 8 = 6. Times below zero show the first frame, as do positions
// that are not finite or too large.
qint64 clipFrame(double fps, double clipTime, qint64 count)
{
    if (count <= 0)
        return 0;
    const double rate = fps >= 1 ? fps : 1; // also a rate that is not a number
    // A video frame that falls on the start of a sprite frame shows it, also when the product
    // comes out a hair under the whole number (30 fps × 196 / 24 s is 244.99999…).
    const double position = std::floor(rate * std::max(clipTime, 0.0) + 1e-9);
    // 2^63 is exactly representable; anything from there on does not fit a qint64.
    if (!std::isfinite(position) || position >= 9223372036854775808.0)
        return 0;
    return qint64(position) % count;
}

QRectF canvasRect(double x, double y, double w, double h)
{
    // The rectangle comes with its lower left corner and Qt wants the upper left, so its top is
    // the canvas height less y + h.
    return QRectF(x, height - y - h, w, h);
}

QRectF fitted(QSizeF picture, const QRectF& box)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    // The smaller ratio lets the whole picture fit with its proportions kept, and small pictures
    // are enlarged as well. 1160 × 540 in a box of 580 × 540 gets min(0.5, 1) and becomes 580 ×
    // 270, with 135 free above and below.
    const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF size = picture * scale;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

std::optional<SpritePlacement> spritePlacement(const TarvelKit::Clip& clip, QSize sheet, Kind kind, double t)
{
    const qint64 count = qint64(clip.frames.size());
    if (count == 0)
        return std::nullopt;
    // In a reveal the clip stands on its first frame until 3.5 s, when the scene has fully faded
    // in; a life video plays from the start.
    const double clipTime = kind == Kind::life ? t : std::max(t - 3.5, 0.0);
    const qint64 n = clipFrame(clip.fps, clipTime, count);
    const TarvelKit::FrameRect& entry = clip.frames[size_t(n)];
    const QRect cut = QRect(int(entry.x), int(entry.y), int(entry.width), int(entry.height)) & QRect(QPoint(0, 0), sheet);
    if (cut.isEmpty())
        return std::nullopt;

    const double boxWidth = clip.box ? double(clip.box->width) : double(entry.width);
    const double boxHeight = clip.box ? double(clip.box->height) : double(entry.height);
    // Places are used if there is one for each frame. With any other number the frame is drawn
    // from the box's top left corner at its own size.
    const bool usePlaces = clip.places && qint64(clip.places->size()) == count;
    auto rect = [](const TarvelKit::FrameRect& r) { return QRectF(r.x, r.y, r.width, r.height); };
    QRectF all(0, 0, boxWidth, boxHeight);
    // The union of the places sets one scale and one position for the whole clip. Fitting each
    // frame by itself would make the pet change size and lose its jumps and steps.
    if (usePlaces) {
        all = rect(clip.places->front());
        for (const auto& place : *clip.places) {
            const QRectF r = rect(place);
            all = QRectF(QPointF(std::min(all.left(), r.left()), std::min(all.top(), r.top())),
                         QPointF(std::max(all.right(), r.right()), std::max(all.bottom(), r.bottom())));
        }
    }
    // A union of 270 × 200 gets min(2, 2.5) = 2. Sizes below 1 count as 1, which keeps zero out of
    // the division.
    const double s = std::min(540 / std::max(all.width(), 1.0), 500 / std::max(all.height(), 1.0));
    const QRectF p = usePlaces ? rect((*clip.places)[size_t(n)]) : QRectF(0, 0, entry.width, entry.height);
    // Sheet rows run downwards: the union's bottom rests on the ledge, its middle on the centre line.
    const double x = centreX + s * (p.x() - all.center().x());
    // With a union bottom of 200, a place ending at 190 and a scale of 2, the frame hangs 20 above
    // the ledge, at 367: a jump stays visible.
    const double y = ledgeTop + s * (all.bottom() - (p.y() + p.height()));
    return SpritePlacement{cut, canvasRect(x, y, s * p.width(), s * p.height())};
}

QRectF stillRect(QSizeF still, double t)
{
    if (still.width() <= 0 || still.height() <= 0)
        return {};
    // The still seems to breathe: its height limit swings between 494 and 506, once in 3.4 s. The
    // bottom stays on the ledge, so it grows upwards. A still so wide that the 540 limit decides
    // does not move.
    const double h = 500 * (1 + 0.012 * std::sin(M_PI * t / 1.7));
    const double scale = std::min(540 / still.width(), h / still.height());
    const QSizeF size = still * scale;
    return canvasRect(90 + (540 - size.width()) / 2, ledgeTop, size.width(), size.height());
}

// The photo is fully shown until 2.5 s and gone at 3.5 s. sceneOpacity() rises over the same
// second, so at 3 s both are 0.5.
double photoOpacity(Kind kind, double t)
{
    if (kind != Kind::reveal || !(t < 3.5))
        return 0;
    return std::clamp(3.5 - t, 0.0, 1.0);
}

double sceneOpacity(Kind kind, double t)
{
    if (kind == Kind::life)
        return 1;
    return t > 2.5 ? std::min(t - 2.5, 1.0) : 0;
}

void drawFrame(const Artwork& art, Kind kind, QPainter& painter, double t)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(1);
    // Covers the whole canvas with an opaque colour, which lets render() reuse one image without
    // traces of the previous frame.
    painter.fillRect(QRectF(0, 0, width, height), QColor::fromRgbF(0.96f, 0.95f, 0.92f));
    drawLine(painter, art.title, 40, 1100);
    drawLine(painter, art.name, 28, 1030);

    const double photo = art.photo.isNull() ? 0 : photoOpacity(kind, t);
    if (photo > 0) {
        painter.setOpacity(photo);
        drawFitted(painter, art.photo, canvasRect(70, 400, 580, 540));
    }

    const double scene = sceneOpacity(kind, t);
    if (scene > 0) {
        painter.setOpacity(scene);
        painter.fillRect(canvasRect(48, 335, 624, 12), QColor::fromRgbF(0.65f, 0.48f, 0.33f));

        bool drawn = false;
        // No place can mean two things: a clip without frames falls back to the still, while a
        // frame whose cut misses the sheet leaves the ledge empty. Showing the still there would
        // make the pet flicker between two pictures.
        if (art.clip && !art.sheet.isNull()) {
            if (auto place = spritePlacement(*art.clip, art.sheet.size(), kind, t)) {
                painter.drawImage(place->target, art.sheet, QRectF(place->cut));
                drawn = true;
            } else {
                drawn = !art.clip->frames.empty(); // a cut outside the sheet: no pet in this frame
            }
        }
        if (!drawn)
            painter.drawImage(stillRect(art.still.size(), t), art.still);

        QPainterPath dock;
        dock.setFillRule(Qt::WindingFill);
        dock.addRoundedRect(canvasRect(160, 225, 400, 90), 24, 24);
        painter.fillPath(dock, QColor::fromRgbF(1, 1, 1, 0.75f));
        // Icons stand 100 apart from 215 on, so three of them start at 215, 315 and 415. A missing
        // icon leaves no gap, as the list holds just those that were found.
        for (qsizetype k = 0; k < art.icons.size(); ++k)
            drawFitted(painter, art.icons[k], canvasRect(215 + 100.0 * double(k), 239, 64, 64));
        if (kind == Kind::life)
            drawFitted(painter, art.photo, canvasRect(520, 825, 135, 135));
    }

    // Back to full opacity, or the watermark would fade together with the scene.
    painter.setOpacity(1);
    drawLine(painter, art.watermark, 23, 100);
    painter.restore();
}

QImage frame(const Artwork& art, Kind kind, double t)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    drawFrame(art, kind, painter, t);
    painter.end();
    return image;
}

QString proposedFileName(const QString& name, const QString& fallback, Kind kind)
{
    return TarvelKit::fileNameComponent(name, fallback) + QStringLiteral(" \u00B7 TarvelPet \u00B7 ") + word(kind)
           + QStringLiteral(".mp4");
}

// The package's folder name serves as the fallback, and "Pet" where the id gives none.
QString proposedFileName(const TarvelKit::ObjectPackage& package, const QStringList& languages, Kind kind)
{
    return proposedFileName(package.manifest.name.resolved(languages),
                            package.manifest.id.safeFolderName().value_or(QStringLiteral("Pet")), kind);
}

void render(const Artwork& art, const QString& destination, Kind kind, VideoSink& sink, std::stop_token stop,
            const std::function<void(int)>& progress)
{
    // The video is written under a hidden, unique name beside the destination, so two renders into
    // one folder do not meet and an existing video stays whole until the new one is finished.
    const QFileInfo target(destination);
    const QString working = target.absolutePath() + QStringLiteral("/.tarvel-")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
    // The working file goes whatever happens; an error removing it is of no interest.
    struct Removal {
        QString path;
        // After a successful rename nothing is left under this name and the removal does nothing.
        // After a stop or an error it clears away the partial file.
        ~Removal() { QFile::remove(path); }
    } removal{working};

    sink.begin(working, format());
    QImage canvas(width, height, QImage::Format_RGB32);
    const int frames = frameCount(kind);
    for (int i = 0; i < frames; ++i) {
        // Asked once before each frame. A stop that comes after the last frame has begun no longer
        // prevents the video from being finished.
        if (stop.stop_requested())
            throw Stopped();
        {
            // The inner block ends the painter before the sink reads the canvas.
            QPainter painter(&canvas);
            drawFrame(art, kind, painter, double(i) / framesPerSecond);
        }
        sink.append(canvas, i);
        if (progress)
            progress(i + 1);
    }
    // The sink must finish before the rename, so that a complete movie is what appears at the
    // destination.
    sink.finish();
    // rename() replaces an existing destination in one step (same folder, same file system).
    const QByteArray from = QFile::encodeName(working);
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    if (std::rename(from.constData(), to.constData()) != 0)
        throw TarvelKit::FileError(QStringLiteral("rename"), destination, errno);
}

// The arguments are taken by value because the coroutine can outlive the caller's variables. The
// progress function is called from wherever the work runs, so it must not touch the interface
// directly.
QCoro::Task<> renderInBackground(Artwork art, QString destination, Kind kind, VideoSinkFactory sinks,
                                 std::stop_token stop, std::function<void(int)> progress)
{
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [art = std::move(art), destination, kind, sinks = std::move(sinks), stop,
                 progress = std::move(progress)]() {
        // The sink is made inside the work, so it is created, used and destroyed on the same
        // thread.
        const std::unique_ptr<VideoSink> sink = sinks();
        render(art, destination, kind, *sink, stop, progress);
        return true;
    };
    QCoro::Task<bool> rendering = offThread(std::move(work));
    co_await std::move(rendering);
}

// ---- the dock's icons ---------------------------------------------------------------------------

namespace {

// The first desktop file named for `mimeType` in the "[Default Applications]" groups of the files.
QString defaultEntry(const QStringList& listFiles, const QString& mimeType)
{
    // The order of the files is their rank: the first one that names an application wins, and a
    // file that cannot be opened is passed over.
    for (const QString& path : listFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(u'[')) {
                inDefaults = line == QLatin1String("[Default Applications]");
                continue;
            }
            if (!inDefaults)
                continue;
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0 || line.left(equals).trimmed() != mimeType)
                continue;
            // The value is a list in order of preference: "a.desktop;b.desktop;" gives
            // "a.desktop". A list with no usable id lets the search go on.
            for (const QString& id : line.mid(equals + 1).split(u';', Qt::SkipEmptyParts))
                if (!id.trimmed().isEmpty())
                    return id.trimmed();
        }
    }
    return {};
}

// The "Icon" key of a desktop file's "[Desktop Entry]" group.
QString iconName(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The match includes the equals sign, so a localized key such as "Icon[de]=" is not taken.
        // Icons of other groups, such as a desktop file's actions, are skipped too.
        if (inEntry && line.startsWith(QLatin1String("Icon=")))
            return line.mid(5).trimmed();
    }
    return {};
}

QImage iconImage(const QString& name, int side)
{
    if (name.isEmpty())
        return {};
    if (QDir::isAbsolutePath(name)) {
        const QImage picture = readAside([name] { return Raster::read(name); });
        if (picture.isNull())
            return {};
        // Large pictures are shrunk with their proportions kept, so 128 × 96 becomes 64 × 48 for a
        // side of 64. Smaller ones stay as they are, since drawFitted() scales them when drawing.
        return picture.width() > side || picture.height() > side
                   ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   : picture;
    }
    const QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        return {};
    // Goes through a QPixmap, which belongs to the GUI thread, so themed icons are to be fetched
    // there and not in the render's work.
    return icon.pixmap(side, side).toImage();
}

} // namespace

QList<QImage> dockIcons(const QStringList& configFolders, const QStringList& dataFolders, int side)
{
    // Configuration folders are listed before data folders, so a choice made there outranks the
    // defaults found among the applications.
    QStringList lists;
    for (const QString& folder : configFolders)
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : dataFolders)
        lists << folder + QStringLiteral("/applications/mimeapps.list")
              << folder + QStringLiteral("/applications/defaults.list");
    static const char* const kinds[] = {"inode/directory", "x-scheme-handler/https", "x-scheme-handler/mailto"};
    QList<QImage> icons;
    for (const char* kind : kinds) {
        const QString id = defaultEntry(lists, QString::fromLatin1(kind));
        // The id is joined to a folder below and has to be a plain file name; one with a slash
        // would lead to another folder.
        if (id.isEmpty() || id.contains(u'/'))
            continue;
        for (const QString& folder : dataFolders) {
            const QString desktop = folder + QStringLiteral("/applications/") + id;
            if (!QFile::exists(desktop))
                continue;
            const QImage icon = iconImage(iconName(desktop), side);
            if (!icon.isNull())
                icons << icon;
            // The first folder that holds the desktop file decides, even when its icon could not
            // be loaded; later folders are not tried for this kind.
            break;
        }
    }
    return icons;
}

QList<QImage> dockIcons()
{
    // Qt lists the user's own folder first in both, so the user's choices come before the
    // system's.
    return dockIcons(QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation),
                     QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

} // namespace PetVideo
