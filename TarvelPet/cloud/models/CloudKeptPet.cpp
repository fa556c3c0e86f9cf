/*
 * Reads pets saved in cloud storage, together with their stored files, and finds the package among
 * those files. The decoding of a pet takes in its file list as a nested list of records, and
 * packageFile() later searches that list without changing it.
 */
#include "CloudKeptPet.h"

CloudKeptPetFile CloudKeptPetFile::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudKeptPetFile v;
    v.kind = r.required<QString>(QStringLiteral("kind"));
    v.store = r.required<QString>(QStringLiteral("store"));
    v.path = r.required<QString>(QStringLiteral("path"));
    // The only one of the four keys that may be missing; a file without it still decodes.
    v.bytes = r.optional<qint64>(QStringLiteral("bytes"));
    return v;
}

bool CloudKeptPetFile::operator==(const CloudKeptPetFile& other) const
{
    return cloudEqual(kind, other.kind)
        && cloudEqual(store, other.store)
        && cloudEqual(path, other.path)
        && cloudEqual(bytes, other.bytes);
}

CloudKeptPet CloudKeptPet::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudKeptPet v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.species = r.optional<QString>(QStringLiteral("species"));
    v.localObjectId = r.optional<QString>(QStringLiteral("local_object_id"));
    v.status = r.required<QString>(QStringLiteral("status"));
    // An empty list is accepted, but the key itself must be there. With an empty list
    // packageFile() gives none.
    v.files = r.required<std::vector<CloudKeptPetFile>>(QStringLiteral("files"));
    return v;
}

bool CloudKeptPet::operator==(const CloudKeptPet& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(name, other.name)
        && cloudEqual(species, other.species)
        && cloudEqual(localObjectId, other.localObjectId)
        && cloudEqual(status, other.status)
        && cloudEqual(files, other.files);
}

// Returns a copy, so the result outlives the pet it came from. For the kinds "portrait",
// "package", "package" it gives the second entry, and the third is never looked at.
std::optional<CloudKeptPetFile> CloudKeptPet::packageFile() const
{
    for (const CloudKeptPetFile& file : files)
        if (file.kind == u"package")
            return file;
    return std::nullopt;
}

#include "moc_CloudKeptPet.cpp"
