// The share menu: its entries for files and texts, and what each hands to the clipboard, the file
// manager and the mail program.

#include "HostilePictures.h"
#include "TempFolder.h"
#include "pictures/Raster.h"
#include "platform/MenuSharePicker.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

QImage redSquare()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(SharePickerMenu, EntriesAndWhatTheyStart)
{
    TempFolder folder;
    const QString picture = folder.write(QStringLiteral("odd; rm -rf ~ $(x).png"), pngBytes(redSquare()));
    std::vector<QMimeData*> copied;
    QStringList revealed;
    std::vector<std::pair<QString, QStringList>> started;
    MenuSharePicker::Environment hooks;
    hooks.copy = [&copied](QMimeData* data) { copied.push_back(data); };
    hooks.reveal = [&revealed](const QString& path) { revealed << path; };
    hooks.start = [&started](const QString& program, const QStringList& arguments) {
        started.emplace_back(program, arguments);
        return true;
    };
    const MenuSharePicker sharePicker(hooks);

    std::unique_ptr<QMenu> menu(sharePicker.menu({{picture}, {}}));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Copy"), QStringLiteral("Show in Folder"),
                                   QStringLiteral("Send by Email\u2026")}));
    const qint64 decodedHere = Raster::mainThreadDecodes();
    for (QAction* action : menu->actions())
        action->trigger();
    // The picture's pixels are read on a worker: the clipboard is filled once they are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copied.empty(); }, 60000));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0]->urls(), QList<QUrl>({QUrl::fromLocalFile(picture)}));
    EXPECT_TRUE(copied[0]->hasImage());
    delete copied[0];
    EXPECT_EQ(revealed, QStringList({picture}));
    // The file name is one argument of xdg-email, never text for a shell.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, QStringLiteral("xdg-email"));
    EXPECT_EQ(started[0].second, QStringList({QStringLiteral("--attach"), picture}));

    // A text alone: no folder to show; the text goes on the clipboard and into the mail's body.
    std::unique_ptr<QMenu> text(sharePicker.menu({{}, QStringLiteral("Join me: tarvelpet://invite/ABC")}));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->actions().size(), 2);
    EXPECT_EQ(MenuSharePicker::emailArguments({{}, QStringLiteral("hi")}),
              QStringList({QStringLiteral("--body"), QStringLiteral("hi")}));
    std::unique_ptr<QMimeData> data(MenuSharePicker::clipboardData({{}, QStringLiteral("hi")}));
    EXPECT_EQ(data->text(), QStringLiteral("hi"));

    EXPECT_EQ(sharePicker.menu({}), nullptr);
    MenuSharePicker quiet(hooks);
    EXPECT_FALSE(quiet.show({}, QPoint()));
}

// "Copy" of a file that keeps the decoder busy (40 MB of one-byte GIF sub-blocks) or is no picture
// at all: the file and its path go on the clipboard, the pixels only when they were read, and the
// main loop turns meanwhile; nothing is decoded on the main thread.
TEST(SharePickerMenu, CopyReadsThePictureOffTheMainThread)
{
    TempFolder folder;
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<bool> pixels; // none: either, as the decoder gets through the walk in time or not
    } cases[] = {
        {"walk.gif", HostilePictures::subBlockGif({640, 480}, 40'000'000), std::nullopt},
        {"notes.png", "not a picture", false},
        {"plain.png", pngBytes(redSquare()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(QLatin1String(c.name), c.bytes);
        std::vector<std::unique_ptr<QMimeData>> copied;
        MenuSharePicker::Environment hooks;
        hooks.copy = [&copied](QMimeData* data) { copied.emplace_back(data); };
        const qint64 decodedHere = Raster::mainThreadDecodes();
        // A 5 ms timer's longest wait shows whether the loop stopped.
        QTimer tick;
        QElapsedTimer since;
        qint64 longestGap = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] { longestGap = std::max(longestGap, since.restart()); });
        since.start();
        tick.start(5);
        MenuSharePicker::copy(hooks, {{path}, {}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !copied.empty(); }, 60000));
        longestGap = std::max(longestGap, since.restart());
        EXPECT_LT(longestGap, 1500) << "the loop went " << longestGap << " ms without a turn";
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
        ASSERT_EQ(copied.size(), 1u);
        EXPECT_EQ(copied[0]->urls(), QList<QUrl>({QUrl::fromLocalFile(path)}));
        EXPECT_EQ(copied[0]->text(), path);
        if (c.pixels) {
            EXPECT_EQ(copied[0]->hasImage(), *c.pixels);
        }
    }
}
