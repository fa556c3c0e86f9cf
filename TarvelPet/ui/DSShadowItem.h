#pragma once

// The drop shadow of a rounded rectangle, painted (the software scene graph draws no shader
// effects). Place it behind the shape, filling the shape's rectangle grown by `extent` on every
// side, and give it the shape's corner radius and a shadow token:
//
//   DSShadow { anchors.fill: card; anchors.margins: -extent; cornerRadius: card.radius; layers: DS.shadow.md }
//
// Each layer (DSShadowLayer: colour, blur radius, downward offset) is painted in order with
// paintSoftShadow; the shape must be covered by whatever is drawn on top. Main thread (the painted
// item's texture is rendered on the scene graph's schedule).

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class DSShadowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DSShadow)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QVariantList layers READ layers WRITE setLayers NOTIFY layersChanged)
    // How far the shadow reaches beyond the shape: the largest blur radius plus offset, rounded up.
    Q_PROPERTY(double extent READ extent NOTIFY layersChanged)
public:
    explicit DSShadowItem(QQuickItem* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QVariantList layers() const { return m_layers; }
    void setLayers(const QVariantList& layers);
    double extent() const;

    void paint(QPainter* painter) override;

signals:
    void cornerRadiusChanged();
    void layersChanged();

private:
    double m_cornerRadius = 0;
    QVariantList m_layers;
};
