// The pet file: equality and hashing over every field (parents recursively and in order), the
// parent line, and the file of one of the user's own pets.

#include "CardFixtures.h"
#include "pets/PetFile.h"
#include "world/PetFiles.h"

#include <QSet>
#include <QVariant>
#include <gtest/gtest.h>

using namespace cardtest;
using TarvelKit::PetCard;

namespace {

// Two calls with the same name give equal files, and another name changes the id and the name
// alone. Parents stay empty, so callers add them, to any depth.
PetFile sampleFile(const QString& name)
{
    PetFile file;
    file.id = QStringLiteral("friend/") + name.toLower();
    file.name = name;
    file.summary = QStringLiteral("Grey · Long tail");
    file.facts = {{QStringLiteral("Species"), QStringLiteral("Cat")}, {QStringLiteral("Sex"), QStringLiteral("Female")}};
    file.look = TarvelKit::ObjectID(QStringLiteral("tarvel/black-cat"));
    file.coat = 2;
    file.whose = QStringLiteral("Lena's");
    file.sex = PetCard::Sex::female;
    file.open = true;
    file.photos = {QStringLiteral("/p/1.png")};
    file.sample = true;
    return file;
}

} // namespace

// Changes one thing at a time in a copy and expects equality and hash to agree. The changes reach
// into a parent's facts and a parent's own parents, so a comparison that stopped at the first
// level would fail.
TEST(PetFile, EqualityAndHashPairs)
{
    PetFile base = sampleFile(QStringLiteral("Nora"));
    base.parents = {sampleFile(QStringLiteral("Mum")), sampleFile(QStringLiteral("Dad"))};

    // Order counts for parents and for facts: swapping two entries keeps the same contents and
    // must still give another file.
    struct Case {
        const char* name;
        std::function<void(PetFile&)> change;
        bool equal;
    } cases[] = {
        {"the same fields", [](PetFile&) {}, true},
        {"a parent's fact differs", [](PetFile& f) { f.parents[1].facts[0].value = QStringLiteral("Dog"); }, false},
        {"parents in another order", [](PetFile& f) { std::swap(f.parents[0], f.parents[1]); }, false},
        {"a grandparent added", [](PetFile& f) { f.parents[0].parents = {sampleFile(QStringLiteral("Gran"))}; }, false},
        {"no sex against female", [](PetFile& f) { f.sex.reset(); }, false},
        {"facts in another order", [](PetFile& f) { std::swap(f.facts[0], f.facts[1]); }, false},
        {"another coat", [](PetFile& f) { f.coat = 3; }, false},
        {"not sample", [](PetFile& f) { f.sample = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one change does not carry over into the next.
        PetFile other = base;
        c.change(other);
        EXPECT_EQ(base == other, c.equal);
        // Equal files must have equal hashes, or a QSet would hold duplicates. Different hashes
        // are no general promise of hashing, but for these values a field that qHash left out
        // would show up here.
        if (c.equal)
            EXPECT_EQ(qHash(base), qHash(other));
        else
            EXPECT_NE(qHash(base), qHash(other));
    }
    PetFile none = sampleFile(QStringLiteral("A")), alsoNone = sampleFile(QStringLiteral("A"));
    none.sex.reset();
    alsoNone.sex.reset();
    EXPECT_EQ(none, alsoNone);
    // The repeated base counts once, and "none" differs from it in name, sex and parents, so two
    // entries remain.
    EXPECT_EQ(QSet<PetFile>({base, base, none}).size(), 2);
}

// The word in front comes from the sex; an unknown sex and an absent one both leave just whose pet
// it is, without the separating dot.
TEST(PetFile, ParentLine)
{
    PetFile file = sampleFile(QStringLiteral("Nora"));
    struct Case {
        std::optional<PetCard::Sex> sex;
        QString line;
    } cases[] = {
        {PetCard::Sex::male, QStringLiteral("Father \u00B7 Lena's")},
        {PetCard::Sex::female, QStringLiteral("Mother \u00B7 Lena's")},
        {PetCard::Sex::unknown, QStringLiteral("Lena's")},
        {std::nullopt, QStringLiteral("Lena's")},
    };
    for (const Case& c : cases) {
        file.sex = c.sex;
        EXPECT_EQ(file.parentLine(), c.line);
    }
}

// Builds the file from the same package three ways: before a card is saved, after a card and
// photos are there, and then for other owners. The writes must come before "filled" is built,
// because its summary, sex and photos come from them.
TEST(PetFile, OwnPetFromItsPackage)
{
    TempFolder folder;
    const TarvelKit::ObjectPackage miso = pet(folder.file(QStringLiteral("Objects")), QStringLiteral("miso"), QStringLiteral("Miso"));
    const PetFile file(miso, PetFile::Owner::person);
    EXPECT_EQ(file.id, QStringLiteral("tarvel/miso"));
    EXPECT_EQ(file.look, miso.manifest.id);
    EXPECT_EQ(file.name, QStringLiteral("Miso"));
    EXPECT_EQ(file.summary, QString());
    EXPECT_TRUE(file.mine);
    EXPECT_FALSE(file.sample);
    EXPECT_TRUE(file.open);
    EXPECT_TRUE(file.parents.isEmpty());
    EXPECT_EQ(file.coat, 0);
    EXPECT_EQ(file.whose, QStringLiteral("Yours"));
    EXPECT_TRUE(file.photos.isEmpty());
    // Stops here on another count, since the lines below index up to 5.
    ASSERT_EQ(file.facts.size(), 6);
    EXPECT_EQ(file.facts[0].label, QStringLiteral("Species"));
    EXPECT_EQ(file.facts[5].label, QStringLiteral("Number"));

    // Looks make the summary; kept photos are listed in their fixed order.
    savePetCard(TarvelKit::PetCard(QStringLiteral("cat"), std::nullopt, {QStringLiteral("Ginger"), QStringLiteral("White socks")},
                                   PetCard::Sex::male, std::nullopt, false, std::nullopt),
                miso.root());
    // The second photo is written first, and '-' sorts before '.', so a plain sort by name would
    // also put photo-2.png first. The expected list starts with photo.png, so the order is neither
    // of these.
    writeTestFile(miso.root() + QStringLiteral("/source/photo-2.png"), pngBytes(disk(8, Qt::blue)));
    writeTestFile(miso.root() + QStringLiteral("/source/photo.png"), pngBytes(disk(8, Qt::blue)));
    const PetFile filled(miso, PetFile::Owner::person);
    EXPECT_EQ(filled.summary, QStringLiteral("Ginger \u00B7 White socks"));
    EXPECT_EQ(filled.sex, PetCard::Sex::male);
    EXPECT_EQ(filled.photos, QStringList({miso.root() + QStringLiteral("/source/photo.png"),
                                          miso.root() + QStringLiteral("/source/photo-2.png")}));
    EXPECT_EQ(filled.facts[2].value, QStringLiteral("Male"));

    // QML reads it as a value.
    const QVariant value = QVariant::fromValue(filled);
    // Passing through a QVariant must keep every compared field, parents and photos included.
    EXPECT_EQ(value.value<PetFile>(), filled);

    // Not the person's: the same pet, nobody's here to hand papers in for, without the photos it
    // was made from, and "Yours" only for its person.
    const struct {
        PetFile::Owner owner;
        const char* whose;
    } others[] = {{PetFile::Owner::anotherAccount, "Another account's"}, {PetFile::Owner::notKnown, ""}};
    // Only the owner changes here. Summary and facts must match those of the person's own view,
    // while "mine", "whose" and the photos depend on the owner.
    for (const auto& other : others) {
        SCOPED_TRACE(other.whose);
        const PetFile seen(miso, other.owner);
        EXPECT_FALSE(seen.mine);
        EXPECT_EQ(seen.whose, QString::fromLatin1(other.whose));
        EXPECT_TRUE(seen.photos.isEmpty());
        EXPECT_TRUE(seen.open);
        EXPECT_EQ(seen.summary, filled.summary);
        EXPECT_EQ(seen.facts, filled.facts);
    }
}
