#pragma once

// The About window's application icon, painted (the software scene graph clips only rectangles):
// the picture at `drawnSize`, centred in a square frame of `frameSize` and cut to it with rounded
// corners of `cornerRadius`, over a soft black shadow of what remains (opacity 0.22, blur 16, 8
// down). The frame sits in the middle of the item, which must leave `extent` around it for the
// shadow. A missing picture paints nothing, and the layout stays the same. Main thread.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class AboutIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AboutIcon)
    // A file or resource path (":/…") of an SVG or bitmap.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(double drawnSize READ drawnSize WRITE setDrawnSize NOTIFY changed)
    Q_PROPERTY(double frameSize READ frameSize WRITE setFrameSize NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    // How far the shadow reaches past the frame.
    Q_PROPERTY(double extent READ extent CONSTANT)

public:
    static constexpr double shadowOpacity = 0.22;
    static constexpr double shadowBlur = 16;
    static constexpr double shadowOffset = 8;

    explicit AboutIconItem(QQuickItem* parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString& source);
    double drawnSize() const { return m_drawnSize; }
    void setDrawnSize(double size);
    double frameSize() const { return m_frameSize; }
    void setFrameSize(double size);
    double extent() const { return shadowBlur + shadowOffset; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    // The clipped icon in its frame, at `scale` device pixels per logical pixel (ratio 1).
    QImage render(double scale) const;

    QString m_source;
    double m_drawnSize = 0;
    double m_frameSize = 0;
    double m_cornerRadius = 0;
};
