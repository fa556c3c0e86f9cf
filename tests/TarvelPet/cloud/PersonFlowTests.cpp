// A flow of several steps is held to the person it began for: once they leave — the client's
// session changes, or their scope closes — every step after it, a call or just as much packing or
// a timer, ends as PersonLeft. A flow begun while nobody was signed in goes on for whoever signs
// in first, as the person scope does.
#include "CloudTestSupport.h"

#include "base/PersonFlow.h"
#include "base/PersonScope.h"
#include "cloud/CloudClient.h"

#include <QTimer>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString first = QStringLiteral("cat@example.com");
const QString second = QStringLiteral("dog@example.com");

// A step the test holds (packing on a worker, say) until it lets it go: the gate is a timer set to
// an hour, restarted at 0 to let the step end.
QCoro::Task<int> heldStep(QTimer* gate)
{
    co_await *gate;
    co_return 7;
}

QCoro::Task<int> flowWithHeldStep(PersonFlow flow, QTimer* gate)
{
    QCoro::Task<int> held = flow.step(heldStep(gate));
    const int packed = co_await std::move(held);
    co_return packed;
}

} // namespace

TEST(PersonFlow, AStepHeldAcrossAChangeOfPersonEndsAsPersonLeft)
{
    const struct {
        const char* name;
        bool signedIn; // a person is signed in when the flow begins
        std::function<void(CloudRig&)> meanwhile;
        bool goesOn;
    } cases[] = {
        {"nothing changes", true, [](CloudRig&) {}, true},
        {"another person signs in", true, [](CloudRig& rig) { rig.signIn(second); }, false},
        {"the person signs out", true, [](CloudRig& rig) { run(rig.client->signOut()); }, false},
        {"the person's scope closes", true, [](CloudRig&) { PersonScope::shared().follow(second); }, false},
        {"the same person signs in again", true, [](CloudRig& rig) { rig.signIn(first); }, true},
        {"begun signed out, someone signs in", false, [](CloudRig& rig) { rig.signIn(first); }, true},
        {"begun signed out, someone signs in and out",
         false,
         [](CloudRig& rig) {
             rig.signIn(first);
             run(rig.client->signOut());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersonScope::shared().follow(QString());
        CloudRig rig;
        if (c.signedIn) {
            rig.signIn(first);
            PersonScope::shared().follow(first);
        }
        QTimer gate;
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
        const PersonFlow flow = rig.client->flow();
        const auto outcome = start(flowWithHeldStep(flow, &gate));
        ASSERT_FALSE(outcome->finished);

        c.meanwhile(rig);
        gate.start(0);
        ASSERT_TRUE(spinUntil([&] { return outcome->finished; }));

        EXPECT_EQ(flow.open(), c.goesOn);
        if (c.goesOn) {
            EXPECT_EQ(outcome->value, 7);
            EXPECT_NO_THROW(flow.check());
        } else {
            EXPECT_TRUE(outcome->failedWith<PersonLeft>());
            EXPECT_THROW(flow.check(), PersonLeft);
        }
    }
    PersonScope::shared().follow(QString());
}

TEST(PersonFlow, OutlivesItsClientClosed)
{
    std::optional<PersonFlow> flow;
    {
        CloudRig rig;
        rig.signIn(first);
        flow = rig.client->flow();
        EXPECT_TRUE(flow->open());
    }
    EXPECT_FALSE(flow->open());
    EXPECT_THROW(flow->check(), PersonLeft);
}
