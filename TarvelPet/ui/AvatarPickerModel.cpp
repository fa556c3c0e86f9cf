#include "AvatarPickerModel.h"

#include "PrivateFiles.h"
#include "Raster.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QUuid>

AvatarPickerModel::AvatarPickerModel(QObject* parent)
    : QObject(parent)
{
}

AvatarPickerModel::AvatarPickerModel(AvatarHooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void AvatarPickerModel::setHooks(AvatarHooks hooks)
{
    m_hooks = std::move(hooks);
    emit hooksChanged();
}

QImage AvatarPickerModel::squared(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    const int shorter = std::min(picture.width(), picture.height());
    const QRect middle((picture.width() - shorter) / 2, (picture.height() - shorter) / 2, shorter, shorter);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, side, side), picture, middle);
    painter.end();
    return square;
}

std::optional<QString> AvatarPickerModel::squareJPEG(const QString& file)
{
    const QImage square = squared(Raster::read(file));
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
    if (file.isEmpty() || !m_hooks.upload)
        return;
    const std::optional<QString> path = squareJPEG(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (!path) {
        setProblem(tr("That file could not be read as a picture."));
        return;
    }
    setProblem({});
    setWorking(true);
    QPointer<AvatarPickerModel> self(this);
    m_hooks.upload(*path, [self, path = *path](bool succeeded, const QString& problem) {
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
