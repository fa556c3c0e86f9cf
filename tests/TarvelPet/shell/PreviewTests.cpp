// The preview readers against the process environment, read afresh at every call.
#include "base/Preview.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Keeps "absent" and "empty" apart: nullopt stays nullopt, while "" becomes an engaged optional
// holding an empty QString. Were both mapped to an empty string, the comparisons below could not
// tell a missing variable from an empty one.
std::optional<QString> text(std::optional<const char*> value)
{
    return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
}

} // namespace

TEST(Preview, ReadersFollowTheEnvironment)
{
    struct Case {
        const char* name;
        // nullopt stands for a variable that is absent, "" for one that is present and empty.
        std::optional<const char*> preview;
        std::optional<const char*> route;
        bool isPreview;
    };
    const Case cases[] = {
        {.name = "an empty value still means preview", .preview = "", .route = std::nullopt, .isPreview = true},
        {.name = "a state value", .preview = "pending", .route = "teach", .isPreview = true},
        {.name = "absent: no preview, no value", .preview = std::nullopt, .route = std::nullopt, .isPreview = false},
        {.name = "a route alone acts without preview", .preview = std::nullopt, .route = "work", .isPreview = false},
        {.name = "an empty route is the empty text, not none", .preview = "out", .route = "", .isPreview = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both guards belong to one pass of the loop, so they are destroyed before the next case
        // starts. The checks after the loop rely on that too.
        ScopedEnv preview("TARVEL_PREVIEW", c.preview);
        ScopedEnv route("TARVEL_PREVIEW_ROUTE", c.route);
        EXPECT_EQ(isPreview(), c.isPreview);
        EXPECT_EQ(previewValue(), text(c.preview));
        EXPECT_EQ(previewRoute(), text(c.route));
    }
    // Nothing was cached along the way: with both gone, both read as none.
    EXPECT_FALSE(isPreview());
    EXPECT_EQ(previewRoute(), std::nullopt);
}
