#pragma once

// The state of the editor that changes a shared work's name and description: the two texts start
// from the work, "Save" is possible once either differs from the work (compared as typed) and the
// name is more than spaces and tabs, and saving sends the name trimmed of spaces and tabs and the
// description exactly as typed. A save that the backend refused keeps the texts and leaves the
// market's sentence to show; a save that went through asks the sheet to close (`finished`).
// Main thread.

#include "market/MarketSheetEnvironment.h"

#include "cloud/models/CloudWork.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class WorkTextEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudWork work READ work WRITE setWork NOTIFY workChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit WorkTextEditorModel(QObject* parent = nullptr);
    WorkTextEditorModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const CloudWork& work() const { return m_work; }
    // Starts both texts from the work.
    void setWork(const CloudWork& work);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& details() const { return m_details; }
    void setDetails(const QString& details);
    bool saving() const { return m_saving; }
    bool canSave() const;
    QString problem() const;

    // The sheet appeared: an earlier failure's sentence goes.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void save();

    // For the save task.
    void saved(bool accepted);

signals:
    void workChanged();
    void changed();
    void finished();

private:
    MarketSheetEnvironment m_services;
    CloudWork m_work;
    QString m_name;
    QString m_details;
    bool m_saving = false;
};
