#pragma once

// Small painted items of the Studio's pages (the software scene graph draws no effects): a picture
// scaled to fit, and the dashed outline that shows where a dropped file lands. Main thread.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A picture scaled to fit the item with its proportions, centred.
class StudioPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioPicture)
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit StudioPictureItem(QQuickItem* parent = nullptr);
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    void paint(QPainter* painter) override;
signals:
    void imageChanged();

private:
    QImage m_image;
};

// A rounded rectangle stroked inside its edge with a dashed line: `lineWidth` wide, `dash` on and
// `gap` off (in pixels), in `color`.
class StudioDashedOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioDashedOutline)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged)
    Q_PROPERTY(double dash READ dash WRITE setDash NOTIFY shapeChanged)
    Q_PROPERTY(double gap READ gap WRITE setGap NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
public:
    explicit StudioDashedOutline(QQuickItem* parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double dash() const { return m_dash; }
    void setDash(double dash);
    double gap() const { return m_gap; }
    void setGap(double gap);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;
signals:
    void shapeChanged();

private:
    void change(double& field, double value);

    double m_radius = 0;
    double m_lineWidth = 2;
    double m_dash = 7;
    double m_gap = 5;
    QColor m_color = Qt::black;
};
