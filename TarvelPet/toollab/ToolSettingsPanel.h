#pragma once

// The settings panel of a placed local tool, as the ledge's object panel opens it: the tool's
// settings page from the local tool service while it runs, else the lab's problem as a plain
// sentence, else "Loading settings…". The panel asks the service to start as it is shown. The
// page is an ordinary tool web view: it takes every click, and speaks only for its own tool.
//
// `ToolSettingsModel` holds what ToolSettingsPanel.qml shows. Main thread only.

#include "toollab/ToolDesktopView.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QRect>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class ToolLab;

// What the panel shows for a service (no endpoint: not running) and the lab's problem.
struct ToolSettingsContent {
    enum class Kind { loading, page, problem };
    Kind kind = Kind::loading;
    QUrl page;
    QString problem;
    bool operator==(const ToolSettingsContent&) const = default;
};
ToolSettingsContent toolSettingsContent(const ToolPageService& service, const QString& problem, const QString& key,
                                        const QUuid& instance);

class ToolSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app for each panel")
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QUrl page READ page NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    enum class Kind { Loading, Page, Problem };
    Q_ENUM(Kind)

    // Follows `lab` (none: nothing runs, the panel stays on "Loading settings…").
    ToolSettingsModel(QString key, QUuid instance, ToolLab* lab, QObject* parent = nullptr);

    // Stops following the lab and shows for this service and problem from now on (tests).
    void setService(const ToolPageService& service, const QString& problem);
    // Starts the service; the lab's start when unset.
    std::function<void()> startService;

    Kind kind() const { return Kind(int(m_content.kind)); }
    const QUrl& page() const { return m_content.page; }
    const QString& problem() const { return m_content.problem; }
    const QString& key() const { return m_key; }
    const QUuid& instance() const { return m_instance; }

    // Called by the panel as it is shown.
    Q_INVOKABLE void start();

signals:
    void changed();

private:
    void refresh();

    QString m_key;
    QUuid m_instance;
    QPointer<ToolLab> m_lab;
    std::optional<std::pair<ToolPageService, QString>> m_fixed;
    ToolSettingsContent m_content;
};

// The panel in a popup beside `anchorOnScreen` (the piece's frame on the screen), closing the
// piece panel shown before; the popup closes as the user turns elsewhere.
QQuickView* openToolSettingsPanel(const QString& key, const QUuid& instance, const QRect& anchorOnScreen,
                                  ToolLab* lab);
