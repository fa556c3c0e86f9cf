// A new pet's identifier and manifest: the conventions every pet made by the app shares.

#include "Crypto.h"
#include "ObjectID.h"
#include "ObjectManifest.h"

#include <QTextBoundaryFinder>

namespace TarvelKit {

ObjectID ObjectID::forNewPet(const QString& name)
{
    // Each user-perceived character of the lower-cased name: an ASCII letter or digit stays,
    // anything else (space, punctuation, accented letters, other scripts, emoji) becomes "-".
    const QString lower = name.toLower();
    QString dashed;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end; !lower.isEmpty() && (end = finder.toNextBoundary()) != -1; start = end) {
        const QStringView character = QStringView(lower).mid(start, end - start);
        const char16_t c = character.size() == 1 ? character[0].unicode() : 0;
        const bool keep = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        dashed += keep ? QChar(c) : QChar(u'-');
    }
    QString slug = dashed.split(u'-', Qt::SkipEmptyParts).join(u'-');
    // 24 characters at most; a cut may end on a dash.
    slug = slug.left(24);
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    if (slug.isEmpty())
        slug = QStringLiteral("pet");

    const QString digits = newUUIDText().remove(u'-').left(6).toLower();
    return ObjectID(QStringLiteral("me/") + slug + u'-' + digits);
}

ObjectManifest ObjectManifest::pet(const ObjectID& id, const LocalizedText& name, const QString& basePose,
                                   double height, double foot)
{
    const Look look(QStringLiteral("look/still.png"), {Motion::breathe},
                    {{basePose, QStringLiteral("look/poses/") + basePose + QStringLiteral(".png")}}, {});
    ObjectManifest manifest(id, name, look);
    manifest.style = QStringLiteral("tarvel.plush@1");
    manifest.tags = {QStringLiteral("pet")};
    manifest.size = Size(height, foot);
    manifest.interaction = Interaction(QStringLiteral("pet"), {QStringLiteral("pet")}, {},
                                       QStringLiteral("{name} · {activity}"));
    const LocalizedText label{{QStringLiteral("zh-Hans"), QStringLiteral("摸一摸")},
                              {QStringLiteral("en"), QStringLiteral("Pet")}};
    manifest.actions = {{QStringLiteral("pet"), Action(Command(Command::Verb::react, QStringLiteral("happy")), label, false)}};
    manifest.world = WorldDeclaration({}, {}, {}, {Term::sleep, Term::wake, Term::jump, Term::happy});
    return manifest;
}

} // namespace TarvelKit
