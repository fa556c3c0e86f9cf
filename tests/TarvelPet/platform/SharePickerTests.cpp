// The share menu: its entries for files and texts, and what each hands to the clipboard, the file
// manager and the mail program.

#include "TempFolder.h"
#include "platform/MenuSharePicker.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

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
    for (QAction* action : menu->actions())
        action->trigger();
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
