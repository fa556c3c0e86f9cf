/*
 * Flattens a job or a draft, plus the installed package when there is one, into plain values. Each
 * make starts from a default row and fills the package fields only when a package was passed. A
 * row is a snapshot: later changes need a new row.
 */
#include "StudioHomeRows.h"

#include "world/PetFiles.h"

#include <QCoreApplication>

StudioJobRow StudioJobRow::make(const PetForge::Job& job, const std::optional<TarvelKit::ObjectPackage>& installed)
{
    StudioJobRow row;
    row.id = job.id.rawValue;
    row.name = job.name;
    if (installed) {
        row.hasPortrait = true;
        row.portraitFolder = installed->root();
    }
    row.failure = job.failure.value_or(QString());
    row.interrupted = job.interrupted;
    // Asks the job, not the row's text: a failure with an empty message still counts as stopped.
    row.running = !job.failure && !job.interrupted;
    const qint64 total = qint64(job.steps.size());
    row.done = job.doneCount();
    // With no steps the counter's total stays 0 but the bar's maximum is 1, so its range is never
    // empty.
    row.barTotal = std::max<qint64>(total, 1);
    row.counter = QStringLiteral("%1/%2").arg(row.done).arg(total);
    // mayBeOpen is tested first, so it wins over an interruption.
    row.recoverTitle = job.mayBeOpen     ? QCoreApplication::translate("JobRow", "Start a New Training")
                       : job.interrupted ? QCoreApplication::translate("JobRow", "Continue")
                                         : QCoreApplication::translate("JobRow", "Try Again");
    const std::optional<QString> species = installed ? speciesTag(installed->manifest) : std::nullopt;
    if (const auto camp = CampStatus::make(job, species)) {
        row.hasCamp = true;
        row.camp = *camp;
    }
    return row;
}

StudioDraftRow StudioDraftRow::make(const ToolDraft& draft, const std::optional<TarvelKit::ObjectPackage>& installed)
{
    StudioDraftRow row;
    row.id = draft.id;
    row.name = draft.name;
    row.words = draft.words;
    row.message = draft.message;
    row.working = draft.status == QLatin1String("working");
    // Any other status, even an unknown one, gets the alert icon.
    row.icon = row.working                                  ? QStringLiteral("sparkles")
             : draft.status == QLatin1String("editing") ? QStringLiteral("pencil")
                                                        : QStringLiteral("circle-alert");
    if (installed) {
        row.thumbnailFolder = installed->root();
        row.thumbnailVersion = installed->manifest.version;
    }
    return row;
}

#include "moc_StudioHomeRows.cpp"
