// The forge's side of the cloud generator's status polling: a pending step's queue place shown
// on the pet's job.

#include "PetForge.h"

#include <algorithm>

using namespace TarvelKit;

void PetForge::annotateStep(const ObjectID& pet, const QString& stepId, std::optional<qint64> queue,
                            std::optional<QDateTime> startsAt, std::optional<qint64> progress,
                            const JobContext& context)
{
    // A task the forge has moved on from writes nothing.
    if (context.token && token(pet) != context.token)
        return;
    const auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& j) { return j.id == pet; });
    if (job == m_jobs.end())
        return;
    const auto step = std::find_if(job->steps.begin(), job->steps.end(), [&](const Job::Step& s) { return s.id == stepId; });
    if (step == job->steps.end())
        return;
    Job::Step annotated = *step;
    annotated.queue = queue;
    if (queue && (!annotated.queueStart || *annotated.queueStart < *queue))
        annotated.queueStart = queue;
    annotated.startsAt = std::move(startsAt);
    annotated.progress = progress;
    if (annotated == *step)
        return;
    *step = std::move(annotated);
    emit jobsChanged();
}
