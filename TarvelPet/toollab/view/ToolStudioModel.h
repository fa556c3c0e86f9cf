#pragma once

// The Studio's tool page: starts the local tool service each time it appears and shows, in turn, a
// progress line while the service starts, its launch failure with "Restart", or the service's
// workbench page once it runs. The workbench address names the page's tool, its placed instance,
// the draft it continues and a workspace id made once per page; the service hears that the
// workspace closed each time the page goes out of sight (another page of the window, a window
// closed or minimised) and when it goes for good. Out of sight the workbench page rests: it is
// kept, with whatever the person typed into it and has not sent yet, but does no work (the view
// freezes it) until the page shows again. Main thread.

#include <ObjectID.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class Studio;
class ToolLab;

// What the page reaches outside itself. Unset members take the app's shared ones.
struct ToolStudioEnvironment {
    ToolLab* lab = nullptr;
    Studio* studio = nullptr;
    // The first placed instance of a tool on the ledge, when there is one; unset: the shared shelf.
    std::function<std::optional<QUuid>(const TarvelKit::ObjectID&)> firstPlaced;
    // The language tag the service's pages speak; unset: the app's.
    std::function<QString()> languageTag;
    // Whether the person here may change an installed tool (the Shelf's owner rule); unset: the
    // shared shelf's. A tool that is not installed is asked of nobody.
    std::function<bool(const TarvelKit::ObjectID&)> mayChange;

    ToolLab& labOrShared() const;
    static ToolStudioEnvironment& app();
};

class ToolStudioModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed in by the Studio page: the route's tool ("local/…"), placed instance and draft.
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY addressChanged)
    Q_PROPERTY(QString instanceId READ instanceId WRITE setInstanceId NOTIFY addressChanged)
    Q_PROPERTY(QString draftId READ draftId WRITE setDraftId NOTIFY addressChanged)
    // "starting", "failed" or "workbench".
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    // The service's launch failure, word for word ("" when none).
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    // The workbench page to show; empty until the page first shows and while the service is down.
    // Going out of sight does not change it: the page rests and comes back as it was. A tool of
    // another person's (the owner rule) is left out of it: the workbench opens on no tool.
    Q_PROPERTY(QUrl workbenchUrl READ workbenchUrl NOTIFY addressChanged)
    // Out of sight after having shown: the workbench page is kept but does no work.
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)
    Q_PROPERTY(QString workspace READ workspace CONSTANT)

public:
    enum class State { starting, failed, workbench };

    explicit ToolStudioModel(QObject* parent = nullptr);
    ToolStudioModel(ToolStudioEnvironment environment, QObject* parent);
    ~ToolStudioModel() override;

    // The workbench address: the service root with "token", "language", "id" (the tool without
    // "local/"), "instance" (the given one, else the tool's first placed one), "conversation" and
    // "workspace", in that order, the optional ones only when known. Empty without an endpoint.
    struct Address {
        QUrl endpoint;
        QString token;
        QString language;
        std::optional<TarvelKit::ObjectID> tool;
        std::optional<QUuid> instance;
        std::optional<QUuid> firstPlaced;
        QString draft;
        QString workspace;
    };
    static QUrl workbenchAddress(const Address& address);

    QString pieceId() const { return m_pieceId; }
    void setPieceId(const QString& id);
    QString instanceId() const { return m_instanceId; }
    void setInstanceId(const QString& id);
    QString draftId() const { return m_draftId; }
    void setDraftId(const QString& id);
    State state() const;
    QString stateName() const;
    QString problem() const;
    QUrl workbenchUrl() const;
    QString workspace() const { return m_workspace; }

    // The page came on screen: the service starts unless it runs or starts already; the first
    // time, the workbench address is given from now on. The resting workbench wakes.
    Q_INVOKABLE void appear();
    // The page went out of sight, or goes for good: the service hears once that its workspace
    // closed (nothing is sent while the service is down) and the workbench rests.
    Q_INVOKABLE void disappear();
    bool appeared() const { return m_appeared; }
    bool resting() const { return m_everAppeared && !m_appeared; }
    // "Restart": tries the launch again.
    Q_INVOKABLE void restart();
    // The bar's back: the Studio's landing page.
    Q_INVOKABLE void goHome();

    // Tells a running service that a workbench workspace closed; the reply is not waited for.
    static void closeWorkspace(ToolLab& lab, const QString& workspace);

signals:
    void stateChanged();
    void addressChanged();
    void restingChanged();

private:
    // The owner rule for the route's tool (ToolStudioEnvironment::mayChange).
    bool mayChangeTool(const TarvelKit::ObjectID& tool) const;

    ToolStudioEnvironment m_environment;
    ToolLab& m_lab;
    QString m_pieceId;
    QString m_instanceId;
    QString m_draftId;
    QString m_workspace;
    bool m_appeared = false;
    bool m_everAppeared = false;
};
