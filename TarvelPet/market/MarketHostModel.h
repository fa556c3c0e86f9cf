#pragma once

// The market page's hold on a linked work: when a "work" link sets CloudMarket.linked, the work is
// fetched, `linked` is cleared and the work is offered to the page (`work`, `hasWork`), which opens
// its sheet. A link to a work the market no longer has is dropped with a problem note. While the
// page shows, the series packs are loaded once.

#include "cloud/models/CloudWork.h"
#include "market/MarketSheetServices.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("shell/NoteQueue.h")

class NoteQueue;

class MarketHostModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudWork work READ work NOTIFY workChanged)
    Q_PROPERTY(bool hasWork READ hasWork NOTIFY workChanged)
    Q_PROPERTY(NoteQueue* notes READ notes WRITE setNotes NOTIFY notesChanged)

public:
    explicit MarketHostModel(QObject* parent = nullptr);
    MarketHostModel(MarketSheetServices services, QObject* parent = nullptr);

    const CloudWork& work() const { return m_work; }
    bool hasWork() const { return m_hasWork; }
    NoteQueue* notes() const { return m_notes; }
    void setNotes(NoteQueue* notes);

    // Follows the link held now (also the one set before the page was made).
    Q_INVOKABLE void followLink();
    // Loads the series packs once (the sheets show the packs a work is in).
    Q_INVOKABLE void loadSeries();
    // The sheet went.
    Q_INVOKABLE void dismiss();
    void show(const CloudWork& work);

signals:
    void workChanged();
    void notesChanged();

private:
    MarketSheetServices m_services;
    QPointer<NoteQueue> m_notes;
    CloudWork m_work;
    bool m_hasWork = false;
};
