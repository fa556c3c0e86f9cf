/*
 * Condenses a training job's steps into one status and words it for display. make picks the phase
 * by precedence: a working step with progress, then the queued step with the lowest place, then
 * another working step, then a job with all steps done, and otherwise no status. The text methods
 * and bar use only the fields make filled in, so a change to what a phase sets must be matched in
 * them.
 */
#include "pets/CampStatus.h"

#include "ui/Formats.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CampStatus", text);
}

using State = PetForge::Job::State;

} // namespace

QString CampStatus::campName(const std::optional<QString>& species)
{
    // A missing species equals neither word and gets the general name.
    if (species == QStringLiteral("cat"))
        return tr("Meow Training Camp");
    if (species == QStringLiteral("dog"))
        return tr("Woof Training Camp");
    return tr("Pet Training Camp");
}

std::optional<CampStatus> CampStatus::make(const PetForge::Job& job, const std::optional<QString>& species)
{
    CampStatus status;
    status.camp = campName(species);
    status.steps = qint64(job.steps.size());
    // The number of the step after those done: with 1 of 3 done it is 2. The limit keeps a
    // finished job at 3 instead of 4, and a job without steps at 1.
    status.step = std::min(std::max<qint64>(status.steps, 1), job.doneCount() + 1);

    // Pointers into job.steps, valid because the job outlives this call and is not changed by it.
    std::vector<const PetForge::Job::Step*> working;
    for (const auto& step : job.steps)
        if (step.state == State::working)
            working.push_back(&step);

    for (const auto* step : working)
        if (!step->queue && step->progress) {
            status.phase = Phase::learning;
            // Progress comes in percent, so 45 becomes 0.45. It is not limited here; bar() does
            // that.
            status.done = double(*step->progress) / 100;
            status.title = step->title;
            return status;
        }

    const PetForge::Job::Step* queued = nullptr;
    // The strict comparison keeps the earlier step when two have the same place.
    for (const auto* step : working)
        if (step->queue && (!queued || *step->queue < *queued->queue))
            queued = step;
    if (queued) {
        const qint64 p = *queued->queue;
        // A first place that is missing or smaller than the present one is replaced by the present
        // one, which gives a moved share of 0.
        const qint64 start = queued->queueStart && *queued->queueStart >= p ? *queued->queueStart : p;
        status.phase = Phase::queued;
        // Place 1 is next in line with nobody ahead; the limit gives 0 for lower places too.
        status.ahead = std::max<qint64>(p - 1, 0);
        // A first place of 0 or below (the service's numbering gone wrong) has moved nothing.
        const double moved = start > 0 ? (double(start) - double(p)) / double(start) : 0;
        // From place 10 to place 4 gives (10 - 4) / 10 = 0.6. A place below 0 would give more than
        // 1, hence the clamp.
        status.moved = std::clamp(std::isfinite(moved) ? moved : 0.0, 0.0, 1.0);
        status.startsAt = queued->startsAt;
        status.title = queued->title;
        return status;
    }

    // Reached when the working steps have neither a queue place nor progress. `done` stays unset,
    // so the texts show no percentage and bar() has no value.
    if (!working.empty()) {
        status.phase = Phase::learning;
        status.title = working.front()->title;
        return status;
    }
    // Without the empty test, a job with no steps would count as finished, as 0 == 0.
    if (!job.steps.empty() && job.doneCount() == qint64(job.steps.size())) {
        status.phase = Phase::finished;
        return status;
    }
    // Nothing is working, yet not all steps are done, or there are none.
    return std::nullopt;
}

QString CampStatus::stepText() const
{
    if (steps < 2)
        return {};
    return QCoreApplication::translate("CampStatus", "Step %1 of %2").arg(step).arg(steps);
}

QString CampStatus::mainLine(const QLocale& locale) const
{
    switch (phase) {
    case Phase::queued:
        return ahead == 0 ? tr("Up next") : tr("%1 ahead in line").arg(ahead);
    case Phase::learning:
        // Tests whether a value is present, not its size, so a progress of 0 still shows as a
        // percentage.
        return done ? Formats::percent(*done, locale) : tr("Learning");
    case Phase::finished:
        break;
    }
    return tr("Done");
}

QString CampStatus::lineWord(const QLocale& locale) const
{
    switch (phase) {
    case Phase::queued:
        return ahead == 0 ? tr("Queued · Up next") : tr("Queued · %1 ahead").arg(ahead);
    case Phase::learning:
        return done ? tr("Learning · %1").arg(Formats::percent(*done, locale)) : tr("Learning");
    case Phase::finished:
        break;
    }
    return tr("Done");
}

QString CampStatus::detail(const QDateTime& now, const QLocale& locale) const
{
    switch (phase) {
    case Phase::queued: {
        const QString waiting = tr("Waiting to learn: %1").arg(title);
        // A start time that is invalid or already past is left out, and the line names only the
        // step.
        if (startsAt && startsAt->isValid() && *startsAt > now)
            return waiting + QStringLiteral(" · ")
                   + tr("Expected to start %1").arg(Formats::relativeDate(*startsAt, now, locale));
        return waiting;
    }
    case Phase::learning:
        return tr("Now learning: %1").arg(title);
    case Phase::finished:
        break;
    }
    return tr("Everything it was learning is learned.");
}

std::optional<double> CampStatus::bar() const
{
    // Stays 1 for a finished job, giving a full bar.
    double value = 1;
    if (phase == Phase::queued)
        value = moved;
    else if (phase == Phase::learning) {
        if (!done)
            return std::nullopt;
        value = *done;
    }
    // NaN is caught first, because clamp's comparisons with it are false and would let it through.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

#include "moc_CampStatus.cpp"
