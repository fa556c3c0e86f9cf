// tarvelpet-widget: "A Little Room" on the desktop. One runs per session; a second start asks the
// running one to repaint and ends.

#include "RoomBus.h"
#include "RoomWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvelpet-widget"));
    QApplication::setDesktopFileName(QStringLiteral("tarvelpet-widget"));

    RoomBus bus(QDBusConnection::sessionBus());
    if (bus.claim() == RoomBus::Claim::takenByAnother) {
        if (!bus.reloadOther())
            qWarning("Another A Little Room is running but did not answer.");
        return 0;
    }

    RoomWindow window{room::RoomPlace(), room::Autostart()};
    QObject::connect(&bus, &RoomBus::reloadAsked, &window, &RoomWindow::reload);
    window.showOnDesktop();
    return QApplication::exec();
}
