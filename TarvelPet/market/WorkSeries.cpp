/*
 * Reads a series record from JSON, gives it value equality and a hash, and reduces piece ids to a
 * common key for comparison. Both comparison helpers go through that key, so a change to it alters
 * what they call the same piece. WorkSeries equality does not use it and compares the id list
 * through cloudEqual.
 */
#include "market/WorkSeries.h"

WorkSeries WorkSeries::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    WorkSeries v;
    v.id = r.required<QString>(QStringLiteral("id"));
    // Only the author id and the cover may be absent; they are read as optionals so that absence
    // stays distinct from an empty string.
    v.name = r.required<QString>(QStringLiteral("name"));
    v.description = r.paragraphs(QStringLiteral("description"));
    v.authorId = r.optional<QString>(QStringLiteral("author_id"));
    v.authorName = r.required<QString>(QStringLiteral("author_name"));
    v.sourceLang = r.required<QString>(QStringLiteral("source_lang"));
    v.coverWork = r.optional<QString>(QStringLiteral("cover_work"));
    v.workIds = r.required<QStringList>(QStringLiteral("work_ids"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    v.mine = r.required<bool>(QStringLiteral("mine"));
    return v;
}

bool WorkSeries::operator==(const WorkSeries& other) const
{
    // A field added to the struct belongs both here and in qHash. Hashing a field that equality
    // ignores would give equal values different hashes and break lookups in hashed containers.
    return cloudEqual(id, other.id)
        && cloudEqual(name, other.name)
        && cloudEqual(description, other.description)
        && cloudEqual(authorId, other.authorId)
        && cloudEqual(authorName, other.authorName)
        && cloudEqual(sourceLang, other.sourceLang)
        && cloudEqual(coverWork, other.coverWork)
        && cloudEqual(workIds, other.workIds)
        && cloudEqual(createdAt, other.createdAt)
        && cloudEqual(mine, other.mine);
}

size_t qHash(const WorkSeries& value, size_t seed)
{
    seed = cloudHash(seed, value.id);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.description);
    seed = cloudHash(seed, value.authorId);
    seed = cloudHash(seed, value.authorName);
    seed = cloudHash(seed, value.sourceLang);
    seed = cloudHash(seed, value.coverWork);
    seed = cloudHash(seed, value.workIds);
    seed = cloudHash(seed, value.createdAt);
    seed = cloudHash(seed, value.mine);
    return seed;
}

QString seriesPieceKey(const QString& id)
{
    QString key = id;
    // Removal comes before lower-casing, which is why capitals protect a prefix: "tarvel/Blue_Cat"
    // becomes "blue-cat", while "Tarvel/Blue_Cat" becomes "tarvel/blue-cat".
    key.remove(QStringLiteral("tarvel/"), Qt::CaseSensitive);
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    return key.toLower();
}

bool sameSeriesPiece(const QString& a, const QString& b)
{
    return seriesPieceKey(a) == seriesPieceKey(b);
}

bool seriesHolds(const WorkSeries& series, const QString& pieceId)
{
    const QString key = seriesPieceKey(pieceId);
    return std::any_of(series.workIds.begin(), series.workIds.end(),
                       [&](const QString& id) { return seriesPieceKey(id) == key; });
}

#include "moc_WorkSeries.cpp"
