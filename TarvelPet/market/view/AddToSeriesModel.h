#pragma once

// The state and actions of the sheet that files a work into the user's series packs: who may do
// it, the user's packs with whether each holds the work, adding or taking the work out with one
// tap, and the form that creates a new pack around the work. A failed creation keeps the form open
// with its texts and shows the store's sentence under it.

#include "market/MarketSheetEnvironment.h"
#include "market/WorkSeries.h"

#include "cloud/models/CloudMe.h"
#include "cloud/models/CloudWork.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AddToSeriesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudWork work READ work WRITE setWork NOTIFY workChanged)
    Q_PROPERTY(bool canModify READ canModify NOTIFY accessChanged)
    // Maps: series (a WorkSeries), id, name, description, count, includes.
    Q_PROPERTY(QVariantList rows READ rowsForQml NOTIFY rowsChanged)
    Q_PROPERTY(QString newSeriesName READ newSeriesName WRITE setNewSeriesName NOTIFY formChanged)
    Q_PROPERTY(QString newSeriesDescription READ newSeriesDescription WRITE setNewSeriesDescription NOTIFY formChanged)
    Q_PROPERTY(bool showingCreate READ showingCreate WRITE setShowingCreate NOTIFY formChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY formChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
    Q_PROPERTY(QString createProblem READ createProblem NOTIFY formChanged)

public:
    explicit AddToSeriesModel(QObject* parent = nullptr);
    AddToSeriesModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const CloudWork& work() const { return m_work; }
    void setWork(const CloudWork& work);

    static bool canModify(const CloudWork& work, const std::optional<CloudMe>& me);
    bool canModify() const;
    std::vector<WorkSeries> mySeries() const;
    const QString& newSeriesName() const { return m_name; }
    void setNewSeriesName(const QString& name);
    const QString& newSeriesDescription() const { return m_description; }
    void setNewSeriesDescription(const QString& description);
    bool showingCreate() const { return m_showingCreate; }
    void setShowingCreate(bool showing);
    bool creating() const { return m_creating; }
    bool canCreate() const { return !m_creating && !m_name.trimmed().isEmpty(); }
    const QString& createProblem() const { return m_createProblem; }

    // Adds the work to the pack, or takes it out when the pack holds it.
    Q_INVOKABLE void toggle(const QString& seriesId);
    Q_INVOKABLE void createAndAdd();
    Q_INVOKABLE void cancelCreate();

    // For the creation task.
    void created(bool made, QString problem);

    QVariantList rowsForQml() const;

signals:
    void workChanged();
    void accessChanged();
    void rowsChanged();
    void formChanged();

private:
    MarketSheetEnvironment m_services;
    CloudWork m_work;
    QString m_name;
    QString m_description;
    bool m_showingCreate = false;
    bool m_creating = false;
    QString m_createProblem;
};
