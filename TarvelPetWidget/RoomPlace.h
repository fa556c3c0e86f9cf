#pragma once

// What the widget keeps between runs, in its own settings file (never the app's): its size and
// where it stands. And its autostart entry, which starts it at the next login.

#include <RoomArtworkGeometry.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace room {

// The window's size in logical pixels: small 170 × 170, medium 364 × 170, large 364 × 382.
QSize windowSize(RoomSize size);

// Where a room whose frame is `frame` stands so that it lies inside the work area `available`:
// moved in by the least it takes, its top-left corner kept inside when the room is larger than
// the area. A growing room (Medium to Large) near the bottom edge moves up instead of running off
// the screen; a room already inside stays where it is.
QPoint keptInside(const QRect& frame, const QRect& available);

class RoomPlace {
public:
    // "$XDG_CONFIG_HOME/tarvelpet-widget/tarvelpet-widget.conf".
    static QString defaultPath();
    explicit RoomPlace(QString path = defaultPath());

    RoomSize size() const;             // small when nothing is kept or it cannot be read
    std::optional<QPoint> position() const;
    // Each writes the file at once, so a widget ended by a signal keeps what it was told.
    void setSize(RoomSize size);
    void setPosition(QPoint position);

private:
    QString m_path;
};

class Autostart {
public:
    // "$XDG_CONFIG_HOME/autostart/tarvelpet-widget.desktop".
    static QString defaultPath();
    explicit Autostart(QString path = defaultPath());

    bool isOn() const;
    // Writes the entry (atomically) to start `program`, or removes it. False when that failed.
    bool setOn(bool on, const QString& program) const;

    // The entry's text for `program`.
    static QString entry(const QString& program);
    // `program` as one argument of a desktop entry's Exec key: quoted where needed, with the
    // escapes the format asks for, so a path with spaces, quotes, "$" or "%" starts that file.
    static QString execArgument(const QString& program);

private:
    QString m_path;
};

} // namespace room
