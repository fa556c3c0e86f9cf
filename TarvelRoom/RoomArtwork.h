#pragma once

// The room widget's picture, painted the same by the widget program and by the app's Desktop
// Widget window (both link TarvelRoom; it needs nothing but QtGui): the room for the size
// stretched over the whole frame on the room's sand-coloured background, the cat's blurred
// shadow, and the cat standing on the floor line, placed by RoomArtworkGeometry. A picture that cannot be read is left out, nothing in its place.

#include "RoomArtworkGeometry.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

namespace room {

// The size a desktop family asks for: "large" and "medium" as named, anything else small.
RoomSize sizeForFamily(const QString& family);
QString familyName(RoomSize size);

// The background under the room picture, sRGB (0.94, 0.92, 0.88).
QColor backgroundColour();

// Where the four pictures are read from: `folder` + "WidgetRoomSmall" + `suffix` and its kin, and
// `folder` + "WidgetCat" + `suffix`. The widget program's own resource is ":/room/"; the app keeps
// them as ":/tarvel/Resources/Widget/….png".
struct Pictures {
    QString folder = QStringLiteral(":/room/");
    QString suffix;
    QString room(RoomSize size) const;
    QString cat() const;
};

// Paints the picture over the rectangle (0, 0, frame), clipped to it (within whatever clip the
// painter has already). `scale` is the device pixel ratio the painter draws at, so pictures are
// read at the size they are shown.
void paintArtwork(QPainter& painter, RoomSize size, QSizeF frame, const Pictures& pictures, double scale = 1.0);

// The picture as an image `frame` × `scale` device pixels large.
QImage renderArtwork(RoomSize size, QSizeF frame, const Pictures& pictures = {}, double scale = 1.0);

// The picture as the widget shows it: renderArtwork's, its corners cut round at `cornerRadius`
// (smoothly: clear outside the curve, see-through along it).
QImage renderRoundedArtwork(RoomSize size, QSizeF frame, const Pictures& pictures = {}, double scale = 1.0);

// An ellipse filling `bounds`' size, in `colour`, blurred by a Gaussian of `radius`, on a
// transparent image with room for the blur around it; `origin` is where the image's top-left lies
// relative to bounds' top-left (negative: the margin). In device pixels at `scale`.
QImage blurredEllipse(QSizeF bounds, QColor colour, double radius, double scale, QPointF* origin);

} // namespace room
