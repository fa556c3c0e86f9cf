#pragma once

// The postcard of a visit: a friend's pet that stayed on the ledge standing beside one of the
// user's own pets under a sky, with their names and a dated stamp. Drawn headless with QPainter
// onto a 1200 × 800 image at ratio 1 (never in a window), always in the light colours, so the
// picture is the same whatever the screen and the app's appearance. The social store keeps it
// when a visiting pet leaves.

#include "ObjectPackage.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>

class Shelf;

namespace Postcard {

inline constexpr int width = 1200;
inline constexpr int height = 800;

// Where the two pictures stand. Each picture gets a 480 × 496 frame; the frames stand in a row
// 48 apart (host left, guest right), centred across the card, their bottoms 96 above its bottom
// edge; inside its frame a picture is scaled to fit, aspect kept, at the frame's bottom centre.
struct Layout {
    std::optional<QRectF> hostFrame;
    std::optional<QRectF> guestFrame;
    std::optional<QRectF> host; // the picture's own rectangle inside its frame
    std::optional<QRectF> guest;
    // The stamp before it is turned (it turns 6° clockwise about its centre) and the names line.
    QRectF stamp;
    QPointF namesOrigin; // top-left of the names' line box
};

// `host` and `guest` are the pictures' sizes, none for a pet left out of the row; `stamp` is the
// size of the stamp's box.
Layout layout(std::optional<QSizeF> host, std::optional<QSizeF> guest, QSizeF stamp);

// The user's pet that hosts: the first installed package tagged "pet" and not "visitor" with an
// instance on the ledge; none when nothing qualifies.
std::optional<TarvelKit::ObjectPackage> postcardHost(const Shelf& shelf);
std::optional<TarvelKit::ObjectPackage> postcardHost();

// The card of `guest` visiting `host` that ended at `date`. A pet whose still picture cannot be
// read is left out of the row; the names line keeps both names. `languages` resolve the pets'
// names (the user's preferred languages when empty). None when nothing could be drawn. Main
// thread: the host's picture, fitted to its frame, is kept until its still file changes.
std::optional<QImage> makePostcard(const TarvelKit::ObjectPackage& guest,
                                   const std::optional<TarvelKit::ObjectPackage>& host, const QDateTime& date,
                                   const QStringList& languages = {});

} // namespace Postcard
