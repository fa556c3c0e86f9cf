#pragma once

// Waiting for something that keeps changing to come to rest: a window done drawing the frames it
// owed, a counter no longer counting. Used before a test checks that nothing more happens, so
// that what was still due before the check is not taken for what the check forbids.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace Settled {

// Waits until `count()` has kept one value for `quietMs`; false when it still changed after
// `timeoutMs` (something that never rests).
inline bool waitForRest(const std::function<long long()>& count, int quietMs = 150, int timeoutMs = 60000)
{
    long long last = count();
    QElapsedTimer unchanged;
    unchanged.start();
    return QTest::qWaitFor(
        [&] {
            const long long now = count();
            if (now != last) {
                last = now;
                unchanged.restart();
            }
            return unchanged.elapsed() >= quietMs;
        },
        timeoutMs);
}

} // namespace Settled
