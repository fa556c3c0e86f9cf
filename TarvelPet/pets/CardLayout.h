#pragma once

// Where everything on an identity card goes, in card units (428 × 270, y down): every text with
// its face, kern, baseline and ink opacity, and the boxes of the pictures and print elements.
// Pure geometry from a CardModel and a CardMetrics; CardPainter draws exactly this.
//
// A label ("Breed") sits on a baseline: one line, the upper-case key in small caps at 52 % ink,
// when the key has no translation; otherwise the translation in the label face, then 4 units
// after its width the upper-case key in small caps at a further 80 %. The name hangs 5 units
// below the "Name" label's baseline; the three rows of facts spread evenly from the name down to
// the photo's bottom edge.

#include "pets/CardType.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

struct CardModel;

struct CardText {
    QString role;          // what it is: "brand", "title", "subtitle", "badge", "name", "label:<key>",
                           // "labelKey:<key>", "value:<key>", "number", "machine1", "machine2"
    QString text;          // as drawn (a fitted name may end with "…")
    CardFace face;
    double kern = 0;
    QPointF origin;        // left end of the baseline
    double scale = 1;      // the face at this fraction of its size (a shrunk name)
    double alpha = 1;      // opacity of the ink
    double width = 0;      // the advance as set
};

struct CardLayout {
    static constexpr double width = 428;
    static constexpr double height = 270;
    static constexpr double cornerRadius = 16;

    std::vector<CardText> texts;
    std::optional<QRectF> badge;                   // the DEMO badge's outline
    QRectF microprint{18, 44, 392, 4};
    QRectF photo{18, 58, 164, 123};
    QRectF pictureArea{32, 70, 136, 100};          // the photo box less 14, 12, 14, 11
    std::optional<QRectF> picture;                 // the picture fitted and centred in pictureArea
    QRectF seal{352, 58, 58, 58};
    QRectF ghostBox{270, 198, 72, 54};
    std::optional<QRectF> ghost;                   // the ghost picture: fitted, bottom, centred
    QRectF qrPlate{356, 198, 54, 54};
    QRectF qrImage{359, 201, 48, 48};
    bool hasQR = false;

    double nameCap = 0;       // labelCapHeight of "Name"
    double nameBaseline = 0;
    double rowStep = 0;

    // The first text with this role; null when there is none.
    const CardText* find(const QString& role) const;

    static CardLayout make(const CardModel& model, const CardMetrics& metrics = FontCardMetrics::shared());
};

// How far above its baseline the tallest glyph of the label for `key` reaches: the upper-case key
// in small caps, or the translation in the label face when that is taller.
double labelCapHeight(const QString& key, const QString& translation, const CardMetrics& metrics);

// `size` fitted into `box` with its aspect kept, centred across; vertically centred, or standing
// on the box's bottom edge.
QRectF fitted(const QSizeF& size, const QRectF& box, bool bottom = false);
