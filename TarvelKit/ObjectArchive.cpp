#include "ObjectArchive.h"

#include "Crypto.h"
#include "Files.h"
#include "ObjectPackage.h"
#include "Unzip.h"
#include "ZipWriter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace TarvelKit {

namespace ObjectArchive {

namespace {

const QString sourceFolder = QStringLiteral("source");
const QString manifestName = QStringLiteral("manifest.json");
// Who made the package on this computer (written there by the app where it was made): a record
// of that computer alone, which never leaves in an archive, whatever else of "source" does.
const QString makerRecord = QStringLiteral("source/maker.json");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool isUnderSource(const QString& path)
{
    return path == sourceFolder || path.startsWith(sourceFolder + u'/');
}

bool keepsSource(const ObjectManifest& manifest, bool includeSource)
{
    if (includeSource)
        return true;
    if (std::find(manifest.tags.begin(), manifest.tags.end(), QStringLiteral("local-tool")) != manifest.tags.end())
        return true;
    return manifest.ui && manifest.ui->entry.startsWith(QStringLiteral("source/"));
}

} // namespace

void pack(const ObjectPackage& package, const QString& to, bool includeSource)
{
    const bool keepSource = keepsSource(package.manifest, includeSource);

    // What goes into the archive is what is on disk, without "source" unless it stays.
    const ObjectPackage packed = ObjectPackage::load(package.root());
    std::set<QString> files = packed.files();
    if (!keepSource)
        std::erase_if(files, isUnderSource);
    files.erase(makerRecord);
    std::vector<ValidationIssue> problems = errors(packed.manifest.validate(files));
    if (!problems.empty())
        throw PackageError::invalid(std::move(problems));

    const QString work = QFileInfo(to).absolutePath() + QStringLiteral("/.tarvel-export-") + newUUIDText();
    struct Cleanup {
        QString path;
        ~Cleanup() { ::unlink(QFile::encodeName(path).constData()); }
    } cleanup{work};

    ZipWriter::Written written;
    try {
        const ZipWriter::Skip skip = [keepSource](const QString& path) {
            return (!keepSource && path == sourceFolder) || path == makerRecord;
        };
        written = ZipWriter::writeFolder(package.root(), work, skip);
    } catch (const FileError& e) {
        throw PackageError::archiveFailed(e.describe());
    }
    // The writer stores regular files only: a manifest that is a link loads, but is not packed,
    // and an archive without it is no package.
    if (!written.names.contains(manifestName))
        throw PackageError::missingManifest();
    // The archive is shared with others: make sure no private file slipped in.
    if (!keepSource && std::any_of(written.names.begin(), written.names.end(), isUnderSource))
        throw PackageError::archiveFailed(QStringLiteral("the source folder could not be left out"));
    if (written.names.contains(makerRecord))
        throw PackageError::archiveFailed(QStringLiteral("the maker record could not be left out"));
    if (written.bytes > maxBytes)
        throw PackageError::tooLarge();

    if (::rename(native(work).constData(), native(to).constData()) != 0)
        throw FileError(QStringLiteral("move the archive to"), to, errno);
}

QString unpack(const QString& archive, const QString& into)
{
    struct stat st {};
    if (::stat(native(archive).constData(), &st) != 0)
        throw FileError(QStringLiteral("read"), archive, errno);
    if (st.st_size > maxBytes)
        throw PackageError::tooLarge();
    Unzip::extract(archive, into, Unzip::Limits::shared);
    return packageRoot(into);
}

QString packageRoot(const QString& in)
{
    if (QFileInfo::exists(in + u'/' + manifestName))
        return in;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(native(in).toStdString()), ec);
    if (ec)
        throw FileError(QStringLiteral("list the folder"), in, ec.value());
    QStringList items;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            throw FileError(QStringLiteral("list the folder"), in, ec.value());
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (name != u"__MACOSX")
            items << name;
    }
    if (ec)
        throw FileError(QStringLiteral("list the folder"), in, ec.value());
    if (items.size() == 1) {
        const QString folder = in + u'/' + items.first();
        if (QFileInfo::exists(folder + u'/' + manifestName))
            return folder;
    }
    throw PackageError::missingManifest();
}

} // namespace ObjectArchive

} // namespace TarvelKit
