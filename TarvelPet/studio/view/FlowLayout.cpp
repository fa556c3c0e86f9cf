/*
 * Breaks a list of child sizes into rows and places the visible children of a QML item by them.
 * Changes to a child, the spacing or the item's width lead to relayout(), which waits for the next
 * polish in a window and otherwise calls layoutNow() at once. layoutNow() measures the children,
 * sets the implicit size and then moves them, with m_placing shutting out the changes it causes
 * itself.
 */
#include "FlowLayout.h"

#include "ui/WrapLayout.h"

#include <algorithm>

std::vector<FlowRow> flowRows(const std::vector<QSizeF>& sizes, std::optional<double> maxWidth, double spacing)
{
    std::vector<FlowRow> rows;
    // With sizes 40×20, 50×30 and 30×10, a limit of 100 and a spacing of 10, the first two fill a
    // row exactly (40 + 10 + 50), 30 high; the third starts a row at y = 30 + 10 = 40.
    for (const wrap::Line& line : wrap::lines(sizes, maxWidth, spacing)) {
        FlowRow row;
        if (!rows.empty())
            row.y = rows.back().y + rows.back().height + spacing;
        for (std::size_t index = line.first; index < line.first + line.count; ++index) {
            if (!row.items.empty())
                row.width += spacing;
            row.items.push_back(index);
            row.width += sizes[index].width();
            row.height = std::max(row.height, sizes[index].height());
        }
        rows.push_back(std::move(row));
    }
    // flowSize() reads rows.back(), which needs at least one row.
    if (rows.empty())
        rows.emplace_back();
    return rows;
}

QSizeF flowSize(const std::vector<QSizeF>& sizes, std::optional<double> proposedWidth, double spacing)
{
    const std::vector<FlowRow> rows = flowRows(sizes, proposedWidth, spacing);
    double widest = 0;
    for (const FlowRow& row : rows)
        widest = std::max(widest, row.width);
    // A lone child 120 wide under a proposal of 100 makes a row of 120, but the size asked for is
    // 100.
    if (proposedWidth)
        widest = std::min(widest, *proposedWidth);
    return {widest, rows.back().y + rows.back().height};
}

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    relayout();
    emit spacingChanged();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemChildAddedChange) {
        connect(value.item, &QQuickItem::widthChanged, this, &FlowLayout::relayout);
        connect(value.item, &QQuickItem::heightChanged, this, &FlowLayout::relayout);
        connect(value.item, &QQuickItem::visibleChanged, this, &FlowLayout::relayout);
        relayout();
    } else if (change == ItemChildRemovedChange) {
        // Drops the three connections made when the child was added, so a child living on
        // elsewhere no longer stirs this layout.
        disconnect(value.item, nullptr, this, nullptr);
        relayout();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Row breaks depend on width alone, so a change of height needs no new pass.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void FlowLayout::componentComplete()
{
    QQuickItem::componentComplete();
    // Earlier requests were turned away by layoutNow() while the item was incomplete; this one
    // makes up for them.
    relayout();
}

void FlowLayout::updatePolish()
{
    layoutNow();
}

void FlowLayout::relayout()
{
    // Resizing children in layoutNow() fires the signals connected above; without this test a pass
    // would ask for another.
    if (m_placing)
        return;
    // Polishing gathers several changes into one pass before the next frame; outside a window no
    // polish comes, so the work is done now.
    if (window())
        polish();
    else
        layoutNow();
}

std::vector<QQuickItem*> FlowLayout::shownChildren() const { return wrap::shownChildren(*this); }

void FlowLayout::layoutNow()
{
    if (!isComponentComplete())
        return;
    const std::vector<QQuickItem*> shown = shownChildren();
    std::vector<QSizeF> sizes;
    sizes.reserve(shown.size());
    // The implicit size is preferred because setSize() below overwrites the actual one; a child
    // with implicit width 0 and width 24 counts as 24 wide.
    for (const QQuickItem* child : shown)
        sizes.push_back(QSizeF(child->implicitWidth() > 0 ? child->implicitWidth() : child->width(),
                               child->implicitHeight() > 0 ? child->implicitHeight() : child->height()));

    m_placing = true;
    // Measured without a limit, so the width asked for does not depend on the width the item has
    // at present.
    setImplicitWidth(flowSize(sizes, std::nullopt, m_spacing).width());
    // The implicit width may just have become this item's width: the rows follow the width it has now.
    const double limit = width();
    setImplicitHeight(flowSize(sizes, limit, m_spacing).height());
    for (const FlowRow& row : flowRows(sizes, limit, m_spacing)) {
        double x = 0;
        for (const std::size_t index : row.items) {
            shown[index]->setPosition(QPointF(x, row.y));
            shown[index]->setSize(sizes[index]);
            // After a child 40 wide with a spacing of 10, the next one starts at x = 50.
            x += sizes[index].width() + m_spacing;
        }
    }
    m_placing = false;
}

#include "moc_FlowLayout.cpp"
