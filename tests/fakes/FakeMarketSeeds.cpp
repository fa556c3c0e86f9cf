// The works tarvel-fake-cloud (and the tests of that road) start with: the starter pieces made
// over as another author's works.

#include "FakeMarketBackend.h"

#include "Files.h"
#include "ObjectArchive.h"
#include "ObjectPackage.h"

#include <QDir>

#include <algorithm>

using namespace TarvelKit;

namespace {

// The market's category word for a starter, as its author would have picked it: pets are
// animals, plants plants, the rest (pet props included) ornaments.
QString seedCategory(const std::vector<QString>& tags)
{
    // Compares whole tags, so a longer tag that merely contains "pet" does not count. The "pet"
    // test comes first: a piece tagged both "pet" and "plant" becomes an animal.
    const auto has = [&](const char* tag) { return std::find(tags.begin(), tags.end(), QLatin1String(tag)) != tags.end(); };
    if (has("pet"))
        return QStringLiteral("animal");
    if (has("plant"))
        return QStringLiteral("plant");
    return QStringLiteral("ornament");
}

} // namespace

QStringList FakeMarketBackend::seedFromStarters(const QString& starterFolder, const QString& temporary)
{
    QStringList seeded;
    const WorkFolder work(temporary, QStringLiteral("tarvel-seed-"));
    // Sorted by name so that the order of the seeds, and with it their dates, is the same on each
    // run.
    const QStringList folders = QDir(starterFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    int index = 0;
    for (const QString& folder : folders) {
        const ObjectPackage starter = ObjectPackage::load(starterFolder + u'/' + folder);
        // Takes what follows the first slash: an id "x/lamp" gives "lamp", which then names the
        // copy's id, the archive and the seed.
        const QString name = starter.manifest.id.rawValue.section(u'/', 1);
        const QString copy = work.path() + u'/' + folder;
        copyTree(starter.root(), copy);
        // The copy is loaded as a package of its own, so the new id and name are saved there and
        // the starter folder stays unchanged.
        ObjectPackage package = ObjectPackage::load(copy);
        package.manifest.id = ObjectID(QStringLiteral("bo/") + name);
        const QString english = starter.manifest.name.resolved({QStringLiteral("en")});
        package.manifest.name = LocalizedText{{QStringLiteral("en"), QStringLiteral("Bo's ") + english}};
        package.save();
        const QString archive = work.path() + u'/' + name + QStringLiteral(".tarvel");
        ObjectArchive::pack(package, archive, false);

        Work seed;
        seed.id = QStringLiteral("seed-") + name;
        seed.name = QStringLiteral("Bo's ") + english;
        seed.description = QStringLiteral("Made from the starter %1.").arg(english);
        seed.tags = QStringList{name};
        seed.category = seedCategory(starter.manifest.tags);
        seed.authorId = QStringLiteral("user-bo");
        seed.authorName = QStringLiteral("Bo");
        seed.versionId = QStringLiteral("seed-%1-v1").arg(name);
        // Each seed is a day younger than the one before: the first is dated 1 March 2025, the
        // second 2 March. The market, listing newest first, therefore shows the last folder at the
        // top.
        seed.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC).addDays(index++);
        // With no package path set, addWork() stores "lamp" at "seed-lamp/seed-lamp-v1.tarvel" and
        // fills in size and digest.
        addWork(seed, readFile(archive));
        seeded.append(seed.id);
    }
    // Both notices point at the first seed; value(0) gives an empty id instead of failing when the
    // folder held no starters.
    welcomeNotices = {
        {QStringLiteral("work.liked"), QJsonObject{{"work_id", seeded.value(0)}, {"by", "Bo"}}},
        {QStringLiteral("comment.added"), QJsonObject{{"work_id", seeded.value(0)}, {"by", "Cy"}}},
    };
    return seeded;
}
