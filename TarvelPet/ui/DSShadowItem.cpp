/*
 * Paints soft shadows, one per layer, for a rounded rectangle inset from the item's own edges. The
 * setters store a value, notify and schedule a repaint. Painting derives the inset from the layers
 * through extent, so the item's size must already include that margin on both sides.
 */
#include "ui/DSShadowItem.h"

#include "ui/SoftShadow.h"
#include "ui/DS.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

DSShadowItem::DSShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DSShadowItem::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

void DSShadowItem::setLayers(const QVariantList& layers)
{
    if (layers == m_layers)
        return;
    m_layers = layers;
    emit layersChanged();
    update();
}

double DSShadowItem::extent() const
{
    double reach = 0;
    for (const QVariant& entry : m_layers) {
        const auto layer = entry.value<DSShadowLayer>();
        // The offset counts by its size, so an upward shadow fits too: blur 12 with y -4 reaches
        // 16.
        reach = std::max(reach, layer.radius + std::abs(layer.y));
    }
    return std::ceil(reach);
}

void DSShadowItem::paint(QPainter* painter)
{
    const double margin = extent();
    // An item 30 wide with an extent of 16 leaves no shape, and nothing is painted.
    const QRectF shape = boundingRect().adjusted(margin, margin, -margin, -margin);
    if (shape.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(shape, m_cornerRadius, m_cornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    for (const QVariant& entry : m_layers) {
        const auto layer = entry.value<DSShadowLayer>();
        paintSoftShadow(painter, path, layer.color.alphaF(), layer.radius, layer.y);
    }
}

#include "moc_DSShadowItem.cpp"
