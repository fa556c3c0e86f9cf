/*
 * Builds a comment and its nested author from JSON, and compares such values field by field. The
 * author is decoded as a typed field of the comment, so its own keys are listed in
 * CloudCommentAuthor::decode alone. Keys are in snake case and members in camel case ("parent_id"
 * fills `parentId`).
 */
#include "CloudComment.h"

CloudCommentAuthor CloudCommentAuthor::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCommentAuthor v;
    v.id = r.optional<QString>(QStringLiteral("id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    return v;
}

bool CloudCommentAuthor::operator==(const CloudCommentAuthor& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(name, other.name);
}

CloudComment CloudComment::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudComment v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.parentId = r.optional<QString>(QStringLiteral("parent_id"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    v.author = r.required<CloudCommentAuthor>(QStringLiteral("author"));
    v.lang = r.required<QString>(QStringLiteral("lang"));
    v.text = r.paragraphs(QStringLiteral("text"));
    v.translated = r.required<bool>(QStringLiteral("translated"));
    v.likes = r.required<qint64>(QStringLiteral("likes"));
    v.mine = r.required<bool>(QStringLiteral("mine"));
    return v;
}

bool CloudComment::operator==(const CloudComment& other) const
{
    // Compares content, not identity: a comment whose likes went from 4 to 5 differs from its
    // earlier copy although `id` is unchanged.
    return cloudEqual(id, other.id)
        && cloudEqual(parentId, other.parentId)
        && cloudEqual(createdAt, other.createdAt)
        && cloudEqual(author, other.author)
        && cloudEqual(lang, other.lang)
        && cloudEqual(text, other.text)
        && cloudEqual(translated, other.translated)
        && cloudEqual(likes, other.likes)
        && cloudEqual(mine, other.mine);
}

#include "moc_CloudComment.cpp"
