#pragma once

// An invisible browser for the tool service's inspections: renders one service page at the size
// the service asked for, in a frameless, transparent window that takes no input and no focus,
// waits for the page's report, photographs the page and sends both to the service, once. The
// service keeps listing the inspection until it has the report; the app ends the inspector when
// the listing stops (see ToolLab's status loop). Main thread.

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QQmlEngine;
class QQmlWebChannel;
class QQuickWindow;
class ToolScreenInspector;

// The one object the inspection page reaches: everything it offers is `post`.
class ToolInspectionEndpoint final : public QObject {
    Q_OBJECT

public:
    explicit ToolInspectionEndpoint(ToolScreenInspector& inspector);
    Q_INVOKABLE void post(const QJsonValue& body);

private:
    ToolScreenInspector& m_inspector;
};

class ToolScreenInspector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the tool lab")
    Q_PROPERTY(QObject* channel READ channelObject CONSTANT)
    Q_PROPERTY(QString pageScript READ pageScript CONSTANT)

public:
    enum class Stage { loading, reporting, closed };

    // Starts loading `page` at `size` (device-independent pixels). `engine`: where the window's
    // QML is made; none: an engine of the inspector's own.
    ToolScreenInspector(QUrl page, QString id, QString token, QSize size, QQmlEngine* engine = nullptr,
                        QObject* parent = nullptr);
    ~ToolScreenInspector() override;

    // The report a page message carries, when it is one this inspector takes: from the main
    // frame of a page at `page`'s host and port (a page address without either takes nothing), a
    // body of texts only, "type" "inspection", "id" this inspection's, "report" JSON text of an
    // array of objects.
    static std::optional<QJsonArray> acceptedReport(const QUrl& page, const QString& id, const QUrl& origin,
                                                     bool mainFrame, const QJsonValue& body);
    // The main-frame policy: the page's host and port only (absent ones count as equal).
    static bool allowsNavigation(const QUrl& page, const QUrl& target, bool mainFrame);
    Q_INVOKABLE bool allowsNavigation(const QUrl& target, bool mainFrame) const;

    const QString& id() const { return m_id; }
    const QUrl& page() const { return m_page; }
    QSize size() const { return m_size; }
    Stage stage() const { return m_stage; }
    // The window the page renders in, while the inspector is not closed.
    QQuickWindow* window() const;
    // Why the window could not be made ("" when it was).
    const QString& failure() const { return m_failure; }

    QObject* channelObject() const;
    static QString pageScript();

    // A message as the page posted it, from the page's main frame.
    void receive(const QJsonValue& body);
    // Stops loading, lets go of the page's channel and closes the window. Twice does no harm.
    void close();

    // The app's inspectors, by inspection id, as the tool lab starts and ends them.
    static void start(const QString& id, const QUrl& page, double width, double height);
    static void end(const QString& id);
    static std::map<QString, std::unique_ptr<ToolScreenInspector>>& running();

signals:
    // The report was sent (whatever the service answered) and the inspector closed.
    void reported();

private:
    void report(QJsonArray reports);

    QUrl m_page;
    QString m_id;
    QString m_token;
    QSize m_size;
    Stage m_stage = Stage::loading;
    QString m_failure;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QPointer<QQuickWindow> m_window;
    QQmlWebChannel* m_channel;
    ToolInspectionEndpoint* m_endpoint;
    QNetworkAccessManager* m_network;
};
