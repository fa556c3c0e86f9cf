/*
 * Decodes a published work with its author, origin, version, counters and the user's own relation
 * to it, and gives each of these types equality and a hash. CloudWork::decode pulls the nested
 * records in by type, and its equality and hash take them in as fields. In each type the decode,
 * the operator and qHash cover the same fields, so a new field has to be added to all three. At
 * the end, authorName picks the text to show for the author.
 */
#include "CloudWork.h"

CloudWorkAuthor CloudWorkAuthor::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWorkAuthor v;
    // Only the name is required of an author; the id may be missing, so code that looks an author
    // up by id must check it first.
    v.id = r.optional<QString>(QStringLiteral("id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.avatar = r.optional<QString>(QStringLiteral("avatar"));
    // official and deleted stay optional here; authorName reads a missing flag as false.
    v.official = r.optional<bool>(QStringLiteral("official"));
    v.deleted = r.optional<bool>(QStringLiteral("deleted"));
    return v;
}

bool CloudWorkAuthor::operator==(const CloudWorkAuthor& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(name, other.name)
        && cloudEqual(avatar, other.avatar)
        && cloudEqual(official, other.official)
        && cloudEqual(deleted, other.deleted);
}

// Each call takes the seed returned by the one before, so the fields feed one running hash. The
// fields are those of the operator above; hashing one that equality skips would let equal values
// land in different buckets of a QHash or QSet.
size_t qHash(const CloudWorkAuthor& value, size_t seed)
{
    seed = cloudHash(seed, value.id);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.avatar);
    seed = cloudHash(seed, value.official);
    seed = cloudHash(seed, value.deleted);
    return seed;
}

// The origin of an adapted work, held as a small record with the author's name as plain text. It
// has no official or deleted flag, so the rules of authorName cannot be applied to it.
CloudWorkSource CloudWorkSource::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWorkSource v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.authorName = r.required<QString>(QStringLiteral("author_name"));
    return v;
}

bool CloudWorkSource::operator==(const CloudWorkSource& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(name, other.name)
        && cloudEqual(authorName, other.authorName);
}

size_t qHash(const CloudWorkSource& value, size_t seed)
{
    seed = cloudHash(seed, value.id);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.authorName);
    return seed;
}

CloudWorkPackage CloudWorkPackage::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWorkPackage v;
    v.store = r.required<QString>(QStringLiteral("store"));
    v.path = r.required<QString>(QStringLiteral("path"));
    // Size and checksum may both be missing, so code that verifies a package against them must
    // handle an empty optional.
    v.bytes = r.optional<qint64>(QStringLiteral("bytes"));
    v.sha256 = r.optional<QString>(QStringLiteral("sha256"));
    return v;
}

bool CloudWorkPackage::operator==(const CloudWorkPackage& other) const
{
    return cloudEqual(store, other.store)
        && cloudEqual(path, other.path)
        && cloudEqual(bytes, other.bytes)
        && cloudEqual(sha256, other.sha256);
}

size_t qHash(const CloudWorkPackage& value, size_t seed)
{
    seed = cloudHash(seed, value.store);
    seed = cloudHash(seed, value.path);
    seed = cloudHash(seed, value.bytes);
    seed = cloudHash(seed, value.sha256);
    return seed;
}

// One version with its package nested inside. The package is required here while label and preview
// are not, so a decoded version comes with a store and a path.
CloudWorkVersion CloudWorkVersion::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWorkVersion v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.number = r.required<qint64>(QStringLiteral("number"));
    v.label = r.optional<QString>(QStringLiteral("label"));
    v.license = r.required<QString>(QStringLiteral("license"));
    v.status = r.required<QString>(QStringLiteral("status"));
    v.package = r.required<CloudWorkPackage>(QStringLiteral("package"));
    v.preview = r.optional<QString>(QStringLiteral("preview"));
    v.capabilities = r.required<QStringList>(QStringLiteral("capabilities"));
    return v;
}

bool CloudWorkVersion::operator==(const CloudWorkVersion& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(number, other.number)
        && cloudEqual(label, other.label)
        && cloudEqual(license, other.license)
        && cloudEqual(status, other.status)
        && cloudEqual(package, other.package)
        && cloudEqual(preview, other.preview)
        && cloudEqual(capabilities, other.capabilities);
}

// Takes in the nested package as one field, so the hash of a version depends on its package as
// well.
size_t qHash(const CloudWorkVersion& value, size_t seed)
{
    seed = cloudHash(seed, value.id);
    seed = cloudHash(seed, value.number);
    seed = cloudHash(seed, value.label);
    seed = cloudHash(seed, value.license);
    seed = cloudHash(seed, value.status);
    seed = cloudHash(seed, value.package);
    seed = cloudHash(seed, value.preview);
    seed = cloudHash(seed, value.capabilities);
    return seed;
}

CloudWorkStats CloudWorkStats::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWorkStats v;
    v.installs = r.required<qint64>(QStringLiteral("installs"));
    v.likes = r.required<qint64>(QStringLiteral("likes"));
    v.favorites = r.required<qint64>(QStringLiteral("favorites"));
    v.adaptations = r.required<qint64>(QStringLiteral("adaptations"));
    v.comments = r.required<qint64>(QStringLiteral("comments"));
    return v;
}

// The counters are part of equality, and through stats also of CloudWork's: a work whose likes go
// from 4 to 5 no longer equals its earlier copy, though its id is the same.
bool CloudWorkStats::operator==(const CloudWorkStats& other) const
{
    return cloudEqual(installs, other.installs)
        && cloudEqual(likes, other.likes)
        && cloudEqual(favorites, other.favorites)
        && cloudEqual(adaptations, other.adaptations)
        && cloudEqual(comments, other.comments);
}

size_t qHash(const CloudWorkStats& value, size_t seed)
{
    seed = cloudHash(seed, value.installs);
    seed = cloudHash(seed, value.likes);
    seed = cloudHash(seed, value.favorites);
    seed = cloudHash(seed, value.adaptations);
    seed = cloudHash(seed, value.comments);
    return seed;
}

// The four flags are plain required booleans, unlike those of the author, so there is no third,
// unknown state to handle.
CloudWorkMine CloudWorkMine::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWorkMine v;
    v.liked = r.required<bool>(QStringLiteral("liked"));
    v.favorited = r.required<bool>(QStringLiteral("favorited"));
    v.installed = r.required<bool>(QStringLiteral("installed"));
    // A flag about the current user, not to be mixed up with CloudWork's author, which is a whole
    // record.
    v.author = r.required<bool>(QStringLiteral("author"));
    return v;
}

bool CloudWorkMine::operator==(const CloudWorkMine& other) const
{
    return cloudEqual(liked, other.liked)
        && cloudEqual(favorited, other.favorited)
        && cloudEqual(installed, other.installed)
        && cloudEqual(author, other.author);
}

size_t qHash(const CloudWorkMine& value, size_t seed)
{
    seed = cloudHash(seed, value.liked);
    seed = cloudHash(seed, value.favorited);
    seed = cloudHash(seed, value.installed);
    seed = cloudHash(seed, value.author);
    return seed;
}

CloudWork CloudWork::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudWork v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.kind = r.required<QString>(QStringLiteral("kind"));
    v.name = r.required<QString>(QStringLiteral("name"));
    // The one field read through paragraphs instead of required or optional, so its JSON form is
    // dealt with by that helper.
    v.description = r.paragraphs(QStringLiteral("description"));
    v.sourceLang = r.required<QString>(QStringLiteral("source_lang"));
    v.status = r.required<QString>(QStringLiteral("status"));
    v.tags = r.required<QStringList>(QStringLiteral("tags"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    v.author = r.required<CloudWorkAuthor>(QStringLiteral("author"));
    // Empty for a work that names no origin; when it is there, the whole CloudWorkSource is read.
    v.adaptedFrom = r.optional<CloudWorkSource>(QStringLiteral("adapted_from"));
    // A work can come without a version, so check this before reaching for the package, which is
    // found only inside it.
    v.version = r.optional<CloudWorkVersion>(QStringLiteral("version"));
    v.stats = r.required<CloudWorkStats>(QStringLiteral("stats"));
    v.mine = r.required<CloudWorkMine>(QStringLiteral("mine"));
    v.category = r.optional<QString>(QStringLiteral("category"));
    return v;
}

// Compares the full content and not just the id, so it can show that a work has changed but not
// serve as a test for the same work.
bool CloudWork::operator==(const CloudWork& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(kind, other.kind)
        && cloudEqual(name, other.name)
        && cloudEqual(description, other.description)
        && cloudEqual(sourceLang, other.sourceLang)
        && cloudEqual(status, other.status)
        && cloudEqual(tags, other.tags)
        && cloudEqual(createdAt, other.createdAt)
        && cloudEqual(author, other.author)
        && cloudEqual(adaptedFrom, other.adaptedFrom)
        && cloudEqual(version, other.version)
        && cloudEqual(stats, other.stats)
        && cloudEqual(mine, other.mine)
        && cloudEqual(category, other.category);
}

// Covers the same fields as the operator above, including the changing counters in stats. A work
// used as a hash key must therefore not be altered while it is in the container, or lookups will
// miss it.
size_t qHash(const CloudWork& value, size_t seed)
{
    seed = cloudHash(seed, value.id);
    seed = cloudHash(seed, value.kind);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.description);
    seed = cloudHash(seed, value.sourceLang);
    seed = cloudHash(seed, value.status);
    seed = cloudHash(seed, value.tags);
    seed = cloudHash(seed, value.createdAt);
    seed = cloudHash(seed, value.author);
    seed = cloudHash(seed, value.adaptedFrom);
    seed = cloudHash(seed, value.version);
    seed = cloudHash(seed, value.stats);
    seed = cloudHash(seed, value.mine);
    seed = cloudHash(seed, value.category);
    return seed;
}

// Picks the display text in a fixed order: official first, then a usable name, then the deleted
// text. An author named "Ann" with no flags gives "Ann"; with deleted set, the same author gives
// the translated "Deleted user".
QString CloudWork::authorName() const
{
    // Tested first, so an official author gets this label whatever the name or the deleted flag
    // says. A missing flag counts as false.
    if (author.official.value_or(false))
        return tr("Official");
    // Both conditions are needed: a name that is still sent for a deleted author must not be
    // shown, and an empty name would leave the label blank.
    if (!author.deleted.value_or(false) && !author.name.isEmpty())
        return author.name;
    // Reached by deleted authors and also by those who merely have an empty name.
    return tr("Deleted user");
}

#include "moc_CloudWork.cpp"
