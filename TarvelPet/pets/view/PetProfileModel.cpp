/*
 * Answers the profile sheet's questions from three pieces of state: the file it was opened for,
 * the trail of opened parents, and the flow and row flags. Reads go through current(), so the same
 * getters serve the first pet and any parent reached from it. Papers and verification are not
 * cached: they are asked of the store at each read, and the store's submissionsChanged is passed
 * on as papersChanged. The mutators change their state first and emit afterwards, so a handler
 * that reads back sees finished values.
 */
#include "PetProfileModel.h"

#include "papers/PaperRules.h"
#include "papers/SocialSample.h"

namespace {

// The range check takes pedigree as the lowest accepted value and microchip as the highest, so a
// kind placed outside these two would be turned away here. QML passes plain ints, and the check
// comes before the cast so that nothing outside the range becomes a PaperKind.
std::optional<PaperKind> profileKind(int kind)
{
    if (kind < int(PaperKind::pedigree) || kind > int(PaperKind::microchip))
        return std::nullopt;
    return PaperKind(kind);
}

} // namespace

PetProfileModel::PetProfileModel(QObject* parent)
    : PetProfileModel(SocialSample::shared(), parent)
{
}

PetProfileModel::PetProfileModel(SocialSample& sample, QObject* parent)
    : QObject(parent)
    , m_sample(&sample)
{
    connect(&sample, &SocialSample::submissionsChanged, this, &PetProfileModel::papersChanged);
}

SocialSample* PetProfileModel::store() const
{
    // Null once the sample has been destroyed, since the member is a QPointer. Callers test it and
    // then report no papers and not verified.
    return m_sample.data();
}

void PetProfileModel::setFile(const PetFile& file)
{
    // The same pet with an empty trail changes nothing, so an open flow or row stays. The same pet
    // with a parent open goes on and returns the sheet to its start.
    if (file == m_file && m_trail.isEmpty())
        return;
    // Copied before the trail is cleared, because file may refer to an element of the trail, as
    // the result of current() does.
    m_file = file;
    m_trail.clear();
    m_handingIn = false;
    m_again.reset();
    m_reading.clear();
    emit fileChanged();
    emit currentChanged();
    emit papersChanged();
    emit handingInChanged();
    emit readingChanged();
}

const PetFile& PetProfileModel::current() const
{
    return m_trail.isEmpty() ? m_file : m_trail.constLast();
}

PetProfileModel::Body PetProfileModel::body() const
{
    const PetFile& shown = current();
    // Parents come before the open flag: a pet with parents shows them even when its file is not
    // open.
    if (!shown.parents.isEmpty())
        return Body::parents;
    return shown.open ? Body::photosAndPapers : Body::friendsOnly;
}

bool PetProfileModel::showsSummary() const
{
    return !current().summary.isEmpty() || current().parents.isEmpty();
}

bool PetProfileModel::verified() const
{
    return isVerified(current());
}

QList<Submission> PetProfileModel::papers() const
{
    return store() ? store()->papers(current()) : QList<Submission>();
}

QString PetProfileModel::emptyPapersText() const
{
    return current().mine ? tr("None yet. A pedigree certificate, a vaccination record, a licence or a "
                               "microchip record: once one is verified, everybody can see that it is.")
                          : tr("None handed in.");
}

PetFile PetProfileModel::flowFile() const
{
    // For example, a sheet opened for the user's own pet and now showing a parent that is not
    // theirs still hands in for the opened pet.
    return current().mine ? current() : m_file;
}

void PetProfileModel::openParent(int index)
{
    const PetFile& shown = current();
    if (index < 0 || index >= shown.parents.size())
        return;
    // shown may refer into m_trail itself, and appending can move the elements, so it must not be
    // used after this line.
    m_trail.append(shown.parents.at(index));
    emit currentChanged();
    emit papersChanged();
}

void PetProfileModel::back()
{
    if (m_trail.isEmpty())
        return;
    m_trail.removeLast();
    emit currentChanged();
    emit papersChanged();
}

void PetProfileModel::toggle(const QString& id)
{
    m_reading = m_reading == id ? QString() : id;
    emit readingChanged();
}

void PetProfileModel::handIn()
{
    // Only the person whose pet it is hands in its papers; the buttons are not offered otherwise.
    if (!flowFile().mine)
        return;
    m_again.reset();
    m_handingIn = true;
    emit handingInChanged();
}

void PetProfileModel::handInAgain(int kind)
{
    if (!flowFile().mine)
        return;
    // A kind outside the range leaves no starting kind, and the flow still opens, as handIn()
    // would open it.
    m_again = profileKind(kind);
    m_handingIn = true;
    // Sent even when the flow was already open, since the starting kind, which shares this signal,
    // may have changed.
    emit handingInChanged();
}

void PetProfileModel::closeFlow()
{
    if (!m_handingIn)
        return;
    m_handingIn = false;
    emit handingInChanged();
}

QVariantList PetProfileModel::papersOf(const PetFile& file) const
{
    QVariantList list;
    if (store()) {
        for (const Submission& paper : store()->papers(file))
            list.append(QVariant::fromValue(paper));
    }
    return list;
}

bool PetProfileModel::isVerified(const PetFile& file) const
{
    return store() && store()->isVerified(file);
}

QString PetProfileModel::kindTitle(int kind)
{
    const auto k = profileKind(kind);
    return k ? Papers::title(*k) : QString();
}

QString PetProfileModel::kindIcon(int kind)
{
    const auto k = profileKind(kind);
    return k ? Papers::icon(*k) : QString();
}

QVariantList PetProfileModel::paperList() const
{
    return papersOf(current());
}

QVariantList PetProfileModel::paperFacts(const Submission& paper)
{
    QVariantList list;
    for (const PetFile::Fact& fact : Papers::facts(paper))
        list.append(QVariant::fromValue(fact));
    return list;
}

#include "moc_PetProfileModel.cpp"
