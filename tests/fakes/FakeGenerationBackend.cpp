#include "FakeGenerationBackend.h"

FakeGenerationBackend::FakeGenerationBackend(FakeCloud& cloud, QObject* parent) : QObject(parent), m_cloud(cloud) {}

void FakeGenerationBackend::install()
{
    m_cloud.addRPC(QStringLiteral("register_pet"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        if (!request.json()[QStringLiteral("p_pet")].isObject())
            throw FakeCloud::Failure{400, QStringLiteral("PGRST100")};
        const int n = ++m_registered;
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("id"), QStringLiteral("cloud-pet-%1").arg(n)},
                                                  {QStringLiteral("code"), QStringLiteral("CODE%1").arg(n)}});
    });
    m_cloud.addFunction(QStringLiteral("generate/status"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QString step = request.json()[QStringLiteral("step_id")].toString();
        if (onStatus)
            onStatus(step);
        auto found = m_statuses.find(step);
        if (found == m_statuses.end() || found->second.empty())
            return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}});
        QJsonObject reply = found->second.front();
        if (found->second.size() > 1)
            found->second.pop_front();
        return FakeCloud::Reply::json(reply);
    });
    m_cloud.addFunction(QStringLiteral("generate/job"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        auto found = jobs.find(request.json()[QStringLiteral("job_id")].toString());
        if (found == jobs.end())
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        return FakeCloud::Reply::json(found->second);
    });
    m_cloud.addFunction(QStringLiteral("generate/finish"), [](const FakeCloud::Request&, const FakeCloud::Caller&) {
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    m_cloud.addFunction(QStringLiteral("generate/quote"), [this](const FakeCloud::Request&, const FakeCloud::Caller&) {
        return FakeCloud::Reply::json(quote);
    });
    m_cloud.addFunction(QStringLiteral("generate/train"), [this](const FakeCloud::Request&, const FakeCloud::Caller&) {
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("job_id"), QStringLiteral("job-%1").arg(++m_trained)}});
    });
}

void FakeGenerationBackend::scriptStatus(const QString& stepId, std::deque<QJsonObject> replies)
{
    m_statuses[stepId] = std::move(replies);
}
