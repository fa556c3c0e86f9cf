#pragma once

// The wrapping row of the make-a-pet screens (species chips, look words): children go left to
// right at their own size and a new row starts below when the next child would pass the width,
// with one gap between neighbours and between rows. Rows break exactly as WrapLayout's lines do
// (a child that makes a row exactly as wide as the limit stays on it; a child wider than the limit
// stands alone and sticks out). Rows start at the left edge; children are top-aligned in their row.
//
// `flowRows` and `flowSize` are the pure arithmetic; the QML item `FlowLayout` places its visible
// children with it and answers its implicit size: the natural width of the longest row, and the
// height of the rows at its current width. Main thread.

#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// One row of a flow: the children on it, its top, its width (children plus gaps) and its height
// (its tallest child).
struct FlowRow {
    std::vector<std::size_t> items;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The rows of children of these sizes under `maxWidth` (none: one row). Always at least one row:
// an empty one when there are no children.
std::vector<FlowRow> flowRows(const std::vector<QSizeF>& sizes, std::optional<double> maxWidth, double spacing);

// The size a flow asks for under a proposed width (none: unlimited): the widest row, never more
// than the proposal, by the bottom of the last row; 0 × 0 without children.
QSizeF flowSize(const std::vector<QSizeF>& sizes, std::optional<double> proposedWidth, double spacing);

class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The gap between neighbours on a row and between rows.
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

    // Places the children now instead of at the next polish. Called by C++.
    void layoutNow();

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    void relayout();
    std::vector<QQuickItem*> shownChildren() const;

    double m_spacing = 0;
    bool m_placing = false;
};
