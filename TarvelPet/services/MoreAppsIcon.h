#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// An app icon of the More Apps section: the picture in `path` drawn at `drawnSize`, centred, and
// clipped to a rounded rectangle of `radius` that fills the item; `placeholder` fills that shape
// while there is no readable picture. The clip is painted here because the software renderer
// clips to rectangles only. Main thread.
class MoreAppsIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A local file; "" draws the placeholder.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(double drawnSize READ drawnSize WRITE setDrawnSize NOTIFY lookChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor placeholder READ placeholder WRITE setPlaceholder NOTIFY lookChanged)
    // Whether a picture was read from `path`.
    Q_PROPERTY(bool loaded READ loaded NOTIFY pathChanged)

public:
    explicit MoreAppsIcon(QQuickItem* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    double drawnSize() const { return m_drawnSize; }
    void setDrawnSize(double size);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    QColor placeholder() const { return m_placeholder; }
    void setPlaceholder(const QColor& colour);
    bool loaded() const { return !m_image.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void pathChanged();
    void lookChanged();

private:
    QString m_path;
    QImage m_image;
    double m_drawnSize = 0;
    double m_radius = 0;
    QColor m_placeholder;
};
