/*
 * Decodes litters with their parents and kittens, compares them, and picks the name a kitten is
 * shown under. A litter's decoding pulls in its kittens as nested records. The name is not fixed
 * at that point: displayName() works it out on each call from the stored names and the preferred
 * languages, so it follows a change of language without a new reply.
 */
#include "CloudLitter.h"

#include "base/AppLanguage.h"
#include "world/LedgeMaterial.h"

CloudLitterKitten CloudLitterKitten::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudLitterKitten v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.names = r.optional<std::map<QString, QString>>(QStringLiteral("names"));
    v.sex = r.optional<QString>(QStringLiteral("sex"));
    v.mine = r.required<bool>(QStringLiteral("mine"));
    v.owner = r.required<QString>(QStringLiteral("owner"));
    v.home = r.required<bool>(QStringLiteral("home"));
    v.step = r.optional<QString>(QStringLiteral("step"));
    v.state = r.optional<QString>(QStringLiteral("state"));
    v.url = r.optional<QString>(QStringLiteral("url"));
    return v;
}

bool CloudLitterKitten::operator==(const CloudLitterKitten& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(name, other.name)
        && cloudEqual(names, other.names)
        && cloudEqual(sex, other.sex)
        && cloudEqual(mine, other.mine)
        && cloudEqual(owner, other.owner)
        && cloudEqual(home, other.home)
        && cloudEqual(step, other.step)
        && cloudEqual(state, other.state)
        && cloudEqual(url, other.url);
}

CloudLitter CloudLitter::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudLitter v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.status = r.required<QString>(QStringLiteral("status"));
    // Stays none when the reply leaves it out; decode() does not fill it from the number of
    // kittens.
    v.size = r.optional<qint64>(QStringLiteral("size"));
    v.requestedAt = r.required<QDateTime>(QStringLiteral("requested_at"));
    v.decidedAt = r.optional<QDateTime>(QStringLiteral("decided_at"));
    v.askedByMe = r.required<bool>(QStringLiteral("asked_by_me"));
    v.friendName = r.required<QString>(QStringLiteral("friend"));
    v.parents = r.required<std::vector<CloudPetCard>>(QStringLiteral("parents"));
    v.kittens = r.required<std::vector<CloudLitterKitten>>(QStringLiteral("kittens"));
    return v;
}

bool CloudLitter::operator==(const CloudLitter& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(status, other.status)
        && cloudEqual(size, other.size)
        && cloudEqual(requestedAt, other.requestedAt)
        && cloudEqual(decidedAt, other.decidedAt)
        && cloudEqual(askedByMe, other.askedByMe)
        && cloudEqual(friendName, other.friendName)
        && cloudEqual(parents, other.parents)
        && cloudEqual(kittens, other.kittens);
}

// Asks for the app's languages at the time of the call and leaves the choice to the overload
// below.
QString CloudLitterKitten::displayName() const
{
    return displayName(appLanguages());
}

// Depends only on the record and the list passed in, and only the first entry counts: "fr"
// followed by "zh-Hans" still gives `name`.
QString CloudLitterKitten::displayName(const QStringList& languages) const
{
    // The empty check must come first, because first() may not be called on an empty list.
    const QString language = languages.isEmpty() ? QStringLiteral("en") : languages.first();
    // The prefix test is case-sensitive and lets through "zh", "zh-Hans-CN" and "zh-Hant" alike;
    // all of them lead to the "zh-Hans" entry.
    if (!names || names->empty() || !language.startsWith(u"zh"))
        return name;
    const auto chinese = names->find(QStringLiteral("zh-Hans"));
    const auto english = names->find(QStringLiteral("en"));
    // Both end() checks stand before the dereferences they guard. The last test spots a renamed
    // kitten: if names["en"] is "Mochi" and `name` is now "Biscuit", the stored Chinese name
    // belongs to the old name, so "Biscuit" is shown.
    if (chinese == names->end() || chinese->second.isEmpty() || english == names->end()
        || !cloudEqual(english->second, name))
        return name;
    return chinese->second;
}

#include "moc_CloudLitter.cpp"
