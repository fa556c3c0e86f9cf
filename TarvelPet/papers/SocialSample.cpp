/*
 * Builds the sample pets, friends, other owners and messages in memory, then has the papers
 * function make the papers from them. Afterwards only submissions and messages change, through the
 * setters or decide(), and each change is stored before its signal goes out, so a slot reads the
 * new values. Questions about papers are passed to the Papers functions together with the current
 * list. Those functions in turn call the static petFile() and startOfDay() here, which work
 * without a finished store.
 */
#include "papers/SocialSample.h"

#include "base/Composed.h"
#include "PetCode.h"
#include "base/AppLanguage.h"
#include "papers/PaperRules.h"
#include "pets/PetIDCard.h"
#include "world/ShippedAnimals.h"
#include "world/LedgeMaterial.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlEngine>

using TarvelKit::ObjectID;
using Sex = TarvelKit::PetCard::Sex;

namespace {

// The literals are decoded as UTF-8 because the looks contain "·". The look gets its prefix here:
// "black-cat" becomes "tarvel/black-cat".
SamplePet pet(const char* id, const char* name, const char* species, const char* look, const char* breed,
              const char* looks, Sex sex, int year, int month, int day)
{
    return SamplePet{QString::fromUtf8(id),
                     QString::fromUtf8(name),
                     QString::fromUtf8(species),
                     ObjectID(QStringLiteral("tarvel/") + QString::fromUtf8(look)),
                     QString::fromUtf8(breed),
                     QString::fromUtf8(looks),
                     sex,
                     SocialSample::startOfDay(year, month, day)};
}

// Every word's first letter upper-case, the rest lower-case; a word ends at anything that is not a
// letter or a digit ("guinea-pig" reads "Guinea-Pig").
QString capitalised(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        const bool inWord = c.isLetterOrNumber();
        out += inWord ? (wordStart ? c.toUpper() : c.toLower()) : c;
        // Digits count as part of a word, so "2nd" stays "2nd" and does not become "2Nd".
        wordStart = !inWord;
    }
    return out;
}

// "<program folder>/Resources/Samples/<name>" when it exists, else the source tree's copy.
QString samplePath(const QString& name)
{
    const QString relative = QStringLiteral("/Samples/") + name;
    // applicationDirPath() needs an application object; without one the source tree's copy is used
    // directly.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources") + relative;
        if (QFileInfo::exists(beside))
            return beside;
    }
    // This path is returned without checking that it exists, so the caller has to test it, as
    // catPhotos() does.
    return QStringLiteral(TARVEL_SOURCE_RESOURCES) + relative;
}

// Wraps a copy of each record in a QVariant so that QML can walk the list. The result is a
// snapshot: changing it does not change the store.
template <class T>
QVariantList variants(const QList<T>& values)
{
    QVariantList out;
    out.reserve(values.size());
    for (const T& value : values)
        out << QVariant::fromValue(value);
    return out;
}

} // namespace

QVariantList SampleFriend::petList() const
{
    return variants(pets);
}

// A function-local static exists from the first call on, so code running during static
// initialisation can fill the hook whatever the order of the source files. It must be filled
// before the shared store is made, because it is read only during construction.
SocialSample::SamplePapers& SocialSample::samplePapers()
{
    static SamplePapers hook;
    return hook;
}

SocialSample::SocialSample(QObject* parent) : SocialSample(samplePapers(), parent) {}

SocialSample::SocialSample(const SamplePapers& papers, QObject* parent)
    : QObject(parent), m_code(QStringLiteral("JUNA-9Q2M")), m_official(true)
{
    // The ids, such as "nori", are what the sample paper rows look for; a row whose id is renamed
    // or removed here drops out of the papers.
    const auto nori = pet("nori", "Nori", "cat", "black-cat", "British Shorthair", "Black · amber eyes", Sex::female, 2024, 3, 12);
    const auto pip = pet("pip", "Pip", "duck", "duck", "Mallard", "Green head · loud", Sex::female, 2025, 5, 2);
    const auto hoot = pet("hoot", "Hoot", "owl", "owl", "Tawny Owl", "Brown · wide eyes", Sex::female, 2023, 11, 8);
    const auto waddle = pet("waddle", "Waddle", "penguin", "penguin", "Little Penguin", "Blue · short", Sex::male, 2025, 1, 20);
    const auto sumi = pet("sumi", "Sumi", "cat", "black-cat", "Bombay", "Black · green eyes", Sex::female, 2022, 9, 30);
    const auto kuri = pet("kuri", "Kuri", "hedgehog", "hedgehog", "African Pygmy", "Brown · shy", Sex::male, 2025, 6, 14);
    const auto mochi = pet("mochi", "Mochi", "otter", "otter", "Asian Small-Clawed", "Brown · busy", Sex::female, 2024, 12, 1);
    const auto tuan = pet("tuan", "Tuan", "cat", "black-cat", "Domestic Shorthair", "Grey · white chin", Sex::male, 2023, 8, 20);
    const auto luna = pet("luna", "Luna", "cat", "black-cat", "Ragdoll", "Seal point · blue eyes", Sex::female, 2023, 5, 9);
    const auto oreo = pet("oreo", "Oreo", "cat", "black-cat", "Tuxedo", "Black and white", Sex::male, 2023, 2, 4);
    const auto quack = pet("quack", "Quack", "duck", "duck", "Mallard", "Green head", Sex::male, 2024, 4, 18);
    const auto twig = pet("twig", "Twig", "owl", "owl", "Tawny Owl", "Grey · small", Sex::male, 2023, 7, 27);

    m_friends = {
        {QStringLiteral("mia"), QStringLiteral("Mia"), QStringLiteral("MIA-7K3P"), {nori, pip}},
        {QStringLiteral("leo"), QStringLiteral("Leo"), QStringLiteral("LEO-2QXA"), {hoot, waddle}},
        {QStringLiteral("sora"), QStringLiteral("Sora"), QStringLiteral("SORA-5M8T"), {sumi, kuri, mochi}},
    };
    // One entry per pet, so Kai appears twice. The entry without an owner makes Tuan the user's
    // own pet.
    m_others = {
        {std::nullopt, tuan},
        {QStringLiteral("Kai"), luna},
        {QStringLiteral("Kai"), oreo},
        {QStringLiteral("Jun"), quack},
        {QStringLiteral("Ana"), twig},
    };
    using K = Message::Kind;
    m_messages = {
        {1, K::invitation, QStringLiteral("Mia asks whether Nori and your cat could have a litter together."),
         QStringLiteral("2 min")},
        {2, K::born, QStringLiteral("Ten kittens were born. Five of them are yours."), QStringLiteral("Yesterday")},
        {3, K::adopted, QStringLiteral("Soba was adopted. 110 paw coins are in your purse."), QStringLiteral("2 days")},
        {4, K::friend_, QStringLiteral("Sora added you with your friend code."), QStringLiteral("Last week")},
    };
    // Has to come last: the function receives this store and reads the friends and others filled
    // above. The test is needed because calling an empty std::function throws.
    if (papers)
        setSubmissions(papers(*this));
}

SocialSample& SocialSample::shared()
{
    return Composed<SocialSample>::instance();
}

SocialSample* SocialSample::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would own the object returned from create() and delete it at its
    // own end, while C++ code still uses it through shared().
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

const QList<QColor>& SocialSample::coats()
{
    static const QList<QColor> colours{
        QColor::fromRgbF(1, 1, 1),
        QColor::fromRgbF(1.0f, 0.9f, 0.76f),
        QColor::fromRgbF(0.84f, 0.85f, 0.9f),
        QColor::fromRgbF(1.0f, 0.8f, 0.6f),
        QColor::fromRgbF(0.93f, 0.82f, 0.7f),
    };
    return colours;
}

QColor SocialSample::coat(int index)
{
    const qsizetype count = coats().size();
    // In C++ the remainder of a negative number is negative, so the count is added and the
    // remainder taken again. With five coats, -1 gives -1, then 4, the last coat; 7 gives 2.
    return coats().at(((index % count) + count) % count);
}

QDateTime SocialSample::startOfDay(int year, int month, int day)
{
    const QDate date(year, month, day);
    // Where a clock change skips midnight, QDate::startOfDay() gives the first moment that exists,
    // such as 01:00. An impossible date such as 30 February is caught before the call and ends as
    // the current time, so the result is always a valid moment.
    const QDateTime start = date.isValid() ? date.startOfDay() : QDateTime();
    return start.isValid() ? start : QDateTime::currentDateTime();
}

void SocialSample::setSubmissions(const QList<Submission>& submissions)
{
    // Setting an equal list sends no signal, so bindings are not evaluated again and a slot that
    // writes the same list back does not loop.
    if (submissions == m_submissions)
        return;
    m_submissions = submissions;
    emit submissionsChanged();
}

void SocialSample::setMessages(const QList<Message>& messages)
{
    // The same guard as in setSubmissions(): only a list that differs is stored and announced.
    if (messages == m_messages)
        return;
    m_messages = messages;
    emit messagesChanged();
}

// Looks at the disk on each call, so a photo that is missing is simply left out and the list may
// be empty.
QStringList SocialSample::catPhotos()
{
    QStringList photos;
    for (const QString& name : {QStringLiteral("slot-face.jpg"), QStringLiteral("slot-side.jpg")}) {
        const QString path = samplePath(name);
        if (QFileInfo(path).isFile())
            photos << path;
    }
    return photos;
}

PetFile SocialSample::petFile(const Pet& pet, const std::optional<QString>& owner, bool mine) const
{
    return petFile(pet, owner, mine, m_friends);
}

PetFile SocialSample::petFile(const Pet& pet, const std::optional<QString>& owner, bool mine,
                              const QList<Friend>& friends)
{
    PetFile file;
    // The prefix sets file ids apart from bare pet ids: "nori" becomes "pet-nori". Papers are
    // matched to their pet by this id.
    file.id = QStringLiteral("pet-") + pet.id;
    file.name = pet.name;
    file.summary = pet.looks;
    file.look = pet.look;
    file.coat = 0;
    file.sex = pet.sex;
    file.mine = false;
    file.sample = true;
    // Friends are matched by their shown name ("Mia"), not their id ("mia"), because owners are
    // given by name.
    const bool friendOwns = owner && std::any_of(friends.begin(), friends.end(),
                                                 [&](const Friend& f) { return f.name == *owner; });
    // With `mine` false, Nori (Mia, a friend) and Tuan (no owner) are open, while Luna (Kai, not a
    // friend) is closed.
    file.open = mine || !owner || friendOwns;
    file.whose = owner ? tr("%1's").arg(*owner) : tr("Yours");

    const auto species = speciesCatalog().species(pet.species);
    // A species missing from the catalogue falls back to its own word with capitals, so the row is
    // not left blank.
    const QString speciesName = species ? species->name.resolved(appLanguages()) : capitalised(pet.species);
    // A pet whose sex is not known is not called female.
    const QString sex = pet.sex == Sex::male ? tr("Male") : pet.sex == Sex::female ? tr("Female") : tr("Unknown");
    // Labels and values are translated as the file is made. A file kept across a language change,
    // such as the copy inside a paper, keeps its old texts.
    file.facts = {
        {tr("Species"), speciesName},
        {tr("Breed"), pet.breed},
        {tr("Sex"), sex},
        {tr("Born"), cardDateText(pet.born)},
        {tr("Lives with"), owner ? *owner : tr("You")},
        {tr("Number"), TarvelKit::PetCode::make(pet.species, ObjectID(QStringLiteral("sample/") + pet.id))},
    };
    // Depends on `file.open` set above; a closed cat gets no photos.
    if (file.open && pet.species == QStringLiteral("cat"))
        file.photos = catPhotos();
    return file;
}

QVariantList SocialSample::submissionList() const
{
    return variants(m_submissions);
}

QVariantList SocialSample::friendList() const
{
    return variants(m_friends);
}

QVariantList SocialSample::otherList() const
{
    return variants(m_others);
}

QVariantList SocialSample::messageList() const
{
    return variants(m_messages);
}

// Answers from the list as it is now, so a decision shows in the next call.
QList<Submission> SocialSample::papers(const PetFile& file) const
{
    return Papers::papersOf(m_submissions, file);
}

bool SocialSample::isVerified(const PetFile& file) const
{
    return Papers::isVerified(m_submissions, file);
}

std::optional<Submission> SocialSample::clash(const Submission& paper) const
{
    return Papers::clash(m_submissions, paper);
}

void SocialSample::decide(const QString& id, const SubmissionStatus& status)
{
    const auto found = std::find_if(m_submissions.begin(), m_submissions.end(),
                                    [&](const Submission& paper) { return paper.id == id; });
    if (found == m_submissions.end())
        return;
    // Changes the paper in place, so its position in the list stays the same.
    found->status = status;
    // Copied before the signal, because a slot may replace the list and leave `found` pointing at
    // nothing.
    const Submission decided = *found;
    emit submissionsChanged();
    // Reads the messages after the signal, so the new id also counts any message a slot has just
    // added. With ids 1 to 4, verifying a paper of Tuan puts message 5 at the front; a decision on
    // Oreo's paper adds none, since Kai owns him.
    if (const auto message = Papers::decisionMessage(decided, m_messages)) {
        QList<Message> messages = m_messages;
        messages.prepend(*message);
        setMessages(messages);
    }
}

#include "moc_SocialSample.cpp"
