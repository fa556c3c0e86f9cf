#pragma once

#include <QString>
#include <QTemporaryDir>

class QImage;

// Writes bytes to `path`, making the folders on the way; throws when it cannot.
void writeTestFile(const QString& path, const QByteArray& bytes);

// The image encoded as PNG.
QByteArray pngBytes(const QImage& image);

// A fresh folder for one test, removed afterwards. `file("a/b")` is the path of a file inside it.
class TempFolder {
public:
    TempFolder();
    const QString& path() const { return m_path; }
    QString file(const QString& relative) const { return m_path + u'/' + relative; }
    // Writes bytes to a file inside the folder, making the folders on the way.
    QString write(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};
