/*
 * Measures, draws and hit-tests a single bubble. setBubble runs layOut, which fixes the frames of
 * text, body and buttons once; paint and the mouse handlers then only read that layout, so fonts,
 * line limits and paddings must agree between layOut and paint. Layout coordinates start at the
 * bubble's own corner, while the item is larger by shadowMargin on each side, so paint and the
 * mouse handlers shift by that margin. A press and release on the same button goes to the store as
 * the bubble's id and the button's id.
 */
#include "life/BubbleItem.h"

#include "life/Bubbles.h"
#include "ui/SoftShadow.h"

#include <QFontMetricsF>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

using TarvelKit::BubbleKind;

namespace {

QFont font(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(int(pixels));
    f.setWeight(weight);
    return f;
}

const QColor material(248, 248, 248, 235);
const QColor separator(0, 0, 0, 40);
const QColor label(28, 28, 30);
const QColor accent(10, 132, 255);

// Text wrapped at `width` into at most `lines` lines (0: any), the last cut with an ellipsis.
QSizeF wrappedSize(const QString& text, const QFont& f, double width, int lines)
{
    QFontMetricsF m(f);
    // The huge height leaves only the width to limit the text.
    const QRectF r = m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, text);
    double h = r.height();
    if (lines > 0)
        h = std::min(h, m.lineSpacing() * lines);
    // Rounded up so that the text still fits when drawn into this size; a single word wider than
    // `width` cannot push the result beyond it.
    return {std::min(std::ceil(r.width()), width), std::ceil(h)};
}

void drawWrapped(QPainter* p, const QRectF& r, const QString& text, const QFont& f, int lines)
{
    QFontMetricsF m(f);
    p->setFont(f);
    p->setPen(label);
    if (lines <= 0) {
        p->drawText(r, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, text);
        return;
    }
    // Lay out, keep `lines` lines, cut the last one.
    QTextLayout layout(text, f);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    // Collects the text of every line, including those past the limit, since the cut below needs
    // the rest.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line, so it has to come before its start and length
        // are read.
        line.setLineWidth(r.width());
        shown << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (shown.size() > lines) {
        // All the text from the last permitted line on is joined before eliding. With a limit of 2
        // and four lines laid out, lines two to four become one string that is too wide and gets
        // its ellipsis; line two alone would fit and show no sign of the cut.
        QString last = shown[lines - 1];
        for (int i = lines; i < shown.size(); ++i)
            last += shown[i];
        shown = shown.mid(0, lines);
        shown[lines - 1] = m.elidedText(last, Qt::ElideRight, r.width());
    }
    double y = r.top();
    for (const QString& line : shown) {
        // A line keeps the space it was broken at; trimming leaves that out of the centring.
        p->drawText(QRectF(r.left(), y, r.width(), m.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, line.trimmed());
        y += m.lineSpacing();
    }
}

void outline(QPainter* p, const QPainterPath& path)
{
    p->fillPath(path, material);
    QPen pen(separator, 0.5);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p->strokePath(path, pen);
}

QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    // A radius of half the height turns the ends into half circles.
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

} // namespace

BubbleItem::BubbleItem(const TarvelKit::Bubble& bubble, Bubbles* store, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_bubble(bubble), m_store(store)
{
    setAntialiasing(true);
    // Also computes the layout and the item's size, so both are ready before the first paint.
    setBubble(bubble);
}

void BubbleItem::setBubble(const TarvelKit::Bubble& bubble)
{
    m_bubble = bubble;
    // The layout is computed from m_bubble and the size from the layout, so the order of these
    // steps matters. A bubble of 100 by 40 makes an item of 116 by 56.
    m_layout = layOut();
    setSize(m_layout.size + QSizeF(2 * shadowMargin, 2 * shadowMargin));
    // Only an alert takes the pointer (its buttons).
    setAcceptedMouseButtons(m_bubble.kind == BubbleKind::alert ? Qt::LeftButton : Qt::NoButton);
    // Asked for explicitly, as a new text may well have the same size and then the resize changes
    // nothing.
    update();
}

QPainterPath BubbleItem::speechShape(const QRectF& r)
{
    const QRectF body(r.x(), r.y(), r.width(), r.height() - 6);
    QPainterPath path;
    path.addRoundedRect(body, 10, 10);
    QPainterPath tail;
    // The tail starts half a point inside the body so that the two shapes overlap.
    tail.moveTo(r.center().x() - 6, body.bottom() - 0.5);
    tail.lineTo(r.center().x(), r.bottom());
    tail.lineTo(r.center().x() + 6, body.bottom() - 0.5);
    tail.closeSubpath();
    // United into a single outline, so the stroke does not run across the base of the tail.
    return path.united(tail);
}

BubbleItem::Layout BubbleItem::layOut() const
{
    Layout l;
    const QString& text = m_bubble.text;
    switch (m_bubble.kind) {
    case BubbleKind::say: {
        const QSizeF t = wrappedSize(text, font(12), 180, 2);
        l.text = QRectF(10, 6, t.width(), t.height());
        // The 18 is 6 above the text, 6 below it and the 6 that speechShape leaves to the tail: a
        // text of 60 by 15 gives 80 by 33.
        l.size = QSizeF(t.width() + 20, t.height() + 18);
        break;
    }
    case BubbleKind::think: {
        const QSizeF t = wrappedSize(text, font(12), 180, 2);
        l.body = QRectF(0, 0, t.width() + 20, t.height() + 12);
        l.text = QRectF(10, 6, t.width(), t.height());
        // The width of 25 is the right edge of the larger dot (18 + 7), which a very short text
        // would otherwise leave outside. The added height is gap, dot, gap, dot, at the offsets
        // paint uses.
        l.size = QSizeF(std::max(l.body.width(), 25.0), l.body.height() + 2 + 7 + 2 + 4);
        break;
    }
    case BubbleKind::status: {
        QFontMetricsF m(font(10, QFont::Medium));
        // A status is a single line that is neither wrapped nor cut; the bubble grows with it.
        const QSizeF t(std::ceil(m.horizontalAdvance(text)), std::ceil(m.height()));
        l.text = QRectF(7, 3, t.width(), t.height());
        l.body = QRectF(0, 0, t.width() + 14, t.height() + 6);
        l.size = l.body.size();
        break;
    }
    case BubbleKind::alert: {
        const QFont f = font(12, QFont::DemiBold);
        const QFont bf = font(11);
        QFontMetricsF bm(bf);
        double rowWidth = 0, rowHeight = bm.height() + 6;
        std::vector<double> widths;
        for (const auto& b : m_bubble.buttons) {
            // 8 on each side of the title. Paint cuts titles at the button's width less 8, so an
            // unscaled one is shown whole.
            widths.push_back(std::ceil(bm.horizontalAdvance(b.title)) + 16);
            rowWidth += widths.back();
        }
        // Gaps lie between buttons only, and size() is unsigned: without buttons the subtraction
        // would wrap round.
        if (!widths.empty())
            rowWidth += 6 * double(widths.size() - 1);
        const double inner = 220 - 20;
        // A row wider than the bubble shares its width out; the titles are cut to fit.
        if (rowWidth > inner) {
            const double gaps = 6 * double(widths.size() - 1);
            // Only the buttons shrink, not the gaps. Widths 150 and 120 make a row of 276; the
            // scale is 194 / 270, the widths become 107 and 86, and with the gap the row takes 199
            // of the 200.
            const double scale = (inner - gaps) / (rowWidth - gaps);
            for (double& w : widths)
                w = std::floor(w * scale);
            rowWidth = inner;
        }
        const QSizeF t = wrappedSize(text, f, inner, 0);
        // The wider of text and button row sets the width; both are then centred in it.
        const double width = std::min(std::max(t.width(), rowWidth), inner);
        l.text = QRectF(10 + (width - t.width()) / 2, 10, t.width(), t.height());
        double x = 10 + (width - std::min(rowWidth, width)) / 2;
        const double y = 10 + t.height() + (widths.empty() ? 0 : 8);
        for (double w : widths) {
            // Frames keep the order of m_bubble.buttons; paint and the release handler use the
            // same index for both lists.
            l.buttons.emplace_back(x, y, w, rowHeight);
            x += w + 6;
        }
        l.size = QSizeF(width + 20, y + (widths.empty() ? 0 : rowHeight) + 10);
        l.body = QRectF(QPointF(0, 0), l.size);
        break;
    }
    }
    return l;
}

void BubbleItem::paint(QPainter* p)
{
    p->setRenderHint(QPainter::Antialiasing);
    // From here on the painter uses the layout's coordinates.
    p->translate(shadowMargin, shadowMargin);
    // Shadows come first so that they lie beneath the shapes drawn afterwards; a status has none.
    switch (m_bubble.kind) {
    case BubbleKind::say:
        paintSoftShadow(p, speechShape(QRectF(QPointF(0, 0), m_layout.size)), 0.15, 4, 1);
        break;
    case BubbleKind::think: {
        QPainterPath stack = capsule(m_layout.body);
        // The dots must match those drawn further down, or their shadow would come apart from
        // them.
        stack.addEllipse(QRectF(18, m_layout.body.bottom() + 2, 7, 7));
        stack.addEllipse(QRectF(13, m_layout.body.bottom() + 11, 4, 4));
        paintSoftShadow(p, stack, 0.15, 4, 1);
        break;
    }
    case BubbleKind::alert: {
        QPainterPath body;
        body.addRoundedRect(m_layout.body, 12, 12);
        paintSoftShadow(p, body, 0.2, 6, 2);
        break;
    }
    case BubbleKind::status:
        break;
    }
    switch (m_bubble.kind) {
    case BubbleKind::say:
        outline(p, speechShape(QRectF(QPointF(0, 0), m_layout.size)));
        drawWrapped(p, m_layout.text, m_bubble.text, font(12), 2);
        break;
    case BubbleKind::think: {
        outline(p, capsule(m_layout.body));
        // The dots are filled without the separator line; drawWrapped sets its own pen for the
        // text.
        p->setPen(Qt::NoPen);
        p->setBrush(material);
        p->drawEllipse(QRectF(18, m_layout.body.bottom() + 2, 7, 7));
        p->drawEllipse(QRectF(13, m_layout.body.bottom() + 11, 4, 4));
        drawWrapped(p, m_layout.text, m_bubble.text, font(12), 2);
        break;
    }
    case BubbleKind::status:
        outline(p, capsule(m_layout.body));
        p->setFont(font(10, QFont::Medium));
        p->setPen(label);
        p->drawText(m_layout.text, Qt::AlignLeft | Qt::AlignVCenter, m_bubble.text);
        break;
    case BubbleKind::alert: {
        QPainterPath body;
        body.addRoundedRect(m_layout.body, 12, 12);
        outline(p, body);
        // A limit of 0 shows the whole message, for which layOut measured the full height.
        drawWrapped(p, m_layout.text, m_bubble.text, font(12, QFont::DemiBold), 0);
        p->setFont(font(11));
        for (size_t i = 0; i < m_layout.buttons.size(); ++i) {
            const QRectF r = m_layout.buttons[i];
            QPainterPath b;
            b.addRoundedRect(r, 5, 5);
            // The first button is the prominent one.
            if (i == 0) {
                p->fillPath(b, int(i) == m_pressed ? accent.darker(120) : accent);
                p->setPen(Qt::white);
            } else {
                p->fillPath(b, int(i) == m_pressed ? QColor(0, 0, 0, 40) : QColor(0, 0, 0, 18));
                p->setPen(label);
            }
            p->drawText(r, Qt::AlignCenter, QFontMetricsF(p->font()).elidedText(m_bubble.buttons[i].title, Qt::ElideRight, r.width() - 8));
        }
        break;
    }
    }
}

int BubbleItem::buttonAt(QPointF pt) const
{
    for (size_t i = 0; i < m_layout.buttons.size(); ++i)
        if (m_layout.buttons[i].contains(pt))
            return int(i);
    // Gaps, text and padding give -1, as does a bubble of another kind, which has no button
    // frames.
    return -1;
}

void BubbleItem::mousePressEvent(QMouseEvent* event)
{
    m_pressed = buttonAt(event->position() - QPointF(shadowMargin, shadowMargin));
    // A press beside the buttons is declined, so Qt Quick can offer it to items underneath.
    event->setAccepted(m_pressed >= 0);
    update();
}

void BubbleItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared wherever the release lands, so a button does not stay drawn as pressed; sliding off
    // it before letting go cancels the click.
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    // Buttons are told apart by their place in the list.
    if (pressed >= 0 && buttonAt(event->position() - QPointF(shadowMargin, shadowMargin)) == pressed && m_store)
        m_store->press(m_bubble.id(), m_bubble.buttons[size_t(pressed)].id);
}

#include "moc_BubbleItem.cpp"
