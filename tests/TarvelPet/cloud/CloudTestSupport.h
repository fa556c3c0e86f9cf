#pragma once

// Running the client's coroutines in tests: start a task, spin the event loop until it ends
// (a hang guard stops the loop after 30 s), and keep its value or its exception.

#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"

#include "FakeCloud.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <exception>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

template <class T>
struct Outcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The CloudError it failed with, or none.
    std::optional<CloudError> cloudError() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const CloudError& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
    template <class E>
    bool failedWith() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

struct Nothing {};

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
inline QCoro::Task<> capture(QCoro::Task<> task, std::shared_ptr<Outcome<Nothing>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value = Nothing{};
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
} // namespace detail

// Starts the task now; it runs as the event loop turns.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    detail::capture(std::move(task), outcome);
    return outcome;
}
inline std::shared_ptr<Outcome<Nothing>> start(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome<Nothing>>();
    detail::capture(std::move(task), outcome);
    return outcome;
}

// Spins the event loop until `done` holds (false when the hang guard ran out).
template <class Done>
bool spinUntil(Done done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

template <class T>
Outcome<T> run(QCoro::Task<T> task)
{
    auto outcome = start(std::move(task));
    spinUntil([&] { return outcome->finished; });
    return *outcome;
}
inline Outcome<Nothing> run(QCoro::Task<> task)
{
    auto outcome = start(std::move(task));
    spinUntil([&] { return outcome->finished; });
    return *outcome;
}

// Configuration pointing at a base URL with a key, settings and environment from maps.
struct TestConfig {
    std::map<QString, QString> settings;
    std::map<QString, QString> environment;
    CloudConfig::Info info;

    CloudConfig make() const
    {
        return CloudConfig(
            info,
            [this](const QString& key) -> std::optional<QString> {
                auto it = settings.find(key);
                return it == settings.end() ? std::nullopt : std::optional<QString>(it->second);
            },
            [this](const QString& name) -> std::optional<QString> {
                auto it = environment.find(name);
                return it == environment.end() || it->second.isEmpty() ? std::nullopt : std::optional<QString>(it->second);
            });
    }
};

// The client's tokens, which only its own tests read.
struct CloudClientTestAccess {
    static QCoro::Task<QString> accessToken(CloudClient& client, double minValidity, CloudCancel cancel = {})
    {
        return client.accessToken(minValidity, std::move(cancel));
    }
    static const QString& accessToken(const CloudSession& session) { return session.accessToken; }
    static const QString& refreshToken(const CloudSession& session) { return session.refreshToken; }
    // A purchase's pass, as the account store's gate would hand it out.
    static CloudSpendingPass spendingPass(CloudClient& client) { return client.issueSpendingPass(); }
};

// A client wired to a fresh fake backend, a manual clock and a fake keychain.
struct CloudRig {
    FakeCloud cloud;
    TestConfig values;
    std::unique_ptr<CloudConfig> config;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    FakeKeychain keychain;
    std::unique_ptr<CloudClient> client;

    // `tls`: the fake is reached over TLS with this configuration (FakeCloud::makeTLS).
    explicit CloudRig(CloudClient::Options options = {}, const std::optional<QSslConfiguration>& tls = std::nullopt)
    {
        EXPECT_TRUE(tls ? cloud.listenSecurely(*tls) : cloud.listen());
        cloud.addBucket(QStringLiteral("pet-vault"), false);
        cloud.addBucket(QStringLiteral("pet-media"), true);
        values.info.cloudURL = cloud.baseURL().toString();
        values.info.cloudKey = cloud.apiKey();
        config = std::make_unique<CloudConfig>(values.make());
        client = std::make_unique<CloudClient>(*config, clock, keychain, nullptr, options);
    }

    // Signs `email` in through the client with the code the fake mailed.
    CloudSession signIn(const QString& email = QStringLiteral("cat@example.com"))
    {
        EXPECT_FALSE(run(client->sendCode(email, true)).error);
        auto verified = run(client->verify(email, cloud.code(email)));
        EXPECT_TRUE(verified.value.has_value());
        return verified.value.value_or(CloudSession{});
    }
};
