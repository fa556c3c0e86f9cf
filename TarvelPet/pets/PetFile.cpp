/*
 * Builds the value that stands for a pet from its package, and gives that value its equality, its
 * hash and the lists QML reads. The constructor gathers card, history and joined date into an
 * identity card, whose texts become the facts; the owner then decides the wording, the photos and
 * `mine`. Equality and the hash walk the same fields, so a field added to the struct belongs in
 * both.
 */
#include "pets/PetFile.h"

#include "base/AppLanguage.h"
#include "generation/DemoGenerator.h"
#include "world/PetFiles.h"
#include "pets/PetIDCard.h"

#include <QCoreApplication>

// Takes the name in the app's languages at the time of the call, so a file built earlier keeps its
// old texts after a language change. Parents are left empty for the caller to fill.
PetFile::PetFile(const TarvelKit::ObjectPackage& package, Owner owner)
{
    const TarvelKit::PetCard card = petCard(package);
    const TarvelKit::PetHistory history = petHistory(package.root());
    const PetIDCard identity{package, card, joinedDate(package, history), PetIDCard::Theme::standard(), std::nullopt};
    const CardModel model = CardModel::texts(identity);

    id = package.manifest.id.rawValue;
    name = package.manifest.name.resolved(appLanguages());
    QStringList looks;
    for (const QString& word : card.looks)
        looks << word;
    // A single look gets no separator, and a card without looks gives an empty summary.
    summary = looks.join(QStringLiteral(" \u00B7 "));
    for (const PetIDCard::Field& field : model.fields())
        facts.append({field.key, field.value});
    look = package.manifest.id;
    coat = 0;
    switch (owner) {
    case Owner::person: whose = QCoreApplication::translate("PetFile", "Yours"); break;
    case Owner::anotherAccount: whose = QCoreApplication::translate("PetFile", "Another account's"); break;
    case Owner::notKnown: break;
    }
    sex = card.sex;
    // Set for all owners; for a pet that is not the person's own, the photo list simply stays
    // empty.
    open = true;
    // The photos it was made from are shown only to the person whose pet it is.
    if (owner == Owner::person)
        photos = sourcePhotos(package);
    mine = owner == Owner::person;
    sample = false;
}

QString PetFile::parentLine() const
{
    const QString separator = QStringLiteral(" \u00B7 ");
    // An empty optional equals neither sex, so a missing sex falls through to `whose` alone, as an
    // unknown one does.
    if (sex == TarvelKit::PetCard::Sex::male)
        return QCoreApplication::translate("PetFile", "Father") + separator + whose;
    if (sex == TarvelKit::PetCard::Sex::female)
        return QCoreApplication::translate("PetFile", "Mother") + separator + whose;
    return whose;
}

bool PetFile::operator==(const PetFile& other) const
{
    return id == other.id && name == other.name && summary == other.summary && facts == other.facts
           && look == other.look && coat == other.coat && whose == other.whose && sex == other.sex
           && open == other.open && photos == other.photos && parents == other.parents && mine == other.mine
           && sample == other.sample;
}

QVariantList PetFile::factList() const
{
    QVariantList out;
    for (const Fact& fact : facts)
        out << QVariant::fromValue(fact);
    return out;
}

QVariantList PetFile::parentList() const
{
    QVariantList out;
    // Wraps one generation; a parent's own parents are wrapped when QML reads them from that
    // parent.
    for (const PetFile& parent : parents)
        out << QVariant::fromValue(parent);
    return out;
}

QString PetFile::sexText() const
{
    // Dereferencing an empty optional is undefined, so a missing sex gives an empty text.
    return sex ? TarvelKit::PetCard::text(*sex) : QString();
}

size_t qHash(const PetFact& fact, size_t seed)
{
    return qHashMulti(seed, fact.label, fact.value);
}

// Equal files must give equal hashes, so this may use only what operator== compares. The running
// seed passes through each step, which makes the order of the fields count.
size_t qHash(const PetFile& file, size_t seed)
{
    seed = qHashMulti(seed, file.id, file.name, file.summary);
    seed = qHashRange(file.facts.begin(), file.facts.end(), seed);
    // A missing sex is hashed as false and −1, without reading the empty optional.
    seed = qHashMulti(seed, file.look, file.coat, file.whose, file.sex.has_value(), file.sex ? int(*file.sex) : -1,
                      file.open);
    seed = qHashRange(file.photos.begin(), file.photos.end(), seed);
    // Parents one after another, each recursively, so their order counts.
    for (const PetFile& parent : file.parents)
        seed = qHash(parent, seed);
    return qHashMulti(seed, qsizetype(file.parents.size()), file.mine, file.sample);
}

#include "moc_PetFile.cpp"
