#pragma once

// The state and actions of a series pack's sheet: the pack's pieces resolved against the market
// listing first and the installed templates second (ids that resolve to neither are left out),
// the pack download, placing a starter piece, and picks of market works. A pick asks the sheet to
// close and then hands the work on (closeRequested, then workPicked), once per tap.
//
// The pack download runs to its end when the sheet goes. A piece that fails keeps the button
// enabled and shows the first failure's sentence; only a pack whose every piece arrived reads
// "Pack Added to Tarvel".

#include "base/NoteQueue.h"
#include "market/MarketSheetEnvironment.h"
#include "market/WorkSeries.h"

#include "cloud/models/CloudWork.h"

#include "ObjectPackage.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <variant>
#include <vector>

class SeriesDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WorkSeries series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(NoteQueue* notes READ notes WRITE setNotes NOTIFY notesChanged)
    // Maps: kind ("cloud" or "starter"), id, name, installs, placed, work (a CloudWork for cloud).
    Q_PROPERTY(QVariantList pieces READ piecesForQml NOTIFY piecesChanged)
    Q_PROPERTY(int pieceCount READ pieceCount NOTIFY piecesChanged)
    Q_PROPERTY(bool downloadingAll READ downloadingAll NOTIFY packChanged)
    Q_PROPERTY(bool downloadCompleted READ downloadCompleted NOTIFY packChanged)
    // The first failure of the last pack download; empty when none.
    Q_PROPERTY(QString packProblem READ packProblem NOTIFY packChanged)
    Q_PROPERTY(QString packButtonTitle READ packButtonTitle NOTIFY packChanged)
    // The cover work (a CloudWork), or undefined.
    Q_PROPERTY(QVariant coverWork READ coverWorkForQml NOTIFY piecesChanged)

public:
    using Piece = std::variant<CloudWork, TarvelKit::ObjectPackage>;

    explicit SeriesDetailModel(QObject* parent = nullptr);
    SeriesDetailModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const WorkSeries& series() const { return m_series; }
    void setSeries(const WorkSeries& series);
    NoteQueue* notes() const { return m_notes; }
    void setNotes(NoteQueue* notes);

    // Resolved anew on every call.
    std::vector<Piece> pieces() const;
    int pieceCount() const { return int(pieces().size()); }
    static std::optional<CloudWork> coverWork(const WorkSeries& series, const std::vector<CloudWork>& works);
    bool downloadingAll() const { return m_downloadingAll; }
    bool downloadCompleted() const { return m_downloadCompleted; }
    const QString& packProblem() const { return m_packProblem; }
    QString packButtonTitle() const;

    Q_INVOKABLE void installPack();
    Q_INVOKABLE void togglePlacement(const QString& packageId);
    // A market work of the pack was picked.
    Q_INVOKABLE void pick(const CloudWork& work);

    // For the pack task.
    const MarketSheetEnvironment& services() const { return m_services; }
    void finishPack(std::optional<QString> failure);

    QVariantList piecesForQml() const;
    QVariant coverWorkForQml() const;

signals:
    void seriesChanged();
    void notesChanged();
    void piecesChanged();
    void packChanged();
    void closeRequested();
    void workPicked(const CloudWork& work);

private:
    MarketSheetEnvironment m_services;
    QPointer<NoteQueue> m_notes;
    WorkSeries m_series;
    bool m_downloadingAll = false;
    bool m_downloadCompleted = false;
    QString m_packProblem;
};
