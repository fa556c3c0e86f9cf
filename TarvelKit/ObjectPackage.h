#pragma once

// One piece as a folder on disk: manifest.json at the top and the files it names by relative path.

#include "Error.h"
#include "ObjectManifest.h"
#include "Overlay.h"
#include "Validation.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace TarvelKit {

// Why a package or an archive could not be handled. Carries its case and the detail of that case.
class TARVELKIT_EXPORT PackageError : public Error {
public:
    enum class Kind {
        missingManifest,    // no readable manifest.json
        unreadableManifest, // not a JSON object, or not a manifest; detail() says why
        wrongSchema,        // a schema number other than 2; schema() is the number found, if any
        invalid,            // the package breaks manifest rules; issues() are the error issues
        archiveFailed,      // an archive cannot be made or an entry cannot be extracted; detail() says why
        tooLarge,           // an archive, an extraction or a folder is over its limits; detail() may say which
        unsafeArchive,      // not a ZIP the reader accepts, or an entry that may not be extracted
        pictureRefused      // one of its pictures cannot be shown; detail() is the whole sentence
    };

    static PackageError missingManifest() { return PackageError(Kind::missingManifest); }
    static PackageError unreadableManifest(QString why);
    static PackageError wrongSchema(std::optional<qint64> found);
    static PackageError invalid(std::vector<ValidationIssue> issues);
    static PackageError archiveFailed(QString why);
    static PackageError tooLarge() { return PackageError(Kind::tooLarge); }
    // Over a limit that `sentence` names ("Its folders nest more than 8 levels deep.").
    static PackageError tooLarge(QString sentence);
    static PackageError unsafeArchive() { return PackageError(Kind::unsafeArchive); }
    // A picture of the package was refused; `sentence` names the file and why
    // ("Its picture look/still.png is too large to show.").
    static PackageError pictureRefused(QString sentence);

    Kind kind() const { return m_kind; }
    // The text of unreadableManifest, archiveFailed, pictureRefused and a tooLarge that names its
    // limit; empty otherwise.
    const QString& detail() const { return m_detail; }
    // The schema number of wrongSchema (truncated toward zero); none otherwise.
    std::optional<qint64> schema() const { return m_schema; }
    // The issues of invalid; empty otherwise.
    const std::vector<ValidationIssue>& issues() const { return m_issues; }

    // A plain English sentence with the case and its detail.
    QString describe() const override;

    bool operator==(const PackageError& other) const
    {
        return m_kind == other.m_kind && m_detail == other.m_detail && m_schema == other.m_schema
               && m_issues == other.m_issues;
    }

private:
    explicit PackageError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_detail;
    std::optional<qint64> m_schema;
    std::vector<ValidationIssue> m_issues;
};

struct TARVELKIT_EXPORT ObjectPackage {
    // The name of the manifest file inside the package folder.
    static constexpr QLatin1StringView manifestFile{"manifest.json"};
    // The largest manifest.json that is read at all, in bytes. Pets with hundreds of clips stay
    // far below it; anything larger is refused before a byte of it is parsed.
    static constexpr qint64 maxManifestBytes = 2 * 1024 * 1024;

    ObjectManifest manifest;
    // The manifest keys, at any depth, that decoding did not take in; written back by save().
    std::optional<Overlay> unknown;

    // Plain construction; nothing is read or written.
    ObjectPackage(QString root, ObjectManifest manifest, std::optional<Overlay> unknown = std::nullopt)
        : manifest(std::move(manifest)), unknown(std::move(unknown)), m_root(std::move(root))
    {
    }

    // The package folder exactly as given (links not resolved).
    const QString& root() const { return m_root; }

    // Reads, checks the schema of and decodes folder/manifest.json, keeping the keys this version
    // does not know. A manifest.json that is not a regular file, or that is a link leading out of
    // the folder, counts as missing; one larger than maxManifestBytes is unreadable. Throws
    // PackageError; EncodeError when the decoded manifest cannot be written again.
    static ObjectPackage load(const QString& folder);

    // Writes the manifest, with the unknown keys put back, atomically to root/manifest.json
    // (sorted keys, pretty, "/" unescaped). Neither validates nor changes `unknown`.
    // Throws EncodeError or FileError; the old file then stays as it was.
    void save() const;

    // Every regular file inside the folder, as relative paths with "/" between folders. Links
    // (and what they point at) and folders are never listed; hidden files are. Empty when the
    // folder cannot be opened. Throws FileError when an entry cannot be examined or a folder
    // inside cannot be read.
    std::set<QString> files() const;

    // root/path when the path is a safe relative path that does not lead out of the folder through
    // a link; the file need not exist. None otherwise.
    std::optional<QString> url(const QString& path) const;

    // The manifest's validation against files().
    std::vector<ValidationIssue> validate() const;

private:
    QString m_root;
};

} // namespace TarvelKit
