/*
 * Filters and orders the store's papers for one user and passes decisions back to that store.
 * Store changes, tab switches, picks and flips of the admin flag lead to `changed`, on which the
 * page reads the lists again. A decision travels from a detail made by detailFor, through its
 * decided signal, to record, which tests the flag once more before it calls decide.
 */
#include "papers/view/ReviewDeskModel.h"

#include "cloud/models/CloudRecord.h"
#include "papers/PaperRules.h"
#include "papers/view/ReviewDetailModel.h"
#include "papers/SocialSample.h"
#include "services/AdminFlag.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <algorithm>

ReviewDeskModel::ReviewDeskModel(QObject* parent) : ReviewDeskModel(SocialSample::shared(), parent) {}

ReviewDeskModel::ReviewDeskModel(SocialSample& sample, QObject* parent) : QObject(parent), m_sample(&sample)
{
    connect(&sample, &SocialSample::submissionsChanged, this, &ReviewDeskModel::changed);
}

void ReviewDeskModel::setMe(const std::optional<CloudMe>& me)
{
    if (me == m_me)
        return;
    // Read before m_me is replaced, because allowed() works on m_me. Comparing the two answers
    // lets a new record with the same flag leave the lists alone.
    const bool was = allowed();
    m_me = me;
    emit meChanged();
    if (was != allowed())
        emit changed();
}

bool ReviewDeskModel::allowed() const
{
    // An invalid variant stands for a missing flag and counts as no.
    const QVariant flag = adminFlag(m_me);
    return flag.isValid() && flag.toBool();
}

void ReviewDeskModel::setShowing(Showing showing)
{
    if (showing == m_showing)
        return;
    m_showing = showing;
    emit showingChanged();
    // The lists and the current paper depend on the tab as well, and they are announced by this
    // signal, not by showingChanged.
    emit changed();
}

QList<Submission> ReviewDeskModel::papers(Showing tab) const
{
    QList<Submission> listed;
    if (!allowed() || !m_sample)
        return listed;
    for (const Submission& paper : m_sample->submissions()) {
        const bool waiting = paper.status.state == SubmissionStatus::Case::inReview;
        // Keeps papers in review on the waiting tab and the others on the decided tab: a verified
        // paper has waiting false, and there false == false lists it.
        if (waiting == (tab == Showing::waiting))
            listed.append(paper);
    }
    // Stable, so two papers handed in at the same moment keep their list order.
    std::stable_sort(listed.begin(), listed.end(), [tab](const Submission& a, const Submission& b) {
        // The decided order swaps the operands instead of negating the result, since a negated <
        // would call equal times "less" and break the ordering the sort requires.
        return tab == Showing::waiting ? a.handedIn < b.handedIn : b.handedIn < a.handedIn;
    });
    return listed;
}

QString ReviewDeskModel::tabLabel(Showing tab) const
{
    const QString word = tab == Showing::waiting ? QCoreApplication::translate("ReviewDesk", "Waiting")
                                                 : QCoreApplication::translate("ReviewDesk", "Decided");
    // Counts the tab asked for, not the one shown, so both labels carry their own number.
    return word + QLatin1Char(' ') + QString::number(papers(tab).size());
}

std::optional<Submission> ReviewDeskModel::current() const
{
    const QList<Submission> listed = papers(m_showing);
    if (listed.isEmpty())
        return std::nullopt;
    // A pick the shown tab does not list is passed over, not cleared; it counts again once that
    // tab lists it.
    if (!m_picked.isEmpty()) {
        for (const Submission& paper : listed)
            if (paper.id == m_picked)
                return paper;
    }
    return listed.first();
}

QString ReviewDeskModel::currentId() const
{
    const auto paper = current();
    return paper ? paper->id : QString();
}

bool ReviewDeskModel::clashes(const QString& id) const
{
    if (!allowed() || !m_sample)
        return false;
    for (const Submission& paper : m_sample->submissions())
        if (paper.id == id)
            return m_sample->clash(paper).has_value();
    // An id the store does not hold has no clash.
    return false;
}

void ReviewDeskModel::pick(const QString& id)
{
    if (!allowed() || id == m_picked)
        return;
    m_picked = id;
    emit changed();
}

void ReviewDeskModel::reset()
{
    // Remembered before the clearing. setShowing emits `changed` itself, so it is emitted here
    // only when the tab stays the same and a pick was really dropped.
    const bool picked = !m_picked.isEmpty();
    m_picked.clear();
    if (m_showing != Showing::waiting)
        setShowing(Showing::waiting);
    else if (picked)
        emit changed();
}

void ReviewDeskModel::record(const QString& id, const SubmissionStatus& status)
{
    if (!allowed() || !m_sample)
        return;
    m_sample->decide(id, status);
    m_picked.clear();
    // Emitted after the pick is cleared, so views that read current() now get the tab's first
    // paper.
    emit changed();
}

ReviewDetailModel* ReviewDeskModel::detailFor(const QString& id)
{
    if (!allowed() || !m_sample || id.isEmpty())
        return nullptr;
    // Searches the whole store, not just the shown tab, so a detail can be made for a waiting or a
    // decided paper.
    for (const Submission& paper : m_sample->submissions()) {
        if (paper.id != id)
            continue;
        auto* detail = new ReviewDetailModel(*m_sample);
        // The detail has no parent; ownership is given to the JavaScript engine explicitly, so it
        // is collected once QML lets go of it.
        QQmlEngine::setObjectOwnership(detail, QQmlEngine::JavaScriptOwnership);
        detail->setPaper(paper);
        connect(detail, &ReviewDetailModel::decided, this, &ReviewDeskModel::record);
        return detail;
    }
    return nullptr;
}

QVariant ReviewDeskModel::meForQml() const
{
    return cloudVariant(m_me);
}

void ReviewDeskModel::setMeFromQml(const QVariant& me)
{
    // A value of another type clears the record instead of keeping the old one, so an undefined
    // `me` takes the permission away.
    if (me.isValid() && me.metaType() == QMetaType::fromType<CloudMe>())
        setMe(me.value<CloudMe>());
    else
        setMe(std::nullopt);
}

QVariantList ReviewDeskModel::papersForQml() const
{
    QVariantList list;
    for (const Submission& paper : papers(m_showing))
        list.append(QVariant::fromValue(paper));
    return list;
}

QVariant ReviewDeskModel::currentForQml() const
{
    const auto paper = current();
    return paper ? QVariant::fromValue(*paper) : QVariant();
}

QString ReviewDeskModel::kindTitle(PaperKind kind)
{
    return Papers::title(kind);
}

#include "moc_ReviewDeskModel.cpp"
