/*
 * Splits children into lines, sizes the block and positions the items. lines() is the one place
 * that decides the breaks; sizeThatFits() and place() both call it, so a reported height agrees
 * with the placement at the same width. The item gathers changes to its children, width and
 * properties in relayout(), which leads to layoutNow() directly or through the next polish.
 * m_placing is shared by these two and stops a layout from requesting another one while it runs.
 */
#include "WrapLayout.h"

#include <algorithm>

namespace wrap {

std::vector<Line> lines(const std::vector<QSizeF>& children, std::optional<double> limit, double spacing)
{
    std::vector<Line> result;
    double x = 0;
    for (std::size_t index = 0; index < children.size(); ++index) {
        const double width = children[index].width();
        // x already holds the gap before this child, so no trailing gap counts against the limit.
        // With three widths of 40, spacing 10 and limit 100, the second child ends at 90 and
        // stays, the third would end at 140 and starts a new line. The x > 0 test keeps a child
        // that is too wide from leaving an empty line before it.
        if (result.empty() || (x > 0 && limit && x + width > *limit)) {
            result.push_back({index, 0});
            x = 0;
        }
        ++result.back().count;
        x += width + spacing;
    }
    return result;
}

namespace {

double lineHeight(const std::vector<QSizeF>& children, const Line& line)
{
    double height = 0;
    for (std::size_t index = line.first; index < line.first + line.count; ++index)
        height = std::max(height, children[index].height());
    return height;
}

} // namespace

QSizeF sizeThatFits(const std::vector<QSizeF>& children, std::optional<double> proposedWidth, Spacing spacing)
{
    double widest = 0;
    double height = 0;
    const std::vector<Line> split = lines(children, proposedWidth, spacing.spacing);
    for (std::size_t number = 0; number < split.size(); ++number) {
        const Line& line = split[number];
        // The widest line is the largest x − spacing seen after any child, as the line grows.
        double x = 0;
        for (std::size_t index = line.first; index < line.first + line.count; ++index) {
            x += children[index].width() + spacing.spacing;
            widest = std::max(widest, x - spacing.spacing);
        }
        if (number > 0)
            height += spacing.lineSpacing;
        height += lineHeight(children, line);
    }
    // A proposed width is returned as it is, even when a single wide child overflows it.
    return {proposedWidth ? *proposedWidth : widest, height};
}

std::vector<QRectF> place(const std::vector<QSizeF>& children, const QRectF& bounds, Spacing spacing, bool leading)
{
    std::vector<QRectF> frames(children.size());
    double y = bounds.top();
    for (const Line& line : lines(children, bounds.width(), spacing.spacing)) {
        // lines() never yields a line without children, so count - 1 cannot wrap around below
        // zero.
        double lineWidth = spacing.spacing * double(line.count - 1);
        for (std::size_t index = line.first; index < line.first + line.count; ++index)
            lineWidth += children[index].width();
        // A right-aligned line starts its own width before the right edge: widths 40 and 30 with
        // spacing 10 need 80, so in bounds from 0 to 100 the line starts at 20. An overflowing
        // line then sticks out on the left.
        double x = leading ? bounds.left() : bounds.right() - lineWidth;
        for (std::size_t index = line.first; index < line.first + line.count; ++index) {
            frames[index] = QRectF(QPointF(x, y), children[index]);
            x += children[index].width() + spacing.spacing;
        }
        y += lineHeight(children, line) + spacing.lineSpacing;
    }
    return frames;
}

} // namespace wrap

WrapLayout::WrapLayout(QQuickItem* parent) : QQuickItem(parent) {}

void WrapLayout::setSpacing(double spacing)
{
    if (m_spacing.spacing == spacing)
        return;
    m_spacing.spacing = spacing;
    relayout();
    emit spacingChanged();
}

void WrapLayout::setLineSpacing(double lineSpacing)
{
    if (m_spacing.lineSpacing == lineSpacing)
        return;
    m_spacing.lineSpacing = lineSpacing;
    relayout();
    emit lineSpacingChanged();
}

void WrapLayout::setLeading(bool leading)
{
    if (m_leading == leading)
        return;
    m_leading = leading;
    relayout();
    emit leadingChanged();
}

void WrapLayout::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Children are watched from the moment they are added, hidden ones too, so that showing one
    // later triggers a layout.
    if (change == ItemChildAddedChange) {
        watch(value.item);
        relayout();
    } else if (change == ItemChildRemovedChange) {
        unwatch(value.item);
        relayout();
    }
    QQuickItem::itemChange(change, value);
}

void WrapLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is ignored because lines are stacked from the top and their breaks depend on width
    // alone; the height that layoutNow() sets therefore asks for no further pass.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void WrapLayout::componentComplete()
{
    QQuickItem::componentComplete();
    // layoutNow() does nothing until the component is complete, so requests made while QML was
    // still setting properties are made good here.
    relayout();
}

void WrapLayout::updatePolish()
{
    layoutNow();
}

void WrapLayout::watch(QQuickItem* child)
{
    connect(child, &QQuickItem::widthChanged, this, &WrapLayout::relayout);
    connect(child, &QQuickItem::heightChanged, this, &WrapLayout::relayout);
    connect(child, &QQuickItem::visibleChanged, this, &WrapLayout::relayout);
}

void WrapLayout::unwatch(QQuickItem* child)
{
    // Removes every connection from the child to this item at once, so a child moved elsewhere no
    // longer triggers layouts here.
    disconnect(child, nullptr, this, nullptr);
}

void WrapLayout::relayout()
{
    // Setting the implicit size can change the width and come back here through geometryChange();
    // layoutNow() reads the new width itself, so that request is dropped.
    if (m_placing)
        return;
    if (window())
        polish();
    else
        layoutNow(); // no window polishes an item that is not shown
}

std::vector<QQuickItem*> wrap::shownChildren(const QQuickItem& layout)
{
    std::vector<QQuickItem*> shown;
    // A Repeater is an item among the children but only makes them; it takes no place.
    for (QQuickItem* child : layout.childItems())
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            shown.push_back(child);
    return shown;
}

std::vector<QQuickItem*> WrapLayout::shownChildren() const { return wrap::shownChildren(*this); }

void WrapLayout::layoutNow()
{
    if (!isComponentComplete())
        return;
    const std::vector<QQuickItem*> shown = shownChildren();
    std::vector<QSizeF> sizes;
    sizes.reserve(shown.size());
    for (const QQuickItem* child : shown)
        sizes.push_back(child->size());

    // Must be set before the first implicit size is written and cleared after the last child has
    // moved, since both steps can lead back to relayout().
    m_placing = true;
    // The open width comes first: children 40 and 30 wide with spacing 10 give an implicit width
    // of 80, whatever width the item has now.
    const QSizeF open = wrap::sizeThatFits(sizes, std::nullopt, m_spacing);
    setImplicitWidth(open.width());
    // The implicit width may just have become this item's width; the height follows the width
    // this item has now.
    const double limit = width();
    setImplicitHeight(wrap::sizeThatFits(sizes, limit, m_spacing).height());
    const std::vector<QRectF> frames = wrap::place(sizes, QRectF(0, 0, limit, height()), m_spacing, m_leading);
    for (std::size_t index = 0; index < shown.size(); ++index)
        shown[index]->setPosition(frames[index].topLeft());
    m_placing = false;
}

#include "moc_WrapLayout.cpp"
