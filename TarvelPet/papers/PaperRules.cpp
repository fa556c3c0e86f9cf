/*
 * Turns a paper's kind, status and number into the texts, rows and links that screens show, and
 * answers questions about a list of papers. Kind texts take one path: texts() finds the kind's
 * row, and the local tr() translates the field asked for. Club addresses go through
 * Registry::address() once, and lookups() reads the results. The functions over papers work only
 * on the lists passed in and return copies, so the caller keeps the list and stores any change.
 * The sample papers and decision messages are built the same way, with pet files and dates coming
 * from SocialSample's static helpers.
 */
#include "papers/PaperRules.h"

#include "pets/PetIDCard.h"

#include <QCoreApplication>

namespace {

// The context must stay "Papers", the one the QT_TRANSLATE_NOOP marks below use; under another
// context the lookup finds no translation and the English text comes back.
QString tr(const char* text)
{
    return QCoreApplication::translate("Papers", text);
}

struct KindTexts {
    PaperKind kind;
    const char* title;
    const char* blurb;
    const char* source;
    const char* numberLabel;
    const char* issuerPrompt;
    const char* icon;
};

// QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it in English, which
// lets the table be constexpr; the translation happens in tr() at each call. The icon is a name,
// not a text, so it is left unmarked.
constexpr KindTexts kindTexts[] = {
    {PaperKind::pedigree, QT_TRANSLATE_NOOP("Papers", "Pedigree certificate"),
     QT_TRANSLATE_NOOP("Papers", "Its breed, and who its parents are."),
     QT_TRANSLATE_NOOP("Papers", "From a kennel club or a cat club."), QT_TRANSLATE_NOOP("Papers", "Certificate number"),
     QT_TRANSLATE_NOOP("Papers", "The club's name"), "award"},
    {PaperKind::vaccination, QT_TRANSLATE_NOOP("Papers", "Vaccination record"),
     QT_TRANSLATE_NOOP("Papers", "Which shots it has had, and when."), QT_TRANSLATE_NOOP("Papers", "From its vet."),
     QT_TRANSLATE_NOOP("Papers", "Record number"), QT_TRANSLATE_NOOP("Papers", "The clinic's name"), "syringe"},
    {PaperKind::licence, QT_TRANSLATE_NOOP("Papers", "Licence"),
     QT_TRANSLATE_NOOP("Papers", "That it is registered where you live."),
     QT_TRANSLATE_NOOP("Papers", "From your city or county."), QT_TRANSLATE_NOOP("Papers", "Licence number"),
     QT_TRANSLATE_NOOP("Papers", "The city or county"), "id-card"},
    {PaperKind::microchip, QT_TRANSLATE_NOOP("Papers", "Microchip record"),
     QT_TRANSLATE_NOOP("Papers", "Which chip number is its own."),
     QT_TRANSLATE_NOOP("Papers", "From the chip's registry."), QT_TRANSLATE_NOOP("Papers", "Microchip number"),
     QT_TRANSLATE_NOOP("Papers", "The registry's name"), "scan-line"},
};

// The reference points into the static table, so it stays valid for the whole run.
const KindTexts& texts(PaperKind kind)
{
    for (const KindTexts& t : kindTexts)
        if (t.kind == kind)
            return t;
    // A kind without a row gets the pedigree row, so a new PaperKind needs its own row above or it
    // will show pedigree texts.
    return kindTexts[0];
}

// The registries' own pages (the clubs' home pages, the AKC's pedigree look-up, the microchip
// search for vets).
constexpr const char* clubAddresses[][2] = {
    {"CKU", "https://www.cku.org/"},
    {"AKC", "https://www.akc.org/register/pedigree/online-pedigree/"},
    {"CFA", "https://cfa.org/"},
    {"TICA", "https://tica.org/"},
};
constexpr const char* microchipAddress = "https://www.aaha.org/for-veterinary-professionals/microchip-search/";

} // namespace

namespace Papers {

const QList<PaperKind>& kinds()
{
    static const QList<PaperKind> all{PaperKind::pedigree, PaperKind::vaccination, PaperKind::licence,
                                      PaperKind::microchip};
    return all;
}

QString title(PaperKind kind) { return tr(texts(kind).title); }
QString blurb(PaperKind kind) { return tr(texts(kind).blurb); }
QString source(PaperKind kind) { return tr(texts(kind).source); }
QString numberLabel(PaperKind kind) { return tr(texts(kind).numberLabel); }
QString issuerPrompt(PaperKind kind) { return tr(texts(kind).issuerPrompt); }
QString icon(PaperKind kind) { return QString::fromLatin1(texts(kind).icon); }

QString statusTitle(const SubmissionStatus& status)
{
    switch (status.state) {
    case SubmissionStatus::Case::inReview: return tr("In review");
    case SubmissionStatus::Case::verified: return tr("Verified");
    case SubmissionStatus::Case::returned: return tr("Sent back");
    }
    // Reached only by a value outside the three cases. Leaving out a default lets the compiler
    // warn when a new case is added.
    return {};
}

} // namespace Papers

std::optional<QUrl> Registry::address(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

const QList<Registry>& Registry::clubs()
{
    static const QList<Registry> list = [] {
        QList<Registry> out;
        // The binding `address` hides the member function of that name, hence the qualified call.
        // A club whose address is refused stays in the list by name, with an empty lookup.
        for (const auto& [name, address] : clubAddresses)
            out.append({QString::fromLatin1(name), Registry::address(QString::fromLatin1(address))});
        return out;
    }();
    return list;
}

const std::optional<QUrl>& Registry::microchipLookup()
{
    static const std::optional<QUrl> url = address(QString::fromLatin1(microchipAddress));
    return url;
}

namespace Papers {

QList<Registry> registries(PaperKind kind)
{
    return kind == PaperKind::pedigree ? Registry::clubs() : QList<Registry>{};
}

QList<PetFile::Fact> facts(const Submission& paper)
{
    QList<PetFile::Fact> rows{{tr("Issued by"), paper.issuer}, {numberLabel(paper.kind), paper.number}};
    // A microchip record already shows its number under the label "Microchip number", so a chip
    // row would repeat that label. The sample CKU pedigree, which gives a chip, gets four rows; a
    // paper without one gets three.
    if (paper.kind != PaperKind::microchip && !paper.chip.isEmpty())
        rows.append({tr("Microchip number"), paper.chip});
    rows.append({tr("Date on it"), cardDateText(paper.issued)});
    return rows;
}

QList<Lookup> lookups(const Submission& paper)
{
    QList<Lookup> links;
    for (const Registry& registry : registries(paper.kind)) {
        // The comparison is exact, so an issuer typed as "cfa" gets no club link. A vaccination
        // record issued by "CKU" gets none either, because registries() is empty for its kind.
        if (registry.name != paper.issuer)
            continue;
        if (registry.lookup)
            links.append({tr("Open %1's Look-Up").arg(registry.name), *registry.lookup});
        break;
    }
    // The last test guards the dereference below: if the microchip address were refused, the link
    // is left out.
    if ((paper.kind == PaperKind::microchip || !paper.chip.isEmpty()) && Registry::microchipLookup())
        links.append({tr("Open the Microchip Look-Up"), *Registry::microchipLookup()});
    return links;
}

QList<Submission> papersOf(const QList<Submission>& papers, const PetFile& file)
{
    QList<Submission> out;
    // `paper.pet.id` is a file id such as "pet-nori", not the bare sample id "nori". Files made by
    // SocialSample::petFile() have `mine` false, so Waddle's sent-back licence does not appear for
    // them.
    for (const Submission& paper : papers)
        if (paper.pet.id == file.id && (file.mine || paper.status.state != SubmissionStatus::Case::returned))
            out.append(paper);
    return out;
}

// One verified paper is enough, whatever the state of the others: Nori's verified pedigree counts
// although her vaccination record is still in review. An empty list gives false.
bool isVerified(const QList<Submission>& papers, const PetFile& file)
{
    return std::any_of(papers.begin(), papers.end(), [&](const Submission& paper) {
        return paper.pet.id == file.id && paper.status.state == SubmissionStatus::Case::verified;
    });
}

std::optional<Submission> clash(const QList<Submission>& papers, const Submission& paper)
{
    if (paper.number.isEmpty())
        return std::nullopt;
    // Issuer and status are not compared, so a paper in review or sent back can clash too. In the
    // samples Oreo's pedigree 0421-778120 finds Luna's, and Luna's finds Oreo's. Another paper of
    // the same pet never clashes.
    for (const Submission& other : papers)
        if (other.pet.id != paper.pet.id && other.kind == paper.kind && other.number == paper.number)
            return other;
    return std::nullopt;
}

} // namespace Papers

namespace Papers {

namespace {

struct SampleRow {
    // The bare sample id ("nori"), matched against SamplePet::id.
    const char* pet;
    PaperKind kind;
    const char* issuer;
    const char* number;
    const char* chip;
    QDate issued;
    qint64 age; // seconds before the store was made
    SubmissionStatus::Case status;
};

} // namespace

QList<Submission> makeSamplePapers(const QList<SampleFriend>& friends, const QList<SampleOwnedPet>& others,
                                   const QDateTime& now)
{
    using S = SubmissionStatus::Case;
    // The rows' order is the order of the resulting list, newest first: ages run from 7'200
    // seconds (two hours) to 3'456'000 (40 days).
    const SampleRow rows[] = {
        {"nori", PaperKind::vaccination, "Maple Street Vets", "V-22871", "", QDate(2026, 3, 14), 7'200, S::inReview},
        {"oreo", PaperKind::pedigree, "CFA", "0421-778120", "", QDate(2023, 6, 1), 18'000, S::inReview},
        {"hoot", PaperKind::licence, "Northgate City Hall", "L-55102", "", QDate(2026, 1, 9), 93'600, S::inReview},
        {"waddle", PaperKind::licence, "Northgate City Hall", "L-40718", "", QDate(2025, 9, 2), 259'200, S::returned},
        {"sumi", PaperKind::vaccination, "Harbour Animal Clinic", "V-10933", "", QDate(2026, 3, 2), 777'600, S::verified},
        {"nori", PaperKind::pedigree, "CKU", "CKU-218804417", "156000204417329", QDate(2024, 5, 6), 1'728'000,
         S::verified},
        {"luna", PaperKind::pedigree, "CFA", "0421-778120", "", QDate(2023, 6, 1), 3'456'000, S::verified},
    };
    // Flattens friends' pets and the other pets into one list of owner and pet, so that each row
    // needs a single search. An empty owner stands for the user.
    QList<std::pair<std::optional<QString>, SamplePet>> pets;
    for (const SampleFriend& f : friends)
        for (const SamplePet& pet : f.pets)
            pets.append({f.name, pet});
    for (const SampleOwnedPet& other : others)
        pets.append({other.owner, other.pet});

    QList<Submission> papers;
    for (const SampleRow& row : rows) {
        const auto found = std::find_if(pets.begin(), pets.end(),
                                        [&](const auto& entry) { return entry.second.id == QLatin1String(row.pet); });
        if (found == pets.end())
            continue;
        Submission paper;
        // decide() finds a paper by this id, so it must be unique: Nori can have two papers
        // because their kinds differ, but two rows of one pet and kind would collide.
        paper.id = found->second.id + u'-' + rawValue(row.kind);
        // `true` opens the file whoever the owner is, so even Oreo, whose owner Kai is no friend,
        // carries the cat photos.
        paper.pet = SocialSample::petFile(found->second, found->first, true, friends);
        paper.owner = found->first;
        paper.kind = row.kind;
        paper.issuer = QString::fromUtf8(row.issuer);
        paper.number = QString::fromUtf8(row.number);
        paper.chip = QString::fromUtf8(row.chip);
        paper.issued = SocialSample::startOfDay(row.issued.year(), row.issued.month(), row.issued.day());
        paper.handedIn = now.addSecs(-row.age);
        // The reason is translated now, as the paper is made, not each time it is shown.
        paper.status = row.status == S::returned ? SubmissionStatus::returned(tr("It can't be read."))
                                                 : SubmissionStatus{row.status, {}};
        papers.append(paper);
    }
    return papers;
}

std::optional<SampleMessage> decisionMessage(const Submission& paper, const QList<SampleMessage>& messages)
{
    if (paper.owner || paper.status.state == SubmissionStatus::Case::inReview)
        return std::nullopt;
    // Takes the largest id by scanning the whole list, because new messages go to the front and
    // the ids are not in rising order. Ids 1 to 4 make the next one 5.
    int largest = messages.isEmpty() ? 0 : messages.front().id;
    for (const SampleMessage& message : messages)
        largest = std::max(largest, message.id);
    // The several-argument arg() replaces all places in one pass, so a "%1" inside a pet's name or
    // a reason stays as written.
    const QString text = paper.status.state == SubmissionStatus::Case::verified
                             ? tr("Verified: %1 for %2.").arg(title(paper.kind), paper.pet.name)
                             : tr("Sent back: %1 for %2. %3").arg(title(paper.kind), paper.pet.name, paper.status.reason);
    return SampleMessage{messages.isEmpty() ? 1 : largest + 1, SampleMessage::Kind::paper, text, tr("Just now")};
}

} // namespace Papers
