/*
 * Turns a chosen file into an uploaded avatar in three hops: choose() marks the model busy and
 * sends decoding, cropping and writing to the global thread pool; the worker posts the result to
 * the application object's thread; upload() hands the written file to the hook and deletes it when
 * the hook answers. remove() goes straight to its hook. Callbacks hold the model through a
 * QPointer because it may be destroyed while they are pending.
 */
#include "AvatarPickerModel.h"

#include "PrivateFiles.h"
#include "pictures/Raster.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

AvatarPickerModel::AvatarPickerModel(QObject* parent)
    : QObject(parent)
{
}

AvatarPickerModel::AvatarPickerModel(AvatarEnvironment hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void AvatarPickerModel::setEnvironment(AvatarEnvironment hooks)
{
    m_hooks = std::move(hooks);
    // Emitted without comparing the old and new hooks, since std::function objects cannot be
    // compared for equality.
    emit environmentChanged();
}

QImage AvatarPickerModel::squared(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    const int shorter = std::min(picture.width(), picture.height());
    // A 1200 × 800 picture has a shorter side of 800 and gives the source square (200, 0, 800,
    // 800).
    const QRect middle((picture.width() - shorter) / 2, (picture.height() - shorter) / 2, shorter, shorter);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, side, side), picture, middle);
    painter.end();
    return square;
}

QImage AvatarPickerModel::upright(const QString& file)
{
    // The size as stored: turning the picture does not change which side is the shorter.
    const std::optional<QSize> stored = Raster::headerSize(file);
    // An empty size would also make the division by the shorter side below a division by zero.
    if (!stored || stored->isEmpty())
        return {};
    // 64-bit, as longer × side can exceed an int. A 4000 × 3000 file needs (4000 × 512 + 2999) /
    // 3000 = 683 pixels on its longer side; a 300 × 200 one comes to 768 and is capped at 300.
    const qint64 longer = std::max(stored->width(), stored->height());
    const qint64 shorter = std::min(stored->width(), stored->height());
    // Large enough for the square (its shorter side at least `side` when it has that many
    // pixels), decoded at a reduced scale when the file allows, with its orientation applied.
    const qint64 needed = std::min(longer, (longer * side + shorter - 1) / shorter);
    return Raster::thumbnail(file, int(needed));
}

std::optional<QString> AvatarPickerModel::squareJPEG(const QString& file)
{
    const QImage square = squared(upright(file));
    if (square.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "JPEG", jpegQuality))
        return std::nullopt;
    const QString name = QStringLiteral("tarvel-avatar-%1.jpg")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return PrivateFiles::write(name, bytes);
}

void AvatarPickerModel::choose(const QUrl& file)
{
    if (file.isEmpty() || !m_hooks.upload || m_working)
        return;
    setProblem({});
    setWorking(true);
    // The picture is read and made square on a worker, waited for by none; the upload starts here.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QPointer<AvatarPickerModel> self(this);
    QThreadPool::globalInstance()->start([self, path] {
        std::optional<QString> square = squareJPEG(path);
        // Posted to the application object rather than to the model, so that this still runs, and
        // deletes the file, when the model is gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, square = std::move(square)] {
            if (!self) {
                if (square)
                    QFile::remove(*square);
                return;
            }
            self->upload(square);
        });
    });
}

void AvatarPickerModel::upload(const std::optional<QString>& path)
{
    // The hook can have been unset while the worker ran; the written file is then deleted and no
    // problem is set.
    if (!path || !m_hooks.upload) {
        if (path)
            QFile::remove(*path);
        else
            setProblem(tr("That file could not be read as a picture."));
        setWorking(false);
        return;
    }
    QPointer<AvatarPickerModel> self(this);
    m_hooks.upload(*path, [self, path = *path](bool succeeded, const QString& problem) {
        // Comes before the test of self, so the file goes even if the model did not outlive the
        // upload.
        QFile::remove(path);
        if (!self)
            return;
        if (!succeeded)
            self->setProblem(problem);
        self->setWorking(false);
    });
}

void AvatarPickerModel::remove()
{
    if (!m_hooks.remove)
        return;
    setProblem({});
    setWorking(true);
    QPointer<AvatarPickerModel> self(this);
    m_hooks.remove([self](bool succeeded, const QString& problem) {
        if (!self)
            return;
        // The problem is set before working is cleared, so a handler of workingChanged already
        // reads the outcome.
        if (!succeeded)
            self->setProblem(problem);
        self->setWorking(false);
    });
}

void AvatarPickerModel::setWorking(bool working)
{
    if (working == m_working)
        return;
    m_working = working;
    emit workingChanged();
}

void AvatarPickerModel::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

#include "moc_AvatarPickerModel.cpp"
