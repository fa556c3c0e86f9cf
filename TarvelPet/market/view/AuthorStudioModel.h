#pragma once

// What the author's own view of their shared works shows: the four totals (the series tile
// counts the author's packs once the series store has been loaded), the coins earned, the bars
// of installs per day, one row per shared work with its counts, status tag and listing button,
// and the market's failure sentence. Loading and listing changes go through the market store and
// fail silently there; the rows follow its `mine`. Main thread.

#include "market/MarketSheetEnvironment.h"

#include "cloud/models/CloudDashboard.h"
#include "cloud/models/CloudWork.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class AuthorStudioModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasDashboard READ hasDashboard NOTIFY changed)
    // Maps: label, value (the number written without grouping).
    Q_PROPERTY(QVariantList tiles READ tilesForQml NOTIFY changed)
    Q_PROPERTY(QString earned READ earned NOTIFY changed)
    // Maps: height (points), tooltip.
    Q_PROPERTY(QVariantList bars READ barsForQml NOTIFY changed)
    // Maps: work (CloudWork), id, name, counts, tag, listing ("Hide", "List Again" or ""), first.
    Q_PROPERTY(QVariantList rows READ rowsForQml NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit AuthorStudioModel(QObject* parent = nullptr);
    AuthorStudioModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    // The chart strip's height in points.
    static constexpr double chartHeight = 40;
    // Bar heights in order: installs × 40 / peak, at least 2; the peak is the busiest day's
    // installs, or 1 when that is below 2.
    static std::vector<double> barHeights(const std::vector<CloudDashboardDay>& daily);

    struct Listing {
        QString tag;    // empty: no tag
        QString button; // empty: no button
        bool operator==(const Listing&) const = default;
    };
    // By status: "listed" has no tag and "Hide"; "disabled" is "Switched off" with no button; any
    // other is "Hidden" with "List Again".
    static Listing listing(const QString& status);

    const std::optional<CloudDashboard>& dashboard() const { return m_dashboard; }
    bool hasDashboard() const { return m_dashboard.has_value(); }
    // The series tile: the signed-in author's packs in the series store.
    qint64 seriesCount() const;
    bool loading() const { return m_loading; }
    QString problem() const;
    QString earned() const;

    QVariantList tilesForQml() const;
    QVariantList barsForQml() const;
    QVariantList rowsForQml() const;

    // Loads the works, the series packs (once) and then the figures of the last 30 days.
    Q_INVOKABLE void load();
    // "Hide" or "List Again" for the work with this id.
    Q_INVOKABLE void toggleListing(const QString& workId);

    // For the tasks.
    void loaded(std::optional<CloudDashboard> dashboard);

signals:
    void changed();

private:
    MarketSheetEnvironment m_services;
    std::optional<CloudDashboard> m_dashboard;
    bool m_loading = false;
};
