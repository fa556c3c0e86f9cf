/*
 * Builds the share menu and carries out its entries. The shared picker is given the desktop's
 * hooks, and menu() copies them, with the items, into the entries' handlers, so a chosen entry
 * needs neither the picker nor the caller's items. Copying a single file goes through a worker
 * that decodes it before the clipboard is filled; the other entries act at once.
 */
#include "platform/MenuSharePicker.h"

#include "platform/RevealFile.h"
#include "pictures/Raster.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QtConcurrent>

Q_LOGGING_CATEGORY(lcShare, "com.mivato.tarvel.share")

namespace {

MenuSharePicker::Environment desktopHooks()
{
    MenuSharePicker::Environment hooks;
    hooks.copy = [](QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); };
    hooks.reveal = &revealFile;
    hooks.start = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return hooks;
}

} // namespace

SharePicker& SharePicker::shared()
{
    static MenuSharePicker picker;
    return picker;
}

MenuSharePicker::MenuSharePicker() : MenuSharePicker(desktopHooks())
{
}

MenuSharePicker::MenuSharePicker(Environment hooks) : m_hooks(std::move(hooks))
{
}

QImage MenuSharePicker::clipboardPicture(const Items& items)
{
    // Several files are not decoded: the clipboard data has room for one image, so they travel as
    // links and text.
    if (items.files.size() != 1)
        return {};
    return Raster::read(items.files.first());
}

QMimeData* MenuSharePicker::clipboardData(const Items& items, const QImage& picture)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : items.files)
        urls << QUrl::fromLocalFile(file);
    if (!urls.isEmpty())
        data->setUrls(urls);
    // One picture goes on the clipboard as pixels too, so it pastes into editors and chats.
    if (!picture.isNull())
        data->setImageData(picture);
    if (!items.text.isEmpty())
        data->setText(items.text);
    else if (!urls.isEmpty())
        data->setText(items.files.join(u'\n'));
    return data;
}

void MenuSharePicker::copy(const Environment& hooks, const Items& items)
{
    // Checked before any data is built, since the hook is what takes ownership of it.
    if (!hooks.copy)
        return;
    if (items.files.size() != 1) {
        hooks.copy(clipboardData(items));
        return;
    }
    // The picture is read by the decoder helper, waited for on a worker; the clipboard is filled
    // on the main thread once it is in (the menu may be gone by then, the application is not).
    QtConcurrent::run([items] { return clipboardPicture(items); })
        .then(QCoreApplication::instance(), [hooks, items](const QImage& picture) {
            hooks.copy(clipboardData(items, picture));
        });
}

// Each file gets its own option: /a/x.png with the text Hi gives four separate arguments,
// --attach, /a/x.png, --body and Hi.
QStringList MenuSharePicker::emailArguments(const Items& items)
{
    QStringList arguments;
    for (const QString& file : items.files)
        arguments << QStringLiteral("--attach") << file;
    if (!items.text.isEmpty())
        arguments << QStringLiteral("--body") << items.text;
    return arguments;
}

QMenu* MenuSharePicker::menu(const Items& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("shareMenu"));
    const Environment hooks = m_hooks;
    QAction* copy = menu->addAction(QCoreApplication::translate("SharePicker", "Copy"));
    QObject::connect(copy, &QAction::triggered, menu, [hooks, items] { MenuSharePicker::copy(hooks, items); });
    if (!items.files.isEmpty()) {
        QAction* reveal = menu->addAction(QCoreApplication::translate("SharePicker", "Show in Folder"));
        QObject::connect(reveal, &QAction::triggered, menu, [hooks, file = items.files.first()] {
            if (hooks.reveal)
                hooks.reveal(file);
        });
    }
    QAction* email = menu->addAction(QCoreApplication::translate("SharePicker", "Send by Email\u2026"));
    QObject::connect(email, &QAction::triggered, menu, [hooks, items] {
        const QString program = QStringLiteral("xdg-email");
        // A missing hook is reported like a program that fails to start.
        if (!hooks.start || !hooks.start(program, emailArguments(items)))
            qCWarning(lcShare) << "cannot start" << program;
    });
    return menu;
}

bool MenuSharePicker::show(const Items& items, QPoint at)
{
    QMenu* shown = menu(items);
    if (!shown)
        return false;
    // The menu has no parent, so closing it is what frees it; popup() returns without waiting for
    // a choice.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(at);
    return true;
}
