#pragma once

// The view of one speech bubble in its four kinds (say, think, status, alert), drawn with a
// painter at its ideal size. An alert's buttons take clicks and press the bubble in the store.

#include "BubbleBoard.h"

#include <optional>

#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickPaintedItem>

class Bubbles;

class BubbleItem : public QQuickPaintedItem {
    Q_OBJECT
public:
    BubbleItem(const TarvelKit::Bubble& bubble, Bubbles* store, QQuickItem* parent = nullptr);

    const TarvelKit::Bubble& bubble() const { return m_bubble; }
    // Shows a bubble changed in place (same id): new text, kind or buttons.
    void setBubble(const TarvelKit::Bubble& bubble);
    // Room around the bubble for its shadow: the item is this much larger on every side.
    static constexpr double shadowMargin = 8;
    // The size the bubble wants (without the shadow's room).
    QSizeF idealSize() const { return m_layout.size; }
    // Where the bubble itself lies in its parent.
    QRectF bubbleFrame() const { return QRectF(position() + QPointF(shadowMargin, shadowMargin), m_layout.size); }
    // The frames of the buttons (alert only), in the bubble's own coordinates.
    std::vector<QRectF> buttonFrames() const { return m_layout.buttons; }

    void paint(QPainter* painter) override;

    // Where the stage last placed the view, and the move taking it there (none when done).
    std::optional<QPointF> target;
    QPointer<QPropertyAnimation> move;

    // The outline of a say bubble in a rectangle: a rounded body 6 points shorter and a tail
    // pointing down at the middle.
    static QPainterPath speechShape(const QRectF& rect);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layout {
        QSizeF size;
        QRectF text;   // where the text goes
        QRectF body;   // the capsule or rounded rectangle (think, status, alert)
        std::vector<QRectF> buttons;
    };
    Layout layOut() const;
    int buttonAt(QPointF p) const;

    TarvelKit::Bubble m_bubble;
    Bubbles* m_store;
    Layout m_layout;
    int m_pressed = -1;
};
