#include "stage/ToolIsland.h"

#include "toollab/ToolDesktopView.h"

#include <QMatrix4x4>

// Scales x by -1 about the item's centre while on.
class ToolIslandMirror : public QQuickTransform {
public:
    using QQuickTransform::QQuickTransform;

    void set(bool on, double width)
    {
        if (on == m_on && width == m_width)
            return;
        m_on = on;
        m_width = width;
        update();
    }
    void applyTo(QMatrix4x4* matrix) const override
    {
        if (!m_on)
            return;
        matrix->translate(float(m_width / 2), 0);
        matrix->scale(-1, 1);
        matrix->translate(float(-m_width / 2), 0);
    }

private:
    bool m_on = false;
    double m_width = 0;
};

ToolIsland::ToolIsland(const TarvelKit::ObjectPackage& package, const QUuid& instance, bool mirrored,
                       QQuickItem* parent)
    : QQuickItem(parent), m_instance(instance), m_mirrored(mirrored)
{
    setObjectName(QStringLiteral("toolIsland"));
    m_view = new ToolDesktopView(this);
    m_mirror = new ToolIslandMirror(this);
    m_mirror->appendToItem(m_view);
    m_view->setPackage(package, instance);
    m_mirror->set(m_mirrored, width());
}

void ToolIsland::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    m_mirror->set(m_mirrored, width());
}

void ToolIsland::setPackage(const TarvelKit::ObjectPackage& package)
{
    m_view->setPackage(package, m_instance);
}

void ToolIsland::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_view->setPosition(QPointF(0, 0));
    m_view->setSize(newGeometry.size());
    m_mirror->set(m_mirrored, newGeometry.width());
}
