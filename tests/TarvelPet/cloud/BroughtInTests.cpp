// A package brought in from outside, settled on the worker that stages it against a copy of the
// owner rule: which records it keeps, which it loses and which wait for the person's list of pets;
// and the records it carries read within their bound, whatever size the file is.
#include "TempFolder.h"
#include "cloud/BroughtIn.h"
#include "cloud/CloudPet.h"
#include "world/PetMaker.h"

#include <Files.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace {

const QString me = QStringLiteral("user-me");
const QString them = QStringLiteral("user-them");

ObjectPackage packageIn(const TempFolder& folder, const QString& name)
{
    const QString root = folder.file(name);
    QDir().mkpath(root);
    TarvelKit::ObjectManifest manifest(ObjectID(QStringLiteral("acme/") + name),
                                       TarvelKit::LocalizedText{{QStringLiteral("en"), name}}, TarvelKit::Look());
    ObjectPackage package(root, manifest);
    package.save();
    return package;
}

void write(const ObjectPackage& package, const QString& file, const QByteArray& bytes)
{
    const QString path = package.root() + u'/' + file;
    QDir().mkpath(QFileInfo(path).absolutePath());
    TarvelKit::writeFileAtomically(path, bytes);
}

// A record of `size` bytes: `head` and its closing brace, blanks between.
QByteArray padded(const QByteArray& head, qint64 size)
{
    return head + QByteArray(qsizetype(size) - head.size() - 1, ' ') + '}';
}

} // namespace

// Each record a package carries is read within 64 KiB: one of exactly that size reads, one a byte
// larger (or 20 MB) is a record that does not read, though the file is there.
TEST(BroughtIn, ARecordOverTheBoundDoesNotRead)
{
    TempFolder folder;
    const QByteArray cloud = R"({"id":"pet-a","code":"TP-A")";
    const QByteArray maker = R"({"person":"user-me")";
    struct Case {
        const char* name;
        QString file;
        QByteArray head;
        qint64 size;
        bool reads;
    };
    const Case cases[] = {
        {"cloud record at the limit", CloudPet::fileName(), cloud, TarvelKit::recordByteLimit, true},
        {"cloud record a byte over", CloudPet::fileName(), cloud, TarvelKit::recordByteLimit + 1, false},
        {"cloud record of 20 MB", CloudPet::fileName(), cloud, 20 << 20, false},
        {"maker record at the limit", PetMaker::fileName(), maker, TarvelKit::recordByteLimit, true},
        {"maker record a byte over", PetMaker::fileName(), maker, TarvelKit::recordByteLimit + 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectPackage package = packageIn(folder, QStringLiteral("p%1").arg(++n));
        write(package, c.file, padded(c.head, c.size));
        if (c.file == CloudPet::fileName()) {
            EXPECT_TRUE(CloudPet::hasRecordFile(package));
            EXPECT_EQ(CloudPet::read(package).has_value(), c.reads);
        } else {
            EXPECT_TRUE(PetMaker::hasFile(package));
            EXPECT_EQ(PetMaker::read(package).has_value(), c.reads);
        }
    }
}

// Settling against the rule as it stood when the package was staged: the person's own record
// stays; another account's, nobody's, one that does not read (a record over the bound of the
// person's own pet included) goes; a record from before owners were kept stays when the person's
// list names it, goes when the list does not or nobody is signed in, and waits (out of the package)
// while the list has not come. The maker record always goes. Without accounts every record stays.
TEST(BroughtIn, TheRecordStaysOnlyWhereTheRuleGivesItToThePerson)
{
    TempFolder folder;
    const OwnerRule signedIn{true, me, true, {QStringLiteral("pet-listed")}};
    const OwnerRule listNotCome{true, me, false, {}};
    const OwnerRule nobody{true, QString(), false, {}};
    const OwnerRule noAccounts{};
    const QByteArray ownerless = R"({"id":"pet-listed","code":"TP-L"})";
    const QByteArray mine = R"({"id":"pet-a","code":"TP-A","owner":"user-me"})";
    struct Case {
        const char* name;
        QByteArray record;
        OwnerRule rule;
        bool stays;
        bool waits = false;
    };
    const Case cases[] = {
        {"the person's own", mine, signedIn, true},
        {"another account's", R"({"id":"pet-b","code":"TP-B","owner":"user-them"})", signedIn, false},
        {"one that does not read", R"({"id":"pet-b","code":7})", signedIn, false},
        {"the person's own, over the bound", padded(R"({"id":"pet-a","code":"TP-A","owner":"user-me")", 20 << 20),
         signedIn, false},
        {"before owners, listed", ownerless, signedIn, true},
        {"before owners, not listed", R"({"id":"pet-old","code":"TP-OLD"})", signedIn, false},
        {"before owners, the list not come", ownerless, listNotCome, false, true},
        {"before owners, nobody signed in", ownerless, nobody, false},
        {"the person's own, nobody signed in", mine, nobody, false},
        {"another account's, no accounts here", R"({"id":"pet-b","code":"TP-B","owner":"user-them"})", noAccounts, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectPackage package = packageIn(folder, QStringLiteral("s%1").arg(++n));
        write(package, CloudPet::fileName(), c.record);
        write(package, PetMaker::fileName(), R"({"person":"user-me"})");
        const SettledRecord settled = settleBroughtIn(package, c.rule);
        EXPECT_EQ(CloudPet::hasRecordFile(package), c.stays);
        EXPECT_FALSE(PetMaker::hasFile(package)) << "a maker is never taken from a file";
        EXPECT_EQ(settled.person, c.rule.person);
        EXPECT_EQ(settled.waiting.has_value(), c.waits);
        if (c.waits) {
            EXPECT_EQ(settled.waiting->id, QStringLiteral("pet-listed"));
        }
    }

    // Another person signed in by the time the package goes in: the record it kept goes too, and
    // the one set aside is dropped.
    const ObjectPackage kept = packageIn(folder, QStringLiteral("kept"));
    write(kept, CloudPet::fileName(), mine);
    SettledRecord settled = settleBroughtIn(kept, signedIn);
    ASSERT_TRUE(CloudPet::hasRecordFile(kept));
    recheckBroughtIn(kept, settled, me);
    EXPECT_TRUE(CloudPet::hasRecordFile(kept)) << "the same person";
    recheckBroughtIn(kept, settled, them);
    EXPECT_FALSE(CloudPet::hasRecordFile(kept)) << "another person";
    const ObjectPackage aside = packageIn(folder, QStringLiteral("aside"));
    write(aside, CloudPet::fileName(), ownerless);
    settled = settleBroughtIn(aside, listNotCome);
    ASSERT_TRUE(settled.waiting);
    recheckBroughtIn(aside, settled, QString());
    EXPECT_FALSE(settled.waiting) << "nobody signed in any more";
}

// A guest visiting from a friend is nobody's under the rule, whatever its records say; the
// person's own package beside it is theirs.
TEST(BroughtIn, AGuestIsNobodysUnderTheRule)
{
    TempFolder folder;
    const OwnerRule rule{true, me, true, {QStringLiteral("pet-a")}};
    const QString root = folder.file(QStringLiteral("guest"));
    QDir().mkpath(root);
    const ObjectPackage guest(root, TarvelKit::ObjectManifest(ObjectID(QStringLiteral("visitor/5")),
                                                              TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tom")}},
                                                              TarvelKit::Look()));
    guest.save();
    write(guest, CloudPet::fileName(), R"({"id":"pet-a","code":"TP-A","owner":"user-me"})");
    write(guest, PetMaker::fileName(), R"({"person":"user-me"})");
    EXPECT_FALSE(rule.ownsPackage(guest));
    EXPECT_EQ(rule.ownership(guest), std::optional<bool>(false));
    EXPECT_FALSE(OwnerRule{}.ownsPackage(guest)) << "without accounts too";

    const ObjectPackage own = packageIn(folder, QStringLiteral("own"));
    write(own, CloudPet::fileName(), R"({"id":"pet-a","code":"TP-A","owner":"user-me"})");
    EXPECT_TRUE(rule.ownsPackage(own));
}
