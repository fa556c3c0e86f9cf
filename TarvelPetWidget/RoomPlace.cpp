/*
 * Keeps the widget's size and position in an INI file, keeps its window inside the screen's work
 * area, and switches its start at login on and off. RoomPlace opens the file for each call and
 * holds only the path, so a getter goes back to the settings and not to a copy in the object.
 * Autostart has no state of its own either: the presence of the desktop entry is the switch, and
 * writing or removing that file turns it.
 */
#include "RoomPlace.h"

#include <RoomArtwork.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace room {

QSize windowSize(RoomSize size)
{
    switch (size) {
    case RoomSize::medium:
        return {364, 170};
    case RoomSize::large:
        return {364, 382};
    // Small shares the return below with values outside the enum, so the window gets a usable size
    // in either case.
    case RoomSize::small:
        break;
    }
    return {170, 170};
}

QPoint keptInside(const QRect& frame, const QRect& available)
{
    if (!available.isValid())
        return frame.topLeft();
    // The inner min pulls the frame back from the far edge, and the outer max then puts the near
    // edge first, which decides for a frame larger than the area. In an area 1050 high from 0, a
    // room at y 800 grown to 382 gets min(800, 668) = 668. The sum left + width is used because
    // QRect::right() is one less.
    const int x = std::max(available.left(), std::min(frame.left(), available.left() + available.width() - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.top() + available.height() - frame.height()));
    return {x, y};
}

QString RoomPlace::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tarvelpet-widget/tarvelpet-widget.conf");
}

RoomPlace::RoomPlace(QString path) : m_path(std::move(path)) {}

RoomSize RoomPlace::size() const
{
    QSettings settings(m_path, QSettings::IniFormat);
    return sizeForFamily(settings.value(QStringLiteral("size")).toString());
}

std::optional<QPoint> RoomPlace::position() const
{
    QSettings settings(m_path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("position"));
    // Tells "nothing kept" apart from a kept position of (0, 0).
    if (!value.isValid())
        return std::nullopt;
    return value.toPoint();
}

void RoomPlace::setSize(RoomSize size)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("size"), familyName(size));
    settings.sync();
}

void RoomPlace::setPosition(QPoint position)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("position"), position);
    settings.sync();
}

QString Autostart::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/tarvelpet-widget.desktop");
}

Autostart::Autostart(QString path) : m_path(std::move(path)) {}

bool Autostart::isOn() const
{
    // Only the file's presence counts; its content is not read.
    return QFileInfo::exists(m_path);
}

bool Autostart::setOn(bool on, const QString& program) const
{
    // Switching off what is already off counts as success.
    if (!on)
        return !QFileInfo::exists(m_path) || QFile::remove(m_path);
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves
    // the former entry whole. commit() also reports a failed write, which is why write() is not
    // checked on its own.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry(program).toUtf8());
    return file.commit();
}

QString Autostart::entry(const QString& program)
{
    // One arg() call with all three texts fills the places in a single pass, so a "%1" inside a
    // path is not taken for a place to fill.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "Icon=tarvelpet\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(QCoreApplication::translate("RoomWindow", "A Little Room"),
             QCoreApplication::translate("RoomWindow", "A quiet corner with your cat."), execArgument(program));
}

QString Autostart::execArgument(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    // An empty program must be quoted, or it would vanish instead of being an empty argument.
    bool quote = program.isEmpty();
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    QString argument;
    if (quote) {
        // Inside quotes '"', '`', '$' and '\' take a backslash; the key's own string escapes then
        // double every backslash, so each becomes two.
        static const QString escaped = QStringLiteral("\"`$\\");
        argument += QLatin1Char('"');
        for (QChar c : program) {
            // A "$" comes out as two backslashes and "$". A backslash gets these two and is then
            // itself doubled below, making four.
            if (escaped.contains(c))
                argument += QLatin1String("\\\\");
            argument += c == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(c);
        }
        argument += QLatin1Char('"');
    } else {
        argument = program;
    }
    // Done last and for both branches: a single "%" would start a field code in Exec, so "50%" is
    // written as "50%%" inside its quotes.
    return argument.replace(QLatin1Char('%'), QLatin1String("%%"));
}

} // namespace room
