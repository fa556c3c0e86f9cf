#pragma once

// A stand-in for the hosted model the tool service asks when it authors a tool: a local HTTP
// server that answers every chat request with the tool `makeTool` gives for the request's last
// words. For the tool benches, which need tools made through the real service without a network.

#include "LocalHttpStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

class ToolModelStandIn {
public:
    explicit ToolModelStandIn(std::function<QJsonObject(const QString& words)> makeTool)
        : m_server([makeTool = std::move(makeTool)](const LocalHttpRequest& request) {
              const QJsonArray messages = QJsonDocument::fromJson(request.body)["messages"].toArray();
              const QJsonObject tool = makeTool(messages.last()["content"].toString());
              const QJsonObject message{{"content", QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact))}};
              return LocalHttpAnswer{200, QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
                                              .toJson(QJsonDocument::Compact)};
          })
    {
    }
    quint16 port() const { return m_server.port(); }

private:
    LocalHttpStandIn m_server;
};
