#pragma once

// The state and actions of a starter piece's sheet: its name, kind blurb and first series, whether
// it stands on the ledge, putting it out and taking it off (a note only when the ledge changed,
// else the storage problem), and the inner sheet ("official-profile" or "series-<id>").

#include "base/NoteQueue.h"
#include "market/MarketSheetEnvironment.h"
#include "market/WorkSeries.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class StarterDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString packageId READ packageId WRITE setPackageId NOTIFY packageChanged)
    Q_PROPERTY(NoteQueue* notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(QString name READ name NOTIFY packageChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY packageChanged)
    Q_PROPERTY(QString blurb READ blurb NOTIFY packageChanged)
    Q_PROPERTY(bool placed READ placed NOTIFY placedChanged)
    Q_PROPERTY(QVariant firstSeries READ firstSeriesForQml NOTIFY seriesChanged)
    Q_PROPERTY(QString activeSheet READ activeSheet NOTIFY activeSheetChanged)
    Q_PROPERTY(QVariant activeSeries READ activeSeriesForQml NOTIFY activeSheetChanged)

public:
    explicit StarterDetailModel(QObject* parent = nullptr);
    StarterDetailModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const QString& packageId() const { return m_packageId; }
    void setPackageId(const QString& id);
    NoteQueue* notes() const { return m_notes; }
    void setNotes(NoteQueue* notes);
    QString name() const;
    QString folder() const;
    QString blurb() const;
    bool placed() const;
    std::vector<WorkSeries> seriesMemberships() const;
    const QString& activeSheet() const { return m_activeSheet; }

    Q_INVOKABLE void putOnLedge();
    Q_INVOKABLE void takeOffLedge();
    Q_INVOKABLE void openOfficialProfile();
    Q_INVOKABLE void openFirstSeries();
    Q_INVOKABLE void closeInner();

    QVariant firstSeriesForQml() const;
    QVariant activeSeriesForQml() const;

signals:
    void packageChanged();
    void notesChanged();
    void placedChanged();
    void seriesChanged();
    void activeSheetChanged();

private:
    void setActiveSheet(QString sheet, std::optional<WorkSeries> series = std::nullopt);

    MarketSheetEnvironment m_services;
    QPointer<NoteQueue> m_notes;
    QString m_packageId;
    QString m_activeSheet;
    std::optional<WorkSeries> m_activeSeries;
};
