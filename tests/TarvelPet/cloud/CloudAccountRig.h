#pragma once

// An account store over the fake backend with its account procedures, a manual clock, its own
// settings file, polling timers fired by hand and a watch sleep that only yields. Events, opened
// addresses and identified users are recorded. Adopting from the adoption centre builds on the
// rig's `samplePet` and installs through its `installDraft`, keeping prepared adoptions in the
// rig's folder; unset, an adoption fails as the app's would without them.

#include "CloudTestSupport.h"
#include "FakeAccountBackend.h"
#include "TempFolder.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "platform/Settings.h"

#include <QCoro/QCoroTimer>

#include <stdexcept>

// A polling timer the test fires by hand.
struct ManualAccountTimer final : CloudAccountTimer {
    double seconds = -1; // -1: stopped
    std::function<void()> fire;
    void start(double s, std::function<void()> f) override
    {
        seconds = s;
        fire = std::move(f);
    }
    void stop() override
    {
        seconds = -1;
        fire = nullptr;
    }
    void fireNow()
    {
        auto f = std::move(fire);
        seconds = -1;
        if (f)
            f();
    }
};

inline QCoro::Task<> shortPause()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

struct AccountRig {
    CloudRig rig;
    FakeAccountBackend backend{rig.cloud};
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    std::vector<std::pair<QString, QVariantMap>> events;
    std::vector<QUrl> opened;
    // Whether the browser takes the pages handed to it (each one is recorded either way).
    bool browserOpens = true;
    std::vector<ManualAccountTimer*> timers;
    // The pauses the payment watch asked for, in seconds (each lasts 2 ms).
    std::vector<double> sleeps;
    // How many times the sign-out hook ran (the app resets Analytics there).
    int signedOutHooks = 0;
    std::function<std::optional<TarvelKit::ObjectPackage>()> samplePet;
    std::function<QCoro::Task<TarvelKit::ObjectID>(const PetDraft&, const QString&, const TarvelKit::PetCard&)>
        installDraft;
    std::unique_ptr<CloudAccount> account;

    explicit AccountRig(std::optional<QString> device = QStringLiteral("device-1"))
    {
        backend.install();
        backend.addInviteCode(QStringLiteral("FRIEND9"));
        CloudAccount::Environment environment;
        environment.isPreview = [] { return false; };
        environment.deviceIdentifier = [device] { return device; };
        environment.capture = [this](const QString& e, const QVariantMap& p) { events.emplace_back(e, p); };
        environment.openURL = [this](const QUrl& url) {
            opened.push_back(url);
            return browserOpens;
        };
        environment.makeTimer = [this] {
            auto timer = std::make_unique<ManualAccountTimer>();
            timers.push_back(timer.get());
            return timer;
        };
        environment.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            return shortPause();
        };
        environment.checkoutDomain = [] { return QStringLiteral("pay.example.com"); };
        environment.signedOut = [this] { ++signedOutHooks; };
        environment.samplePet = [this] { return samplePet ? samplePet() : std::nullopt; };
        environment.installDraft = [this](const PetDraft& draft, const QString& name, const TarvelKit::PetCard& card) {
            if (!installDraft)
                throw std::runtime_error("This test installs no pets.");
            return installDraft(draft, name, card);
        };
        environment.adoptionsFolder = [this] { return folder.file(QStringLiteral("Adoptions")); };
        account = std::make_unique<CloudAccount>(*rig.client, settings, rig.clock, std::move(environment));
    }

    QString userId(const QString& email = QStringLiteral("cat@example.com")) { return rig.cloud.userId(email); }
    FakeAccountBackend::User& user(const QString& email = QStringLiteral("cat@example.com"))
    {
        return backend.user(userId(email));
    }

    // Signs in through the store with the code the fake mailed.
    bool signIn(const QString& email = QStringLiteral("cat@example.com"))
    {
        if (!run(account->sendCode(email, true)).value.value_or(false))
            return false;
        return run(account->verify(email, rig.cloud.code(normalisedAddress(email)))).value.value_or(false);
    }

    void refresh() { run(account->refresh()); }

    QStringList paths() const
    {
        QStringList out;
        for (const FakeCloud::Request& r : rig.cloud.requests())
            out.append(r.path);
        return out;
    }
    bool sent(const QString& event) const
    {
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.first == event; });
    }
};
