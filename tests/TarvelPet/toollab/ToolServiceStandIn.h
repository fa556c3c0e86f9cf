#pragma once

// A stand-in for the local tool service: answers each path with the reply a test set (200 "{}"
// otherwise) and records every request with its decoded JSON body.

#include "LocalHttpStandIn.h"

#include <JSONValue.h>

#include <QUrl>
#include <map>
#include <vector>

namespace toollabtest {

using TarvelKit::JSONValue;

struct ReceivedRequest {
    QByteArray verb;
    QString path;
    QString query;
    JSONValue body;
    QString field(const QString& key) const
    {
        const JSONValue* value = body.member(key);
        return value && value->string() ? *value->string() : QStringLiteral("<none>");
    }
};

// Answers by path: a status and body per path, 200 "{}" otherwise.
class ToolServiceStandIn {
public:
    std::map<QString, std::pair<int, QByteArray>> replies;
    std::vector<ReceivedRequest> received;

    quint16 port() const { return m_server.port(); }
    std::vector<ReceivedRequest> to(const QString& path) const
    {
        std::vector<ReceivedRequest> matching;
        for (const ReceivedRequest& request : received)
            if (request.path == path)
                matching.push_back(request);
        return matching;
    }

private:
    LocalHttpAnswer answer(const LocalHttpRequest& request)
    {
        ReceivedRequest r{request.method, request.target.path(), request.target.query(QUrl::FullyDecoded), {}};
        if (!request.body.isEmpty())
            r.body = JSONValue::parse(request.body);
        received.push_back(r);
        const auto reply = replies.find(r.path);
        return reply != replies.end() ? LocalHttpAnswer{reply->second.first, reply->second.second} : LocalHttpAnswer{};
    }

    LocalHttpStandIn m_server{[this](const LocalHttpRequest& request) { return answer(request); }};
};

} // namespace toollabtest
