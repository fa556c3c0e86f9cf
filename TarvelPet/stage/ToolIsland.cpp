/*
 * Owns one ToolDesktopView as its child and passes package, instance, mirroring and size on to it,
 * so the island itself keeps just the instance and the flag.
 */
#include "stage/ToolIsland.h"

#include "toollab/ToolDesktopView.h"

ToolIsland::ToolIsland(const TarvelKit::ObjectPackage& package, const QUuid& instance, bool mirrored,
                       QQuickItem* parent)
    : QQuickItem(parent), m_instance(instance), m_mirrored(mirrored)
{
    setObjectName(QStringLiteral("toolIsland"));
    m_view = new ToolDesktopView(this);
    m_view->setMirrored(mirrored);
    m_view->setPackage(package, instance);
}

void ToolIsland::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    m_view->setMirrored(mirrored);
}

void ToolIsland::setPackage(const TarvelKit::ObjectPackage& package)
{
    m_view->setPackage(package, m_instance);
}

void ToolIsland::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The child sits at the island's own origin, because its position is relative to the parent;
    // using newGeometry's position here would count the offset twice.
    m_view->setPosition(QPointF(0, 0));
    m_view->setSize(newGeometry.size());
}

#include "moc_ToolIsland.cpp"
