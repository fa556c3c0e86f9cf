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

QMimeData* MenuSharePicker::clipboardData(const Items& items)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : items.files)
        urls << QUrl::fromLocalFile(file);
    if (!urls.isEmpty())
        data->setUrls(urls);
    // One picture goes on the clipboard as pixels too, so it pastes into editors and chats.
    if (items.files.size() == 1) {
        const QImage picture = Raster::read(items.files.first());
        if (!picture.isNull())
            data->setImageData(picture);
    }
    if (!items.text.isEmpty())
        data->setText(items.text);
    else if (!urls.isEmpty())
        data->setText(items.files.join(u'\n'));
    return data;
}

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
    QObject::connect(copy, &QAction::triggered, menu, [hooks, items] {
        if (hooks.copy)
            hooks.copy(clipboardData(items));
    });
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
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(at);
    return true;
}
