/*
 * Computes the positions of a card's texts and pictures from measured font widths and heights,
 * without drawing anything. A builder measures each text and appends it to the layout's list, and
 * labels and right-aligned titles are placed through that same step. The order matters in the
 * middle of the card: the height of the "Name" label sets the name's baseline, and that baseline
 * sets the spacing of the fact rows.
 */
#include "pets/CardLayout.h"

#include "pets/PetIDCard.h"

namespace {

constexpr double labelAlpha = 0.52;
// Multiplied out, since it is applied to the full ink: 0.52 × 0.8 = 0.416.
constexpr double labelKeyAlpha = labelAlpha * 0.8;
// Used both for drawing labels and for measuring their height, so the two agree.
constexpr double labelKeyKern = 0.9;
const QString englishTitle = QStringLiteral("PET IDENTITY CARD");

// Keeps references to the model, the metrics and the layout, so it must not outlive them.
class Builder {
public:
    Builder(const CardModel& model, const CardMetrics& metrics, CardLayout& out)
        : m_model(model), m_metrics(metrics), m_out(out)
    {
    }

    // The returned reference points into the vector and holds only until the next text is added.
    CardText& text(const QString& role, const QString& text, CardFace face, double kern, QPointF origin,
                   double alpha = 1, double scale = 1)
    {
        const double width = m_metrics.advance(text, face, kern, scale);
        m_out.texts.push_back({role, text, face, kern, origin, scale, alpha, width});
        return m_out.texts.back();
    }

    // A text whose right end (its advance) is at `right`.
    void rightAligned(const QString& role, const QString& text, CardFace face, double kern, double right,
                      double baseline, double alpha = 1)
    {
        // Placed with its left end at the right edge, then moved back by the measured width: for
        // 410 and a width of 120 the origin ends at 290.
        CardText& placed = this->text(role, text, face, kern, QPointF(right, baseline), alpha);
        placed.origin.rx() -= placed.width;
    }

    void label(const QString& key, double x, double baseline)
    {
        const QString translation = m_model.label(key);
        // A translation equal to its key counts as no translation, and the label is then a single
        // text.
        if (translation == key) {
            text(QStringLiteral("label:") + key, key.toUpper(), CardFace::smallCaps, labelKeyKern, QPointF(x, baseline),
                 labelAlpha);
            return;
        }
        const CardText& first = text(QStringLiteral("label:") + key, translation, CardFace::label, 0,
                                     QPointF(x, baseline), labelAlpha);
        // The first text's width is read while the arguments are built, before adding the second
        // can move the vector's storage. With x = 200 and a width of 30 the key starts at 234.
        text(QStringLiteral("labelKey:") + key, key.toUpper(), CardFace::smallCaps, labelKeyKern,
             QPointF(x + first.width + 4, baseline), labelKeyAlpha);
    }

    double capHeight(const QString& key) const { return labelCapHeight(key, m_model.label(key), m_metrics); }

private:
    const CardModel& m_model;
    const CardMetrics& m_metrics;
    CardLayout& m_out;
};

} // namespace

double labelCapHeight(const QString& key, const QString& translation, const CardMetrics& metrics)
{
    const double key_ = metrics.glyphTop(key.toUpper(), CardFace::smallCaps, labelKeyKern);
    if (translation == key)
        return key_;
    return std::max(key_, metrics.glyphTop(translation, CardFace::label, 0));
}

QRectF fitted(const QSizeF& size, const QRectF& box, bool bottom)
{
    // A side of zero or less would give no usable ratio; the answer is an empty rectangle at the
    // box's centre.
    if (size.isEmpty() || box.isEmpty())
        return QRectF(box.center(), QSizeF(0, 0));
    // A 200 × 100 picture in the 136 × 100 picture area becomes 136 × 68 and starts 16 units below
    // the area's top. In the 72 × 54 ghost box it becomes 72 × 36, standing on the bottom edge.
    const QSizeF fit = size.scaled(box.size(), Qt::KeepAspectRatio);
    const double x = box.left() + (box.width() - fit.width()) / 2;
    const double y = bottom ? box.bottom() - fit.height() : box.top() + (box.height() - fit.height()) / 2;
    return QRectF(QPointF(x, y), fit);
}

const CardText* CardLayout::find(const QString& role) const
{
    // The pointer leads into texts and is lost when that vector changes.
    for (const CardText& text : texts) {
        if (text.role == role)
            return &text;
    }
    return nullptr;
}

CardLayout CardLayout::make(const CardModel& model, const CardMetrics& metrics)
{
    CardLayout out;
    Builder place(model, metrics, out);

    // The header: brand on the left, the title ending at x = 410.
    place.text(QStringLiteral("brand"), QStringLiteral("TarvelPet"), CardFace::brand, 0.3, QPointF(18, 31));
    // The English title gets one line at baseline 31; another title moves up to 25 to make room
    // for the English one beneath it at 35.
    if (model.title == QLatin1String("Pet ID Card")) {
        place.rightAligned(QStringLiteral("title"), englishTitle, CardFace::title, 1.6, 410, 31);
    } else {
        place.rightAligned(QStringLiteral("title"), model.title, CardFace::localTitle, 0, 410, 25);
        place.rightAligned(QStringLiteral("subtitle"), englishTitle, CardFace::smallCaps, 1.4, 410, 35, labelAlpha);
    }
    if (model.demo) {
        const QPointF corner(116, 18);
        const CardText& badge = place.text(QStringLiteral("badge"), model.demoWord.toUpper(), CardFace::smallCaps, 1,
                                           corner + QPointF(5, 2 + metrics.ascent(CardFace::smallCaps)));
        const double lineHeight = metrics.ascent(CardFace::smallCaps) + metrics.descent(CardFace::smallCaps);
        // The text sits 5 units in and 2 down from the corner, so the outline adds twice that: a
        // width of 28 gives a box 38 wide.
        out.badge = QRectF(corner, QSizeF(badge.width + 10, lineHeight + 4));
    }

    // The photo and the ghost copy.
    if (!model.picture.isNull()) {
        out.picture = fitted(model.picture.size(), out.pictureArea);
        out.ghost = fitted(model.picture.size(), out.ghostBox, true);
    }

    // The name: the tops of the label's letters level with the photo's top edge, the tops of the
    // name's glyphs 5 units under the label's baseline.
    out.nameCap = place.capHeight(QStringLiteral("Name"));
    place.label(QStringLiteral("Name"), 200, 58 + out.nameCap);
    // Measured on the whole name at full size, so shrinking or cutting it below does not move the
    // baseline.
    const double rise = metrics.glyphTop(model.name, CardFace::name, 0);
    out.nameBaseline = 58 + out.nameCap + 5 + rise;
    // 144 units from x = 200 end at 344, 8 short of the seal's left edge at 352.
    const TypeLine name = fitTypeLine(model.name, CardFace::name, 0, 144, metrics);
    place.text(QStringLiteral("name"), name.text, CardFace::name, 0, QPointF(200, out.nameBaseline), 1, name.scale);

    // Three rows of facts, the last level with the photo's bottom edge.
    constexpr double photoBottom = 181;
    // With a label height of 6 and a rise of 15, the name's baseline is 58 + 6 + 5 + 15 = 84 and
    // the step is 97 / 3, about 32.3.
    out.rowStep = (photoBottom - out.nameBaseline) / 3;
    struct Fact {
        QString key;
        QString value;
    };
    const std::vector<std::vector<Fact>> rows{
        {{QStringLiteral("Breed"), model.breed}},
        {{QStringLiteral("Species"), model.speciesName}, {QStringLiteral("Sex"), model.sexText}},
        {{QStringLiteral("Born"), model.bornText}, {QStringLiteral("Joined"), model.joinedText}},
    };
    for (size_t row = 0; row < rows.size(); ++row) {
        // Counted up from the last row, so row 2 lands exactly on 181; with a step of 32 the rows
        // sit at 117, 149 and 181.
        const double valueBaseline = photoBottom - out.rowStep * double(2 - row);
        for (size_t column = 0; column < rows[row].size(); ++column) {
            const Fact& fact = rows[row][column];
            const double x = column == 0 ? 200 : 304;
            place.label(fact.key, x, valueBaseline - 13.5);
            place.text(QStringLiteral("value:") + fact.key, fact.value, CardFace::value, 0, QPointF(x, valueBaseline));
        }
    }

    // The number band.
    place.label(QStringLiteral("Number"), 18, 198 + place.capHeight(QStringLiteral("Number")));
    place.text(QStringLiteral("number"), model.number, CardFace::number, 1.2, QPointF(18, 223));
    // machineLines must hold at least two entries, as both are read without a check.
    place.text(QStringLiteral("machine1"), model.machineLines[0], CardFace::machine, 0.9, QPointF(18, 239), 0.62);
    place.text(QStringLiteral("machine2"), model.machineLines[1], CardFace::machine, 0.9, QPointF(18, 252), 0.62);
    out.hasQR = !model.qr.isNull();
    return out;
}
