#pragma once

// The tool lab's drafts for the Studio's landing page: the lists the service reported last, moves
// between them through the service, and a start of the service when the page asks for one.

#include "toollab/StudioToolDrafts.h"

#include <QPointer>

class ToolLab;

class ToolLabDrafts final : public StudioToolDrafts {
    Q_OBJECT

public:
    explicit ToolLabDrafts(ToolLab& lab, QObject* parent = nullptr);

    const std::vector<ToolDraft>& drafts() const override;
    const std::vector<ToolDraft>& discardedDrafts() const override;
    QCoro::Task<void> setDraftDeleted(QString id, bool deleted) override;
    void start() override;

private:
    QPointer<ToolLab> m_lab;
};
