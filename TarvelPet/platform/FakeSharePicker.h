#pragma once

#include "platform/SharePicker.h"

#include <vector>

// A SharePicker that records what it was asked to show and answers `opens` (true unless a test
// says otherwise; nothing to share never opens).
class FakeSharePicker final : public SharePicker {
public:
    struct Shown {
        Items items;
        QPoint at;
    };

    bool show(const Items& items, QPoint at) override
    {
        if (items.isEmpty() || !opens)
            return false;
        shown.push_back({items, at});
        return true;
    }

    bool opens = true;
    std::vector<Shown> shown;
};
