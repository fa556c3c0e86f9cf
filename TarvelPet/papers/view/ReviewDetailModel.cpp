/*
 * Holds a copy of one paper with its ticked positions, and works out from these and the store
 * whether it may be verified. The checklist's length, the ticks and a clash feed canVerify.
 * verify, sendBack and reviewAgain write nothing to the store but emit decided with the paper's
 * id. When the store reports a change, the copy is refreshed by id, which is how a recorded
 * decision comes back into view.
 */
#include "papers/view/ReviewDetailModel.h"

#include "papers/PaperRules.h"
#include "papers/SocialSample.h"
#include "ui/PopUp.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariantMap>
#include <algorithm>

ReviewDetailModel::ReviewDetailModel(QObject* parent) : ReviewDetailModel(SocialSample::shared(), parent) {}

ReviewDetailModel::ReviewDetailModel(SocialSample& sample, QObject* parent)
    : QObject(parent),
      m_sample(&sample),
      m_chooser([](const QStringList& reasons) {
          // Items keep the order of the reasons, so the index the menu answers is also the index
          // into the list sendBack offered.
          std::vector<popup::Item> items;
          for (const QString& reason : reasons)
              items.push_back({.title = reason});
          return popup::choose(items);
      }),
      m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // The paper's own status and a clash follow the store; the ticks stay.
    connect(&sample, &SocialSample::submissionsChanged, this, [this] {
        // A paper the store no longer holds keeps its last copy here.
        if (m_paper && m_sample) {
            for (const Submission& paper : m_sample->submissions()) {
                if (paper.id == m_paper->id) {
                    m_paper = paper;
                    break;
                }
            }
        }
        emit paperChanged();
        // Needed although the ticks are unchanged: progress and canVerify notify through this
        // signal, and a clash may have come or gone.
        emit tickedChanged();
    });
}

void ReviewDetailModel::setPaper(const Submission& paper)
{
    if (m_paper == paper)
        return;
    m_paper = paper;
    // Ticks are mere positions and belong to the paper they were set for, so a different one, or
    // the same id with other contents, starts without them.
    m_ticked.clear();
    emit paperChanged();
    emit tickedChanged();
}

QStringList ReviewDetailModel::checklist() const
{
    QStringList items;
    if (!m_paper)
        return items;
    // With a look-up the positions run from 0 to 2 and this item is 0; without one, the two items
    // below take 0 and 1.
    if (!Papers::lookups(*m_paper).isEmpty())
        items << tr("Its number is at the issuer's own look-up, for this animal.");
    items << tr("Name, breed, sex and birthday on the paper match its ID card.")
          << tr("The paper is whole and every part of it can be read.");
    return items;
}

QStringList ReviewDetailModel::reasons()
{
    return {tr("It can't be read."), tr("Its number is not at the issuer's look-up."),
            tr("It does not match its ID card."), tr("Its number is already on another animal."),
            tr("It is not a paper we take.")};
}

QString ReviewDetailModel::progress() const
{
    // A clash hides the count, since ticking more items would not help.
    if (clash())
        return tr("It can't be verified while its number is on another animal.");
    return tr("%1 of %2 checked").arg(tickedCount()).arg(checklist().size());
}

bool ReviewDetailModel::canVerify() const
{
    // The missing paper is tested first, so the later terms may dereference it. With three items
    // and two ticks, 2 >= 3 is false and the paper cannot be verified yet.
    return m_paper && m_paper->status.state == SubmissionStatus::Case::inReview && !clash()
           && tickedCount() >= checklist().size();
}

std::optional<Submission> ReviewDetailModel::clash() const
{
    if (!m_paper || !m_sample)
        return std::nullopt;
    return m_sample->clash(*m_paper);
}

QString ReviewDetailModel::clashDetail() const
{
    const auto other = clash();
    if (!other)
        return {};
    return QStringList{other->pet.name, other->pet.whose, Papers::title(other->kind), Papers::statusTitle(other->status)}
        .join(QStringLiteral(" · "));
}

double ReviewDetailModel::contentWidth(double width)
{
    // 800 gives 752, cut to 720; 500 gives 452; 30 gives -18, raised to 0.
    return std::max(0.0, std::min(width - 48, 720.0));
}

bool ReviewDetailModel::copyable(const QString& value) const
{
    // The empty test matters because a paper with no chip would otherwise match an empty value.
    return m_paper && !value.isEmpty() && (value == m_paper->number || value == m_paper->chip);
}

void ReviewDetailModel::toggle(int position)
{
    if (m_ticked.contains(position))
        m_ticked.remove(position);
    else
        m_ticked.insert(position);
    emit tickedChanged();
}

void ReviewDetailModel::verify()
{
    // Asked again at the moment of the call, whatever state the button was in. A true answer also
    // means m_paper holds a value.
    if (canVerify())
        emit decided(m_paper->id, SubmissionStatus::verified());
}

void ReviewDetailModel::sendBack()
{
    if (!m_paper || !m_chooser)
        return;
    // Copied before the chooser runs, because m_paper may change while the menu is open; the
    // decision then still goes to the paper it was opened for.
    const QString id = m_paper->id;
    const QStringList offered = reasons();
    const std::optional<int> picked = m_chooser(offered);
    // The range test covers replaced choosers too, whose answer could lie outside the list.
    if (!picked || *picked < 0 || *picked >= offered.size())
        return;
    emit decided(id, SubmissionStatus::returned(offered.at(*picked)));
}

void ReviewDetailModel::reviewAgain()
{
    // Only a decided paper goes back to review; one already there emits nothing.
    if (m_paper && m_paper->status.state != SubmissionStatus::Case::inReview)
        emit decided(m_paper->id, SubmissionStatus::inReview());
}

void ReviewDetailModel::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void ReviewDetailModel::open(const QUrl& url)
{
    if (m_opener)
        m_opener(url);
}

QVariant ReviewDetailModel::paperForQml() const
{
    return m_paper ? QVariant::fromValue(*m_paper) : QVariant();
}

void ReviewDetailModel::setPaperFromQml(const QVariant& paper)
{
    // Anything but a Submission is ignored, so an undefined binding leaves the paper and its ticks
    // as they are.
    if (paper.metaType() == QMetaType::fromType<Submission>())
        setPaper(paper.value<Submission>());
}

QVariant ReviewDetailModel::clashForQml() const
{
    const auto other = clash();
    return other ? QVariant::fromValue(*other) : QVariant();
}

QVariantList ReviewDetailModel::lookupsForQml() const
{
    QVariantList list;
    if (!m_paper)
        return list;
    // Packed as maps so that QML can read the title and url by name.
    for (const Papers::Lookup& lookup : Papers::lookups(*m_paper))
        list.append(QVariantMap{{QStringLiteral("title"), lookup.title}, {QStringLiteral("url"), lookup.url}});
    return list;
}

QVariantList ReviewDetailModel::factsForQml() const
{
    QVariantList list;
    if (!m_paper)
        return list;
    for (const PetFile::Fact& fact : Papers::facts(*m_paper))
        list.append(QVariant::fromValue(fact));
    return list;
}

QString ReviewDetailModel::kindTitle(PaperKind kind)
{
    return Papers::title(kind);
}

#include "moc_ReviewDetailModel.cpp"
