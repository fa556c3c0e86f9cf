#pragma once

// The tool lab's drafts as the Studio's landing page sees them: the unfinished tool drafts, the
// discarded ones, moving one between the two lists, and starting the local tool service. The tool
// lab implements it; until it hands one over there is none and the page shows no draft sections,
// as for a service that has not reported yet. Main thread.

#include "toollab/ToolLabRecords.h"

#include <QCoroTask>
#include <QObject>
#include <vector>

class StudioToolDrafts : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // In the service's order.
    virtual const std::vector<ToolDraft>& drafts() const = 0;
    virtual const std::vector<ToolDraft>& discardedDrafts() const = 0;
    // Moves the draft to the discarded drafts (`deleted`) or back, then refreshes both lists;
    // throws the service's error.
    virtual QCoro::Task<void> setDraftDeleted(QString id, bool deleted) = 0;
    // Starts the service unless it runs or is starting; returns at once.
    virtual void start() = 0;

signals:
    void draftsChanged();
};
