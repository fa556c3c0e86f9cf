/*
 * Holds the state of the hand-in flow and derives everything the steps show from it. Setters store
 * an entry and emit one shared signal, on which the derived texts, rows and button state are read
 * again. proceed() moves forward only when canContinue() allows it, and on the last step calls
 * handIn(), which builds the paper with newSubmission() and puts it in the store. Picture checks
 * run beside this on worker threads and answer through signals. The clock is injected, so every
 * use of the current time goes through m_clock.
 */
#include "papers/view/PaperFlowModel.h"

#include "pictures/Raster.h"
#include "papers/PaperRules.h"
#include "papers/SocialSample.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>
#include <cmath>

namespace {

// Spaces and tabs cut from both ends; line breaks and other white space stay.
QString paperFlowCut(const QString& text)
{
    // For " \tAB 1 " start stops at 2 and end at 6, leaving "AB 1" with its inner space. In an
    // all-blank text start meets end and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString flowText(const char* text)
{
    return QCoreApplication::translate("PaperFlow", text);
}

// Looks the number up instead of casting it, so -1 or any other unknown number from QML becomes no
// kind rather than an invalid enum value.
std::optional<PaperKind> paperFlowKind(int value)
{
    for (const PaperKind kind : Papers::kinds())
        if (int(kind) == value)
            return kind;
    return std::nullopt;
}

} // namespace

PaperFlowModel::PaperFlowModel(QObject* parent)
    : PaperFlowModel(SocialSample::shared(), [] { return QDateTime::currentDateTime(); }, parent)
{
}

// m_issued asks m_clock, not the parameter, which has already been moved from. This relies on
// m_clock being declared before m_issued in the class.
PaperFlowModel::PaperFlowModel(SocialSample& sample, Clock clock, QObject* parent)
    : QObject(parent), m_sample(&sample), m_clock(std::move(clock)), m_issued(m_clock())
{
    // Each narrower signal is forwarded to changed, for properties such as canContinue that depend
    // on both the step and the entries.
    connect(this, &PaperFlowModel::entryChanged, this, &PaperFlowModel::changed);
    connect(this, &PaperFlowModel::stepChanged, this, &PaperFlowModel::changed);
    connect(this, &PaperFlowModel::fileChanged, this, &PaperFlowModel::changed);
}

void PaperFlowModel::setFile(const PetFile& file)
{
    if (file == m_file)
        return;
    m_file = file;
    emit fileChanged();
}

void PaperFlowModel::setStarting(std::optional<PaperKind> kind)
{
    if (kind == m_starting)
        return;
    m_starting = kind;
    emit startingChanged();
    // Only fills a gap: a kind already chosen stays, and clearing the starting kind does not clear
    // the chosen one.
    if (!m_kind && m_starting)
        selectKind(*m_starting);
}

void PaperFlowModel::setStartingFromQml(int kind)
{
    setStarting(paperFlowKind(kind));
}

QStringList PaperFlowModel::stepTitles()
{
    return {flowText("Kind"), flowText("Picture"), flowText("Details"), flowText("Hand In")};
}

// One signal serves all entries because they feed each other's derived values: a new club alone
// can change the picker row, the issuer field and the button.
void PaperFlowModel::touched()
{
    emit entryChanged();
}

void PaperFlowModel::setFront(const QString& path)
{
    if (path == m_front)
        return;
    m_front = path;
    touched();
}

void PaperFlowModel::setBack(const QString& path)
{
    if (path == m_back)
        return;
    m_back = path;
    touched();
}

void PaperFlowModel::setClub(const QString& club)
{
    if (club == m_club)
        return;
    m_club = club;
    touched();
}

void PaperFlowModel::setIssuer(const QString& issuer)
{
    if (issuer == m_issuer)
        return;
    m_issuer = issuer;
    touched();
}

void PaperFlowModel::setNumber(const QString& number)
{
    if (number == m_number)
        return;
    m_number = number;
    touched();
}

void PaperFlowModel::setChip(const QString& chip)
{
    if (chip == m_chip)
        return;
    m_chip = chip;
    touched();
}

void PaperFlowModel::setIssued(const QDateTime& issued)
{
    // An invalid date is dropped here and the earlier one stays.
    if (!issued.isValid() || issued == m_issued)
        return;
    // No later than now: the picker offers no future day, and neither does this.
    const QDateTime now = m_clock();
    m_issued = issued > now ? now : issued;
    touched();
}

QDateTime PaperFlowModel::latest() const
{
    // Time passing emits nothing, so a binding sees a later moment only after the next
    // entryChanged.
    return m_clock();
}

QString PaperFlowModel::title() const
{
    return QCoreApplication::translate("PaperFlow", "A Paper for %1").arg(m_file.name);
}

QString PaperFlowModel::lead() const
{
    switch (m_step) {
    case kindStep: return flowText("Which paper are you handing in?");
    case pictureStep: return flowText("A photo or a scan of it, the whole page.");
    case detailsStep: return flowText("Copy these off the paper, exactly as printed. They are what a reviewer looks up.");
    default: return flowText("One last look, then hand it in.");
    }
}

QString PaperFlowModel::footnote() const
{
    switch (m_step) {
    case kindStep: return flowText("One paper at a time. You can hand in more afterwards.");
    case pictureStep: return flowText("A picture file: a photo, a screenshot or a scan.");
    // Uses the same test as the button, so the hint goes away exactly when Continue becomes
    // available.
    case detailsStep: return detailsComplete() ? QString() : flowText("Who issued it and its number are needed.");
    default: return flowText("Until then it shows on its profile as In review.");
    }
}

QString PaperFlowModel::actionText() const
{
    return m_step == handInStep ? flowText("Hand It In") : flowText("Continue");
}

bool PaperFlowModel::detailsComplete() const
{
    // A number of only spaces and tabs counts as missing, since it is cut before the test.
    return !issuerText().isEmpty() && !paperFlowCut(m_number).isEmpty();
}

bool PaperFlowModel::canContinue() const
{
    switch (m_step) {
    case kindStep: return m_kind.has_value();
    case pictureStep: return !m_front.isEmpty();
    case detailsStep: return detailsComplete();
    default: return true;
    }
}

bool PaperFlowModel::showsPicker() const
{
    // The kind is tested first because dereferencing an empty optional is undefined.
    return m_kind && !Papers::registries(*m_kind).isEmpty();
}

QStringList PaperFlowModel::clubOptions() const
{
    QStringList options;
    if (!m_kind)
        return options;
    for (const Registry& registry : Papers::registries(*m_kind))
        options.append(registry.name);
    // This extra row sits at index registries.size(), which clubIndex() and pickClub() both count
    // on. With two registries the rows are 0, 1 and 2 for "Another club".
    options.append(flowText("Another club"));
    return options;
}

int PaperFlowModel::clubIndex() const
{
    if (!m_kind)
        return -1;
    const QList<Registry> registries = Papers::registries(*m_kind);
    for (qsizetype i = 0; i < registries.size(); ++i)
        if (registries.at(i).name == m_club)
            return int(i);
    // Any club text that matches no registry lands on the last row, not just the empty one.
    return int(registries.size());
}

void PaperFlowModel::pickClub(int index)
{
    if (!m_kind)
        return;
    const QList<Registry> registries = Papers::registries(*m_kind);
    // An index equal to the size is valid and means "Another club". With two registries, 2 empties
    // the club, while -1 and 3 are ignored.
    if (index < 0 || index > registries.size())
        return;
    setClub(index < registries.size() ? registries.at(index).name : QString());
}

bool PaperFlowModel::showsIssuerField() const
{
    return m_club.isEmpty();
}

QString PaperFlowModel::issuerLabel() const
{
    return showsPicker() ? flowText("Club") : flowText("Issued by");
}

QString PaperFlowModel::issuerPrompt() const
{
    return m_kind ? Papers::issuerPrompt(*m_kind) : QString();
}

QString PaperFlowModel::numberLabel() const
{
    return m_kind ? Papers::numberLabel(*m_kind) : QString();
}

bool PaperFlowModel::showsChip() const
{
    // An empty optional also differs from microchip, so this is true before a kind is chosen.
    return m_kind != PaperKind::microchip;
}

QString PaperFlowModel::kindTitle() const
{
    return Papers::title(m_kind.value_or(PaperKind::pedigree));
}

QString PaperFlowModel::issuerText() const
{
    // Picking a registry leaves the typed issuer in m_issuer, so returning to "Another club" for
    // the same kind brings it back.
    return m_club.isEmpty() ? paperFlowCut(m_issuer) : m_club;
}

QList<PetFile::Fact> PaperFlowModel::comparedFacts() const
{
    QList<PetFile::Fact> facts{{flowText("Name"), m_file.name}};
    // Facts are recognised by their translated labels, so the file's labels must be in the same
    // language as these texts. A fact whose label differs is left out.
    const QStringList wanted{flowText("Breed"), flowText("Sex"), flowText("Born")};
    for (const PetFile::Fact& fact : m_file.facts)
        if (wanted.contains(fact.label))
            facts.append(fact);
    return facts;
}

Submission PaperFlowModel::newSubmission() const
{
    Submission paper;
    paper.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    paper.pet = m_file;
    paper.owner = std::nullopt;
    // The fallback matters because the summary property can be read, and a paper built, before a
    // kind is chosen.
    paper.kind = m_kind.value_or(PaperKind::pedigree);
    paper.issuer = issuerText();
    paper.number = paperFlowCut(m_number);
    paper.chip = paperFlowCut(m_chip);
    paper.issued = m_issued;
    // Empty paths are skipped, so a paper without a back has one page. handIn() insists on a
    // front, which keeps the front first in every paper it stores.
    for (const QString& page : {m_front, m_back})
        if (!page.isEmpty())
            paper.pages.append(page);
    paper.handedIn = m_clock();
    paper.status = SubmissionStatus::inReview();
    return paper;
}

void PaperFlowModel::selectKind(int kind)
{
    // The scoped enum does not convert to int, so this calls the PaperKind overload and not
    // itself. An unknown number leaves the current choice alone.
    if (const auto chosen = paperFlowKind(kind))
        selectKind(*chosen);
}

void PaperFlowModel::selectKind(PaperKind kind)
{
    if (m_kind == kind)
        return;
    // The members are written directly instead of through their setters, so listeners get one
    // signal after all of them agree, never a new kind with the old club.
    m_kind = kind;
    const QList<Registry> registries = Papers::registries(kind);
    m_club = registries.isEmpty() ? QString() : registries.first().name;
    m_issuer.clear();
    m_number.clear();
    touched();
}

void PaperFlowModel::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged();
}

void PaperFlowModel::goBack()
{
    if (m_step > kindStep)
        setStep(m_step - 1);
    else
        emit closeRequested();
}

void PaperFlowModel::proceed()
{
    // Checked again here because QML can call this whatever the button's state.
    if (!canContinue())
        return;
    if (m_step == handInStep)
        handIn();
    else
        setStep(m_step + 1);
}

void PaperFlowModel::handIn()
{
    // handIn() can be called from QML without going through proceed(), so it tests for a kind and
    // a front itself.
    if (!m_kind || m_front.isEmpty())
        return;
    // A paper is handed in by the person whose pet it is, never for another's: asked all the
    // same, nothing is put in and the flow stays.
    if (!m_file.mine)
        return;
    // The pointer becomes null if the store is destroyed first. Then nothing is put in, but the
    // flow still asks to be closed.
    if (m_sample) {
        QList<Submission> papers = m_sample->submissions();
        papers.prepend(newSubmission());
        m_sample->setSubmissions(papers);
    }
    emit closeRequested();
}

bool PaperFlowModel::decodes(const QString& path)
{
    // From the first bytes alone: asked while the pages draw, it never waits for a decoder.
    return !path.isEmpty() && Raster::mayDecode(path);
}

QString PaperFlowModel::droppedPicture(const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    // The cheap header test runs first and spares a full decode for files that fail it. The
    // thumbnail itself is thrown away; only whether it could be made counts.
    return decodes(path) && !Raster::thumbnail(path, pictureCheckSide).isNull() ? path : QString();
}

int PaperFlowModel::takePicture(const QList<QUrl>& urls)
{
    // Tickets start at 1 and are not reused in the flow, so a caller can match answers when
    // several checks finish out of order.
    const int ticket = ++m_tickets;
    ++m_checking;
    emit checkingChanged();
    auto* watcher = new QFutureWatcher<QString>(this);
    // Connected before the future is set, so even a check that ends at once is noticed. The
    // watcher is a child of this model: if the model goes first, the callback never runs.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, ticket] {
        const QString path = watcher->result();
        watcher->deleteLater();
        // Lowered before pictureTaken, so its handlers already read the reduced count. A failed
        // check gives its ticket no answer, only the checkingChanged below.
        --m_checking;
        if (!path.isEmpty())
            emit pictureTaken(ticket, path);
        emit checkingChanged();
    });
    // The task gets its own copy of the URLs and calls a static function, so it touches no member
    // from the worker thread and may outlive the model.
    watcher->setFuture(QtConcurrent::run([urls] { return droppedPicture(urls); }));
    return ticket;
}

// A width of 400 gives 384 × 270 / 698 = 148.5…, rounded to 149. A width of 10 gives -2, which is
// raised to 0.
int PaperFlowModel::panelHeight(double width)
{
    // std::round rounds halves away from zero.
    return std::max(0, int(std::round((width - 16) * 270 / 698)));
}

QString PaperFlowModel::titleOf(int kind)
{
    // An unknown kind yields an empty text, here and in the three lookups below.
    const auto k = paperFlowKind(kind);
    return k ? Papers::title(*k) : QString();
}

QString PaperFlowModel::blurbOf(int kind)
{
    const auto k = paperFlowKind(kind);
    return k ? Papers::blurb(*k) : QString();
}

QString PaperFlowModel::sourceOf(int kind)
{
    const auto k = paperFlowKind(kind);
    return k ? Papers::source(*k) : QString();
}

QString PaperFlowModel::iconOf(int kind)
{
    const auto k = paperFlowKind(kind);
    return k ? Papers::icon(*k) : QString();
}

QVariantList PaperFlowModel::comparedFactsForQml() const
{
    QVariantList list;
    for (const PetFile::Fact& fact : comparedFacts())
        list.append(QVariant::fromValue(fact));
    return list;
}

QVariantList PaperFlowModel::summaryFactsForQml() const
{
    QVariantList list;
    // Built from the same paper handIn() would store, so the summary is made from the cut texts.
    // Each read makes a new paper, whose id is not the one finally handed in.
    for (const PetFile::Fact& fact : Papers::facts(newSubmission()))
        list.append(QVariant::fromValue(fact));
    return list;
}

#include "moc_PaperFlowModel.cpp"
