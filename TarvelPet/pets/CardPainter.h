#pragma once

// Draws an identity card as CardLayout places it, in card units (428 × 270), always in the
// card's own light colours. Back to front: the paper, the guilloche (its own layer, shown at
// 28 %), the frame line, the header and microprint, the photo block, the name block, the number
// block with the ghost picture and the QR code, and the blind-embossed seal; then everything
// outside the card's rounded outline is taken away (an antialiased DestinationOut fill, so the
// corners are transparent) and the outline is drawn.
//
// The card is painted into one layer at the device's scale, so a page (PetIDCardItem) and a
// picture (renderCard) show exactly the same card. Layers (the guilloche, the ghost picture) sit
// on whole pixels of that layer. The seal, which never changes, is kept per scale, and the last
// few scaled copies of pictures are kept; everything else is drawn each time.
// Main thread, or any one thread at a time (fonts and the icon need the application object).

#include "pets/CardLayout.h"
#include "pets/PetIDCard.h"

#include <QImage>

class QPainter;

namespace CardPainter {

// The card as an image of ceil(428 × scale) × ceil(270 × scale) pixels, transparent outside its
// rounded outline.
QImage layer(const CardModel& model, const CardLayout& layout, double scale);

// Paints the card at (0, 0) in the painter's units, one unit a card point; the layer is made at
// the painter's device scale.
void paint(QPainter& painter, const CardModel& model, const CardLayout& layout);

} // namespace CardPainter

// The card as a picture at `scale` (3: 1284 × 810 pixels), marked 72 dots per inch.
QImage renderCard(const CardModel& model, const CardLayout& layout, double scale);
QImage renderCard(const PetIDCard& card, double scale);
