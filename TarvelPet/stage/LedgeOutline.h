#pragma once

#include "stage/StageGeometry.h"

#include <QQuickPaintedItem>

// The bare ledge: the top face and its rim over the dock, painted from the stage geometry. Repaints
// only when the geometry changes. The pieces and the ledge material are drawn above it.
class LedgeOutline : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit LedgeOutline(QQuickItem* parent = nullptr);

    void setGeometry(const StageGeometry& geometry);
    const StageGeometry& stageGeometry() const { return m_geometry; }

    void paint(QPainter* painter) override;

private:
    StageGeometry m_geometry;
    StageGeometry::Outlines m_paths;
};
