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

} // namespace
