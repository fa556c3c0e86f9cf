// What the widget keeps in its own files: its size and place, and its autostart entry.

#include "RoomPlace.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks size and place by writing them through one RoomPlace and reading them through another, or
// by giving it a settings file written by hand. The functions keptInside and execArgument are
// called directly and compared with tables of input and expected result. The last test takes one
// Autostart from off to on, to off and to off again, so its steps build on each other. Tests that
// touch files each use a fresh temporary directory.
TEST(RoomPlaceFile, SizeAndPlaceReadBackByAnotherRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The "widget" folder does not exist yet in the new directory, so the round trip also needs
    // the folder to be made on writing.
    const QString path = dir.filePath(QStringLiteral("widget/tarvelpet-widget.conf"));
    {
        room::RoomPlace place(path);
        EXPECT_EQ(place.size(), room::RoomSize::small);
        EXPECT_FALSE(place.position().has_value());
        place.setSize(room::RoomSize::large);
        place.setPosition({-40, 812});
    }
    const room::RoomPlace again(path);
    EXPECT_EQ(again.size(), room::RoomSize::large);
    ASSERT_TRUE(again.position().has_value());
    EXPECT_EQ(*again.position(), QPoint(-40, 812));
}

TEST(RoomPlaceInside, AGrowingRoomStaysInsideTheWorkArea)
{
    // A 1366 x 768 screen with a 32 px panel at the bottom.
    const QRect area(0, 0, 1366, 736);
    // The expected corner is the frame's own, pulled back by what overhangs: 736 - 382 = 354 for
    // the grown room, 1366 - 364 = 1002 at the right edge. A height of 900 would give 736 - 900 =
    // -164, so the top edge wins and y is 0.
    const struct {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {.name = "inside stays", .frame = {100, 100, 364, 382}, .expected = {100, 100}},
        {.name = "medium grown to large near the bottom moves up", .frame = {900, 500, 364, 382}, .expected = {900, 354}},
        {.name = "past the right edge moves left", .frame = {1200, 24, 364, 170}, .expected = {1002, 24}},
        {.name = "above and left of the area moves in", .frame = {-40, -10, 170, 170}, .expected = {0, 0}},
        {.name = "larger than the area keeps its corner inside", .frame = {50, 50, 364, 900}, .expected = {50, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(room::keptInside(c.frame, area), c.expected);
    }
    // A second screen to the right: its own work area.
    EXPECT_EQ(room::keptInside({3000, 900, 364, 382}, {1366, 0, 1920, 1050}), QPoint(2922, 668));
}

TEST(RoomPlaceFile, UnknownSizeIsSmall)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tarvelpet-widget.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nsize=enormous\n");
    file.close();
    EXPECT_EQ(room::RoomPlace(path).size(), room::RoomSize::small);
}

TEST(RoomAutostart, ExecArgumentKeepsThePathOneArgument)
{
    // Two layers of escaping meet here, besides that of the C++ literals: a quoted $ comes out
    // with two backslashes before it, and a single backslash becomes four. A percent sign is
    // doubled, since a desktop entry's Exec line uses it for field codes.
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/tarvelpet-widget", "/usr/bin/tarvelpet-widget"},
        {"/opt/My Apps/tarvelpet-widget", "\"/opt/My Apps/tarvelpet-widget\""},
        {"/home/a/$HOME/w", "\"/home/a/\\\\$HOME/w\""},
        {"/home/a/\"q\"/w", "\"/home/a/\\\\\"q\\\\\"/w\""},
        {"/home/a/back\\slash", "\"/home/a/back\\\\\\\\slash\""},
        {"/home/a/100%/w", "\"/home/a/100%%/w\""},
        {"/home/a/`id`", "\"/home/a/\\\\`id\\\\`\""},
    };
    for (const auto& [program, expected] : cases)
        EXPECT_EQ(room::Autostart::execArgument(program), expected) << program.toStdString();
}

TEST(RoomAutostart, OnWritesTheEntryOffRemovesIt)
{
    QTemporaryDir dir;
    const room::Autostart autostart(dir.filePath(QStringLiteral("autostart/tarvelpet-widget.desktop")));
    EXPECT_FALSE(autostart.isOn());
    ASSERT_TRUE(autostart.setOn(true, QStringLiteral("/opt/Tarvel Pet/bin/tarvelpet-widget")));
    EXPECT_TRUE(autostart.isOn());
    QFile file(dir.filePath(QStringLiteral("autostart/tarvelpet-widget.desktop")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QLatin1String("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nExec=\"/opt/Tarvel Pet/bin/tarvelpet-widget\"\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nName=A Little Room\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nComment=A quiet corner with your cat.\n")));
    ASSERT_TRUE(autostart.setOn(false, {}));
    EXPECT_FALSE(autostart.isOn());
    // An entry that is already gone counts as success.
    EXPECT_TRUE(autostart.setOn(false, {})) << "turning off what is off is no failure";
}

} // namespace
