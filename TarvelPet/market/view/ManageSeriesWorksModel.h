#pragma once

// The editor of a series pack's market works, for its author: the works the signed-in user may
// offer (their own; every listed work for an official or administrator account) with whether the
// pack holds each, and one tap to add or take out. Changes go straight to the series store.

#include "market/MarketSheetEnvironment.h"
#include "market/WorkSeries.h"

#include "cloud/models/CloudMe.h"
#include "cloud/models/CloudWork.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class ManageSeriesWorksModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seriesId READ seriesId WRITE setSeriesId NOTIFY changed)
    // The pack is in the store and not the user's: the notice instead of the editor.
    Q_PROPERTY(bool notYours READ notYours NOTIFY changed)
    // Maps: work (a CloudWork), id, name, author, included.
    Q_PROPERTY(QVariantList rows READ rowsForQml NOTIFY changed)

public:
    explicit ManageSeriesWorksModel(QObject* parent = nullptr);
    ManageSeriesWorksModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const QString& seriesId() const { return m_seriesId; }
    void setSeriesId(const QString& id);
    std::optional<WorkSeries> series() const;
    bool notYours() const;
    static std::vector<CloudWork> candidates(const std::vector<CloudWork>& works, const std::optional<CloudMe>& me);

    Q_INVOKABLE void toggle(const QString& workId);
    QVariantList rowsForQml() const;

signals:
    void changed();

private:
    MarketSheetEnvironment m_services;
    QString m_seriesId;
};
