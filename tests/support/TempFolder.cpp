/*
 * Makes one folder per TempFolder under the system's temp path and writes test files and PNG
 * bytes, throwing std::runtime_error when the folder or a file cannot be made, so a test stops at
 * the cause.
 */
#include "TempFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <stdexcept>

TempFolder::TempFolder() : m_dir(QDir::tempPath() + QStringLiteral("/tarvel-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    m_path = m_dir.path();
}

void writeTestFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing makes no folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

QString TempFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString path = file(relative);
    writeTestFile(path, bytes);
    return path;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
