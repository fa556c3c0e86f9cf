#pragma once

// A wake timer for lives in tests that never fires: the test moves the life by hand.

#include "life/Life.h"

struct IdleTimer final : LifeTimer {
    void start(double, std::function<void()>) override {}
    void stop() override {}
};
