/*
 * Passes the Studio's draft reads and requests on to a ToolLab that may be destroyed first, so
 * each method checks the weak pointer. Both of the lab's change signals leave as one
 * draftsChanged, which does not say which list changed.
 */
#include "toollab/ToolLabDrafts.h"

#include "toollab/ToolLab.h"
#include "toollab/ToolLabFailure.h"

namespace {

// Returned by reference once the lab is gone, so it must outlive the call.
const std::vector<ToolDraft> kNoDrafts;

} // namespace

ToolLabDrafts::ToolLabDrafts(ToolLab& lab, QObject* parent) : StudioToolDrafts(parent), m_lab(&lab)
{
    connect(&lab, &ToolLab::draftsChanged, this, &StudioToolDrafts::draftsChanged);
    connect(&lab, &ToolLab::discardedDraftsChanged, this, &StudioToolDrafts::draftsChanged);
}

const std::vector<ToolDraft>& ToolLabDrafts::drafts() const
{
    return m_lab ? m_lab->drafts() : kNoDrafts;
}

const std::vector<ToolDraft>& ToolLabDrafts::discardedDrafts() const
{
    return m_lab ? m_lab->discardedDrafts() : kNoDrafts;
}

QCoro::Task<void> ToolLabDrafts::setDraftDeleted(QString id, bool deleted)
{
    if (!m_lab)
        throw ToolLabFailure(tr("Tool service is not running"));
    co_await m_lab->setDraftDeleted(std::move(id), deleted);
}

void ToolLabDrafts::start()
{
    // A lab that is starting or has an endpoint is left alone.
    if (m_lab && !m_lab->isStarting() && m_lab->endpoint().isEmpty())
        m_lab->start();
}

#include "moc_ToolLabDrafts.cpp"
