// The app links everything this program links (the core library and what it passes on): with no
// tool web view open, nothing of Qt WebEngine is in the process, neither its libraries nor the
// OpenGL share context it asks for.

#include "toollab/ToolWebEngine.h"

#include <QFile>
#include <QOpenGLContext>
#include <gtest/gtest.h>

namespace {

TEST(ToolWebEngineAtRest, NothingOfTheEngineIsLoadedBeforeAView)
{
    prepareToolWebEngine(); // what the app runs at its start: flags only
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Quick.so")) << "the map lists the program's libraries";
    EXPECT_FALSE(mapped.contains("libQt6WebEngine")) << "Qt WebEngine is linked into the app";
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"));
}

// The environment's own flags stay; ours are added once; disabled features end in one switch.
TEST(ToolWebEngineAtRest, TheEngineFlagsKeepWhatWasGivenAndHoldNoPaintBack)
{
    struct Row {
        const char* given;
        bool asRoot;
        const char* flags;
    };
    const Row rows[] = {
        {"", false, "--disable-gpu --disable-gpu-compositing --force-webrtc-ip-handling-policy=disable_non_proxied_udp --disable-features=PaintHolding,PaintHoldingCrossOrigin"},
        {"", true,
         "--disable-gpu --disable-gpu-compositing --force-webrtc-ip-handling-policy=disable_non_proxied_udp --no-zygote --disable-features=PaintHolding,PaintHoldingCrossOrigin"},
        {"  --enable-logging   --disable-gpu ", false,
         "--enable-logging --disable-gpu --disable-gpu-compositing --force-webrtc-ip-handling-policy=disable_non_proxied_udp "
         "--disable-features=PaintHolding,PaintHoldingCrossOrigin"},
        {"--disable-features=Foo --v=1 --disable-features=Bar,PaintHolding", false,
         "--v=1 --disable-gpu --disable-gpu-compositing --force-webrtc-ip-handling-policy=disable_non_proxied_udp --disable-features=Foo,Bar,PaintHolding,PaintHoldingCrossOrigin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        const QByteArray flags = toolWebEngineFlags(row.given, row.asRoot);
        EXPECT_EQ(flags, QByteArray(row.flags));
        // Run again over its own result, nothing changes.
        EXPECT_EQ(toolWebEngineFlags(flags, row.asRoot), flags);
    }
}

} // namespace
