/*
 * Keeps outline paths sampled from the stage geometry, renewed when a different geometry is set,
 * so painting samples nothing; the face is filled first, so that the rim and the seam lie on top
 * of it.
 */
#include "LedgeOutline.h"

#include <QPainter>

LedgeOutline::LedgeOutline(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_paths = m_geometry.outlines(120);
}

void LedgeOutline::setGeometry(const StageGeometry& geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    m_paths = m_geometry.outlines(120);
    update();
}

void LedgeOutline::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(m_paths.face, QColor(255, 255, 255, 150));
    painter->setPen(QPen(QColor(255, 255, 255, 220), 1.0));
    painter->drawPath(m_paths.rim);
    painter->setPen(QPen(QColor(0, 0, 0, 60), 1.0));
    painter->drawPath(m_paths.seam);
}
