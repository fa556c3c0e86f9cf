#pragma once

// A flow layout for rows of small items (filter pills, swatches): children go left to right, and a
// new line starts when the next child would pass the line's width. Each line either starts at the
// left edge (`leading`) or ends at the right edge. Children of a line are top-aligned; a child wider
// than the line stands alone on its own line and overflows it.
//
// The arithmetic is in the namespace `wrap` (pure, for tests and C++ callers); the QML item
// `WrapLayout` places its visible children with it (a Repeater among them takes no place), each at
// its own width and height (it never resizes them), and reports its implicit size: one line of
// every child as the implicit width, the height of the lines at its current width as the implicit
// height. Main thread.

#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace wrap {

struct Spacing {
    double spacing = 0;     // horizontal gap between neighbours in a line
    double lineSpacing = 0; // vertical gap between lines
};

// One line: the children [first, first + count) of the list.
struct Line {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The children split into lines under `limit` (nothing = an open width, everything on one line).
// A child starts a new line when the line already holds something and the child would end past
// the limit. No children, no lines.
std::vector<Line> lines(const std::vector<QSizeF>& children, std::optional<double> limit, double spacing);

// The size the children need: the proposed width when there is one (else the widest line) by the
// height of the lines with their gaps; 0 × 0 for no children.
QSizeF sizeThatFits(const std::vector<QSizeF>& children, std::optional<double> proposedWidth, Spacing spacing);

// The frame of each child (same order) in `bounds`, each at its own size. Lines start at the
// bounds' left edge when `leading`, else they end at its right edge.
std::vector<QRectF> place(const std::vector<QSizeF>& children, const QRectF& bounds, Spacing spacing, bool leading);

// The children of a layout item that take a place: the visible ones, Repeaters left out.
std::vector<QQuickItem*> shownChildren(const QQuickItem& layout);

} // namespace wrap

class WrapLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Horizontal gap between neighbours in a line.
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    // Vertical gap between lines.
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    // true: every line starts at the left edge; false: every line ends at the right edge.
    Q_PROPERTY(bool leading READ leading WRITE setLeading NOTIFY leadingChanged)
public:
    explicit WrapLayout(QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing.spacing; }
    void setSpacing(double spacing);
    double lineSpacing() const { return m_spacing.lineSpacing; }
    void setLineSpacing(double lineSpacing);
    bool leading() const { return m_leading; }
    void setLeading(bool leading);

    // Places the children now instead of at the next polish (tests, callers that read positions
    // in the same turn). Called by C++.
    void layoutNow();

signals:
    void spacingChanged();
    void lineSpacingChanged();
    void leadingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    void watch(QQuickItem* child);
    void unwatch(QQuickItem* child);
    void relayout();
    std::vector<QQuickItem*> shownChildren() const;

    wrap::Spacing m_spacing;
    bool m_leading = true;
    bool m_placing = false; // true while this item moves its children
};
